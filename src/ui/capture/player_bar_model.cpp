/*
 * Presents the shared player from the point of view of one recording's bar. setFolder() picks the
 * recording, and the getters compute their values on demand from the player, the recording's
 * metadata and a scrub in progress. The player may hold another capture, so readyHere() decides
 * whether its state applies to this bar. Commands go to the player, whose signals come back as the
 * single changed().
 */
#include "ui/capture/player_bar_model.h"

#include "library/context_library.h"
#include "ui/kit/elapsed_text.h"
#include "ui/capture/playback.h"

#include <QDir>
#include <QFileInfo>

PlayerBarModel::PlayerBarModel(QObject *parent) : QObject(parent) { setPlayback(&Playback::shared()); }

void PlayerBarModel::setPlayback(Playback *playback)
{
    // Without this, a replaced player would go on triggering changed() here.
    if (playback_)
        disconnect(playback_, nullptr, this, nullptr);
    playback_ = playback;
    for (auto signal : {&Playback::captureIDChanged, &Playback::isReadyChanged, &Playback::isPlayingChanged, &Playback::isStartingChanged,
                        &Playback::currentTimeChanged, &Playback::durationChanged, &Playback::speedChanged,
                        &Playback::failureChanged})
        connect(playback_, signal, this, &PlayerBarModel::changed);
    emit changed();
}

void PlayerBarModel::setFolder(const QString &folder)
{
    // Cleaning makes "/a/b/" and "/a/b" the same folder, so the check below skips a needless read
    // of the metadata.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (record_.folder == clean)
        return;
    record_ = CaptureRecord{clean, ContextLibrary::readMeta(clean).value_or(CaptureMeta{})};
    emit folderChanged();
    emit changed();
}

bool PlayerBarModel::readyHere() const
{
    // The player names a capture by the last part of its folder path, so the same part is compared
    // here.
    return !record_.folder.isEmpty() && playback().captureID() == QFileInfo(record_.folder).fileName() &&
           playback().isReady();
}

QString PlayerBarModel::failureText() const
{
    if (record_.folder.isEmpty() || playback().captureID() != QFileInfo(record_.folder).fileName())
        return {};
    return playback().failure();
}

bool PlayerBarModel::playing() const { return readyHere() && playback().isPlaying(); }
bool PlayerBarModel::starting() const { return readyHere() && playback().isStarting(); }

double PlayerBarModel::position() const
{
    // During a scrub the dragged place wins over the player's, which may keep moving underneath.
    if (scrubbing_)
        return *scrubbing_;
    return readyHere() ? playback().currentTime() : 0.0;
}

double PlayerBarModel::length() const
{
    if (readyHere())
        return playback().duration();
    // Until the player is ready, the length comes from the recorded times: 10:00:00 to 10:01:30 is
    // 90000 ms, so 90.0. A recording without an end gives 0.
    if (record_.meta.endedAt && record_.meta.startedAt.isValid())
        return record_.meta.startedAt.msecsTo(*record_.meta.endedAt) / 1000.0;
    return 0;
}

// At least 1, so the range never shrinks to nothing, even for a 0.4 s recording.
double PlayerBarModel::scrubberEnd() const { return readyHere() ? std::max(1.0, playback().duration()) : 1.0; }
QString PlayerBarModel::elapsedText() const { return ElapsedText::format(position()); }
QString PlayerBarModel::lengthText() const { return ElapsedText::format(length()); }
QString PlayerBarModel::playGlyph() const { return playing() ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"); }
QString PlayerBarModel::playTooltip() const
{
    return playing() ? QStringLiteral("Pause") : QStringLiteral("Play the recording");
}

QString PlayerBarModel::labelOf(float speed)
{
    if (speed == 1.0f)
        return QStringLiteral("1\u00D7");
    // %g drops trailing zeros: 1.5 stays "1.5" and 2.0 becomes "2".
    return QString::asprintf("%g", double(speed)) + QStringLiteral("\u00D7");
}

QString PlayerBarModel::speedLabel() const { return labelOf(playback().speed()); }

QStringList PlayerBarModel::speedLabels() const
{
    QStringList labels;
    for (float s : Playback::speeds)
        labels.append(labelOf(s));
    return labels;
}

// Gives -1 when the current speed is not one of the listed ones.
int PlayerBarModel::speedIndex() const { return int(Playback::speeds.indexOf(playback().speed())); }

void PlayerBarModel::appeared()
{
    if (!record_.folder.isEmpty())
        playback().load(record_);
}

void PlayerBarModel::togglePlay()
{
    if (record_.folder.isEmpty())
        return;
    // Brings this capture in if another is loaded, which also stops that one, so the test below
    // sees this capture's state. If it is already playing, load() leaves it alone and it is
    // paused.
    playback().load(record_);
    if (playback().isPlaying())
        playback().pause();
    else
        playback().play();  // while loading, it plays once ready
}

// Limits are left to seek(): at 5 s, a skip of -15 asks for -10 and lands on 0.
void PlayerBarModel::skip(double seconds) { playback().seek(playback().currentTime() + seconds); }

void PlayerBarModel::scrub(double seconds)
{
    scrubbing_ = seconds;
    emit changed();
}

void PlayerBarModel::endScrub()
{
    if (!scrubbing_)
        return;
    const double to = *scrubbing_;
    // Cleared before seek(), whose signals make views read position() again; they would otherwise
    // still get the dragged value.
    scrubbing_.reset();
    playback().seek(to);
    // Needed even after seek(), which signals nothing when the player's time stays the same.
    emit changed();
}

void PlayerBarModel::chooseSpeed(int index)
{
    // An index outside the list, such as the -1 speedIndex() can give, is ignored.
    if (index >= 0 && index < Playback::speeds.size())
        playback().setSpeed(Playback::speeds.at(index));
}
