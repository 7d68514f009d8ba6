#include "ui/capture/transcript_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "recording/capture_session.h"
#include "ui/core/highlight.h"
#include "ui/core/library_state.h"
#include "ui/capture/playback.h"
#include "ui/kit/newest_result.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

QString speakerLabel(Speaker speaker) { return speaker == Speaker::me ? QStringLiteral("Me") : QStringLiteral("Them"); }

QString kindWord(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::meeting:
    case CaptureKind::thought:
        return QStringLiteral("note");
    case CaptureKind::screenshot:
        return QStringLiteral("screenshot");
    case CaptureKind::selection:
        return QStringLiteral("selection");
    case CaptureKind::clipboard:
        return QStringLiteral("clipping");
    case CaptureKind::prep:
        return QStringLiteral("brief");
    case CaptureKind::session:
        return QStringLiteral("Claude Code log");
    }
    return QStringLiteral("note");
}

QList<TranscriptSegment> readTranscript(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    return ContextLibrary::readTranscript(folder).value_or(QList<TranscriptSegment>{});
}

QVariantMap rowMap(const TranscriptSegment &line, const QString &html)
{
    return QVariantMap{{"id", line.id.toString(QUuid::WithoutBraces)},
                       {"speaker", speakerLabel(line.speaker)},
                       {"start", line.start},
                       {"time", ContextLibrary::timestamp(line.start)},
                       {"html", html}};
}

bool sameLine(const TranscriptSegment &a, const TranscriptSegment &b)
{
    return a.id == b.id && a.speaker == b.speaker && a.start == b.start;
}

} // namespace

int TranscriptLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TranscriptLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size() || role != Qt::UserRole)
        return {};
    return row(index.row());
}

QHash<int, QByteArray> TranscriptLines::roleNames() const
{
    return {{Qt::UserRole, "segment"}};
}

QVariantMap TranscriptLines::row(int index) const
{
    const Row &r = rows_.at(index);
    return rowMap(r.line, r.html);
}

int TranscriptLines::indexOf(const QString &id) const
{
    const QUuid wanted(id);
    for (qsizetype i = 0; i < rows_.size(); ++i)
        if (rows_.at(i).line.id == wanted)
            return int(i);
    return -1;
}

TranscriptLines::Row TranscriptLines::make(const TranscriptSegment &line) const
{
    return {line, Highlight::marked(line.text, search_)};
}

void TranscriptLines::update(const QList<TranscriptSegment> &lines, const QString &search)
{
    qsizetype same = 0;
    while (same < rows_.size() && same < lines.size() && sameLine(rows_.at(same).line, lines.at(same)))
        ++same;
    if (search != search_ || (same == 0 && !rows_.isEmpty() && !lines.isEmpty())) {
        beginResetModel();
        search_ = search;
        rows_.clear();
        rows_.reserve(lines.size());
        for (const TranscriptSegment &line : lines)
            rows_.append(make(line));
        endResetModel();
        return;
    }
    // A line that took in the next final words changes in place.
    for (qsizetype i = 0; i < same; ++i) {
        if (rows_.at(i).line.text == lines.at(i).text)
            continue;
        rows_[i] = make(lines.at(i));
        emit dataChanged(index(int(i)), index(int(i)));
    }
    if (same < rows_.size()) {
        beginRemoveRows({}, int(same), int(rows_.size() - 1));
        rows_.resize(same);
        endRemoveRows();
    }
    if (same < lines.size()) {
        beginInsertRows({}, int(same), int(lines.size() - 1));
        for (qsizetype i = same; i < lines.size(); ++i)
            rows_.append(make(lines.at(i)));
        endInsertRows();
    }
}

TranscriptModel::TranscriptModel(QObject *parent) : QObject(parent), lineModel_(new TranscriptLines(this))
{
    setPlayback(&Playback::shared());
    setState(&LibraryState::shared());
}

void TranscriptModel::setPlayback(Playback *playback)
{
    if (playback_)
        disconnect(playback_, nullptr, this, nullptr);
    playback_ = playback;
    for (auto signal : {&Playback::currentTimeChanged, &Playback::isPlayingChanged, &Playback::captureIDChanged})
        connect(playback_, signal, this, &TranscriptModel::updatePlaying);
}

void TranscriptModel::setState(LibraryState *state)
{
    if (state_)
        disconnect(state_, nullptr, this, nullptr);
    state_ = state;
    connect(state_, &LibraryState::searchChanged, this, &TranscriptModel::refresh);
    connect(state_, &LibraryState::focusChanged, this, &TranscriptModel::jumpToFocus);
}

Playback &TranscriptModel::playback() const { return *playback_; }
LibraryState &TranscriptModel::state() const { return *state_; }

void TranscriptModel::setFolder(const QString &folder)
{
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (record_.folder == clean)
        return;
    record_ = CaptureRecord{clean, ContextLibrary::readMeta(clean).value_or(CaptureMeta{})};
    saved_.clear();
    ++asked_;  // a read of the folder before is not taken in
    reading_ = false;
    emit folderChanged();
    refresh();
}

void TranscriptModel::setCompact(bool compact)
{
    if (compact_ == compact)
        return;
    compact_ = compact;
    emit compactChanged();
    refresh();
}

void TranscriptModel::setQuery(const QString &query)
{
    if (query_ == query)
        return;
    query_ = query;
    emit queryChanged();
    refresh();
}

void TranscriptModel::setScrolls(bool scrolls)
{
    if (scrolls_ == scrolls)
        return;
    scrolls_ = scrolls;
    emit scrollsChanged();
    refresh();
}

QObject *TranscriptModel::sessionObject() const { return session_.data(); }

void TranscriptModel::setSessionObject(QObject *object)
{
    auto *session = qobject_cast<CaptureSession *>(object);
    if (session == session_ && live() == (session != nullptr))
        return;
    for (const auto &c : sessionConnections_)
        disconnect(c);
    sessionConnections_.clear();
    session_ = session;
    if (session) {
        auto changed = [this] {
            readLive();
            refresh();
        };
        sessionConnections_ << connect(session, &CaptureSession::segmentsChanged, this, changed)
                            << connect(session, &CaptureSession::volatileChanged, this, changed)
                            << connect(session, &CaptureSession::levelsChanged, this, &TranscriptModel::readLive)
                            << connect(session, &CaptureSession::noticeChanged, this, &TranscriptModel::readLive)
                            << connect(session, &QObject::destroyed, this, [this] { setLive(std::nullopt); });
        readLive();
        lineCount_ = lines().size();  // the lines already there are not news
    } else {
        live_.reset();
    }
    emit liveChanged();
    refresh();
}

void TranscriptModel::readLive()
{
    if (!session_)
        return;
    LiveState state;
    state.segments = session_->segments();
    state.partial = session_->volatileText();
    state.levels = session_->levels();
    state.notice = session_->notice().value_or(QString());
    live_ = state;
    emit liveStatusChanged();
}

void TranscriptModel::setLive(const std::optional<LiveState> &state)
{
    const bool wasLive = live();
    live_ = state;
    if (!state)
        session_ = nullptr;
    if (wasLive != live())
        emit liveChanged();
    emit liveStatusChanged();
    refresh();
}

QList<TranscriptSegment> TranscriptModel::lines() const
{
    if (live_)
        return ContextLibrary::merged(live_->segments);
    return ContextLibrary::merged(saved_);
}

QList<TranscriptSegment> TranscriptModel::shownLines() const
{
    const QStringList terms = compact_ ? Highlight::terms(query_) : QStringList();
    const QList<TranscriptSegment> all = lines();
    if (terms.isEmpty())
        return all;
    QList<TranscriptSegment> shown;
    for (const TranscriptSegment &line : all) {
        // Case is ignored here, accents are not.
        if (std::any_of(terms.begin(), terms.end(), [&](const QString &t) { return line.text.contains(t, Qt::CaseInsensitive); }))
            shown.append(line);
    }
    return shown;
}

QString TranscriptModel::marked() const { return query_.isEmpty() ? state().search() : query_; }

bool TranscriptModel::canPlay() const { return !live() && !Playback::audioFiles(record_.folder).isEmpty(); }

std::optional<QUuid> TranscriptModel::playingID() const
{
    const Playback &player = playback();
    if (live() || player.captureID() != QFileInfo(record_.folder).fileName())
        return std::nullopt;
    if (!player.isPlaying() && !(player.currentTime() > 0))
        return std::nullopt;
    std::optional<QUuid> id;
    for (const TranscriptSegment &line : lines()) {
        if (line.start <= player.currentTime() + 0.7)
            id = line.id;
    }
    return id;
}

QString TranscriptModel::playingText() const
{
    return playing_ ? playing_->toString(QUuid::WithoutBraces) : QString();
}

QVariantList TranscriptModel::partials() const
{
    QVariantList list;
    if (!live_ || (compact_ && !Highlight::terms(query_).isEmpty()))
        return list;
    for (const Speaker speaker : {Speaker::me, Speaker::them}) {
        const auto it = live_->partial.find(speaker);
        if (it != live_->partial.end() && !it->second.isEmpty())
            list.append(QVariantMap{{"speaker", speakerLabel(speaker)}, {"text", it->second}});
    }
    return list;
}

QString TranscriptModel::emptyText() const
{
    if (!shownLines().isEmpty() || !partials().isEmpty())
        return {};
    if (compact_ && !Highlight::terms(query_).isEmpty())
        return QStringLiteral("No lines with \u201C") + query_ + QStringLiteral("\u201D.");
    if (live())
        return QStringLiteral("Listening\u2026 words appear here as people talk.");
    if (reading_)
        return {};  // the saved lines are on their way
    return QStringLiteral("No transcript for this ") + kindWord(record_.meta.kind) + QStringLiteral(".");
}

QVariantList TranscriptModel::rows() const
{
    QVariantList list;
    for (int i = 0; i < lineModel_->rowCount(); ++i)
        list.append(lineModel_->row(i));
    return list;
}

QList<float> TranscriptModel::levels() const { return live_ ? live_->levels : QList<float>(); }
QString TranscriptModel::notice() const { return live_ ? live_->notice : QString(); }

void TranscriptModel::refresh()
{
    lineModel_->update(shownLines(), marked());
    emit rowsChanged();
    const bool playable = canPlay();
    if (playable != canPlay_) {
        canPlay_ = playable;
        emit canPlayChanged();
    }
    const qsizetype count = lines().size();
    if (count != lineCount_) {
        lineCount_ = count;
        if (live() && scrolls_)
            emit scrollToEnd(true);
    }
    updatePlaying();
}

void TranscriptModel::updatePlaying()
{
    const auto id = playingID();
    if (id == playing_)
        return;
    playing_ = id;
    emit playingChanged();
    if (id && playback().isPlaying() && scrolls_)
        emit scrollToLine(id->toString(QUuid::WithoutBraces));
}

void TranscriptModel::setFlashed(const std::optional<QUuid> &id)
{
    if (flashed_ == id)
        return;
    flashed_ = id;
    emit flashedChanged();
}

void TranscriptModel::appeared()
{
    if (canPlay())
        playback().load(record_);
    if (live() && scrolls_)
        emit scrollToEnd(false);
    readSaved();
    refresh();
    jumpToFocus();
}

void TranscriptModel::readSaved()
{
    // The file is parsed on a worker, once every write queued for the
    // capture has ended: a transcript saved a moment ago is what it reads.
    const QString folder = record_.folder;
    const quint64 asked = ++asked_;
    if (!reading_) {
        reading_ = true;
        emit rowsChanged();
    }
    ContextLibrary::whenSaved(folder, this, [this, folder, asked] {
        if (asked != asked_)
            return;  // a newer read was asked for
        takeNewest(this, readGeneration_, [folder] { return readTranscript(folder); },
                   [this, folder](const QList<TranscriptSegment> &lines) {
                       if (folder == record_.folder)
                           takeSaved(lines);
                   });
    });
}

void TranscriptModel::takeSaved(const QList<TranscriptSegment> &lines)
{
    const qsizetype before = saved_.size();
    saved_ = lines;
    reading_ = false;
    refresh();
    if (saved_.size() != before)
        jumpToFocus();
}

void TranscriptModel::jumpToFocus()
{
    const auto focus = state().focus();
    if (!focus || !scrolls_ || focus->captureID != QFileInfo(record_.folder).fileName())
        return;
    const QList<TranscriptSegment> all = lines();
    if (all.isEmpty())
        return;  // stays pending until lines arrive
    TranscriptSegment target = all.first();
    for (const TranscriptSegment &line : all) {
        if (line.start <= focus->time + 0.5)
            target = line;
    }
    state().setFocus(std::nullopt);
    setFlashed(target.id);
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("library"),
                  QStringLiteral("transcript of %1 flashes the line at %2 s")
                      .arg(QFileInfo(record_.folder).fileName())
                      .arg(target.start));
    emit scrollToLine(target.id.toString(QUuid::WithoutBraces));
    if (!Playback::audioFiles(record_).isEmpty()) {
        playback().load(record_);
        playback().seek(target.start);  // stands at the line without playing
    }
    const QUuid id = target.id;
    QTimer::singleShot(flashMs, this, [this, id] {
        if (flashed_ == id)
            setFlashed(std::nullopt);
    });
}

void TranscriptModel::playFrom(const QString &id)
{
    const QUuid wanted(id);
    for (const TranscriptSegment &line : lines()) {
        if (line.id != wanted)
            continue;
        playback().load(record_);
        playback().seek(std::max(0.0, line.start - 0.6));
        playback().play();
        return;
    }
}
