/*
 * Keeps a transcript's rows in step with its source, the saved lines or a live session's, and ties
 * them to the player and to requests to show a moment. A change of source, search or filter ends
 * in refresh(), which has a worker merge, filter and mark a copy of the lines. takePlanned() then
 * swaps in the result on the main thread, and only there do the kept lines and the rows change.
 * Playing and jumping work on those kept lines, so both are tried again when new ones come in.
 * Counters tell which read and which refresh a result belongs to, so that late ones do no harm.
 */
#include "ui/capture/transcript_model.h"

#include "library/app_log.h"
#include "library/context_library.h"
#include "recording/capture_session.h"
#include "ui/core/highlight.h"
#include "ui/core/library_state.h"
#include "ui/capture/playback.h"
#include "ui/kit/newest_result.h"

#include "library/free_elsewhere.h"
#include "library/workers.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <limits>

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
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about a kind left out.
    return QStringLiteral("note");
}

QList<TranscriptSegment> readTranscript(const QString &folder)
{
    if (folder.isEmpty())
        return {};
    // A transcript that can't be read becomes an empty list, which the view shows like a capture
    // without one.
    return ContextLibrary::readTranscript(folder).value_or(QList<TranscriptSegment>{});
}

QVariantMap rowMap(const TranscriptSegment &line, const QString &html)
{
    // make() reads "text", "start" and "speaker" back to see whether a line changed, so these keys
    // and the form of their values must match what it compares.
    return QVariantMap{{"id", line.id.toString(QUuid::WithoutBraces)},
                       {"speaker", speakerLabel(line.speaker)},
                       {"start", line.start},
                       {"time", ContextLibrary::timestamp(line.start)},
                       {"text", line.text},
                       {"html", html}};
}

} // namespace

QHash<int, QByteArray> TranscriptLines::roleNames() const
{
    return {{RowRole, "segment"}};
}

QVariantMap TranscriptLines::row(int index) const
{
    return rows().at(index).values;
}

int TranscriptLines::indexOf(const QString &id) const
{
    // Going through QUuid gives the id the form of the row keys: braces are dropped and letters
    // become lower case.
    const QString wanted = QUuid(id).toString(QUuid::WithoutBraces);
    const QList<Row> &all = rows();
    for (qsizetype i = 0; i < all.size(); ++i)
        if (all.at(i).key == wanted)
            return int(i);
    return -1;
}

QList<KeyedRowsModel::Row> TranscriptLines::make(const QList<TranscriptSegment> &lines, const QString &search,
                                                 const Basis &from, const QString &fromSearch)
{
    // Maps each old row's key to its index. For another search it stays empty, so no old row is
    // found below and every line is marked anew.
    QHash<QString, qsizetype> kept;
    if (search == fromSearch) {
        kept.reserve(from.rows.size());
        for (qsizetype i = 0; i < from.rows.size(); ++i)
            kept.insert(from.rows.at(i).key, i);
    }
    QList<Row> rows;
    rows.reserve(lines.size());
    for (const TranscriptSegment &line : lines) {
        const QString key = line.id.toString(QUuid::WithoutBraces);
        const auto it = kept.constFind(key);
        if (it != kept.cend()) {
            const Row &old = from.rows.at(*it);
            const QVariantMap &v = old.values;
            if (v.value(QStringLiteral("text")).toString() == line.text
                && v.value(QStringLiteral("start")).toDouble() == line.start
                && v.value(QStringLiteral("speaker")).toString() == speakerLabel(line.speaker)) {
                rows.append(old);
                continue;
            }
        }
        rows.append(Row{key, rowMap(line, Highlight::marked(line.text, search))});
    }
    return rows;
}

TranscriptModel::TranscriptModel(QObject *parent) : QObject(parent), lineModel_(new TranscriptLines(this))
{
    setPlayback(&Playback::shared());
    setState(&LibraryState::shared());
}

void TranscriptModel::setPlayback(Playback *playback)
{
    // The old player must not go on moving the playing line, and setting the same player twice
    // must not connect it twice.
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
    // Cleaning also drops a trailing slash. With one, QFileInfo::fileName() would be empty, and
    // that name is compared with the capture ids of the player and the focus.
    const QString clean = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
    if (record_.folder == clean)
        return;
    record_ = CaptureRecord{clean, ContextLibrary::readMeta(clean).value_or(CaptureMeta{})};
    // Nothing is read here: the saved lines come with appeared() or readSaved(). Until the plan
    // started by refresh() is in, lines_ and the rows are still those of the folder before.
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
    // The session alone does not decide: with a state from setLive() session_ is null while live()
    // is true, and setting a null session must still end that state.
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
        // Segments and partial text change the rows and need a refresh. Levels and notices are
        // only copied, which spares a new plan for each of them.
        sessionConnections_ << connect(session, &CaptureSession::segmentsChanged, this, changed)
                            << connect(session, &CaptureSession::volatileChanged, this, changed)
                            << connect(session, &CaptureSession::levelsChanged, this, &TranscriptModel::readLive)
                            << connect(session, &CaptureSession::noticeChanged, this, &TranscriptModel::readLive)
                            << connect(session, &QObject::destroyed, this, [this] { setLive(std::nullopt); });
        readLive();
        countQuietly_ = true;  // the lines already there are not news
    } else {
        live_.reset();
    }
    emit liveChanged();
    refresh();
}

void TranscriptModel::readLive()
{
    // setLive() can clear session_ while the session still exists and its connections still fire.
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

// The view's own query wins over the library's search.
QString TranscriptModel::marked() const { return query_.isEmpty() ? state().search() : query_; }

bool TranscriptModel::canPlay() const { return !live() && !Playback::audioFiles(record_.folder).isEmpty(); }

std::optional<QUuid> TranscriptModel::playingID() const
{
    const Playback &player = playback();
    if (live() || player.captureID() != QFileInfo(record_.folder).fileName())
        return std::nullopt;
    // A player paused midway keeps its line marked; one that stands at the very start marks none.
    if (!player.isPlaying() && !(player.currentTime() > 0))
        return std::nullopt;
    // Looks 0.7 s ahead, a little more than the 0.6 s playFrom() starts early. For a line at 10.5
    // playback begins at 9.9, and 9.9 + 0.7 = 10.6 is already past its start, so the chosen line
    // is marked at once and not the one before.
    const qsizetype at = lineAt(player.currentTime() + 0.7);
    return at < 0 ? std::nullopt : std::optional(lines_.at(at).id);
}

qsizetype TranscriptModel::lineAt(double time) const
{
    // The lines are merged, so sorted by start.
    const auto after = std::upper_bound(lines_.cbegin(), lines_.cend(), time,
                                        [](double t, const TranscriptSegment &line) { return t < line.start; });
    // upper_bound finds the first line that starts after `time`, and the one before it is wanted.
    // With starts 0, 4 and 9, time 5 gives index 2 and so 1; a time before the first start gives 0
    // and so -1.
    return (after - lines_.cbegin()) - 1;
}

QString TranscriptModel::playingText() const
{
    return playing_ ? playing_->toString(QUuid::WithoutBraces) : QString();
}

QVariantList TranscriptModel::partials() const
{
    QVariantList list;
    // The partial text is not matched against the query, so it is left out while the compact
    // filter is on.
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
    // Asked before live(): a filter without a hit should say so during a recording too, rather
    // than claim to be listening.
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

// What a worker hands back, with the folder, refresh number and search it started from. The main
// thread may have moved on meanwhile and compares them with its own.
struct TranscriptModel::Planned
{
    QString folder;
    quint64 refresh = 0;  // the last refresh it works out
    QString search;
    QList<TranscriptSegment> lines;
    QList<TranscriptSegment> shown;
    KeyedRowsModel::Plan plan;
};

void TranscriptModel::refresh()
{
    // Counted before planLines(), which stamps the number on its plan. takeSaved() relies on that
    // to know the plan that holds its lines.
    ++refreshes_;
    emit rowsChanged();  // the partial lines and the marked text as they are now
    const bool playable = canPlay();
    if (playable != canPlay_) {
        canPlay_ = playable;
        emit canPlayChanged();
    }
    planLines();
}

void TranscriptModel::planLines()
{
    // A plan describes changes to the rows it was compared with, so no second one may start before
    // the first is taken in. Several refreshes in that time lead to just one more plan, made from
    // the latest state.
    if (planning_) {
        planPending_ = true;
        return;
    }
    planning_ = true;
    planPending_ = false;
    Planned planned;
    planned.folder = record_.folder;
    planned.refresh = refreshes_;
    planned.search = marked();
    const QStringList terms = compact_ ? Highlight::terms(query_) : QStringList();
    const QList<TranscriptSegment> source = live_ ? live_->segments : saved_;
    // The worker gets copies and touches no member, so the main thread is free to change its own
    // meanwhile.
    auto work = [planned, terms, source, from = lineModel_->basis(), fromSearch = rowsSearch_]() mutable {
        planned.lines = ContextLibrary::merged(source);
        if (terms.isEmpty()) {
            planned.shown = planned.lines;
        } else {
            for (const TranscriptSegment &line : std::as_const(planned.lines)) {
                // Case is ignored here, accents are not.
                if (std::any_of(terms.begin(), terms.end(),
                                [&](const QString &t) { return line.text.contains(t, Qt::CaseInsensitive); }))
                    planned.shown.append(line);
            }
        }
        QList<KeyedRowsModel::Row> rows =
            KeyedRowsModel::uniqueKeys(TranscriptLines::make(planned.shown, planned.search, from, fromSearch));
        // make() has finished reading `from` by now, so it can be moved.
        planned.plan = KeyedRowsModel::plan(std::move(from), std::move(rows));
        return planned;
    };
    // Owned by the model: if that goes first the watcher goes too, and the slot below does not
    // run.
    auto *watcher = new QFutureWatcher<Planned>(this);
    connect(watcher, &QFutureWatcher<Planned>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // Cleared before the lines are taken in, so that a refresh set off by their signals can
        // start the next plan.
        planning_ = false;
        Planned planned = watcher->result();
        if (planned.folder == record_.folder)
            takePlanned(std::move(planned));
        else
            planPending_ = true;  // another transcript's lines: worked out again
        if (planPending_)
            planLines();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), std::move(work)));
}

void TranscriptModel::takePlanned(Planned planned)
{
    // The lists are replaced before any signal goes out, so that slots see lines and rows of the
    // same plan. The old ones are handed on rather than destroyed here.
    Workers::freeElsewhere(std::exchange(lines_, std::move(planned.lines)));
    Workers::freeElsewhere(std::exchange(shown_, std::move(planned.shown)));
    rowsSearch_ = planned.search;
    lineModel_->take(std::move(planned.plan));
    const bool wasReading = reading_;
    // Only a plan from the refresh that brought the saved lines, or a later one, ends the reading.
    // An earlier plan may be empty just because they were not there yet.
    if (reading_ && planned.refresh >= readingUntil_)
        reading_ = false;
    emit rowsChanged();
    const qsizetype count = lines_.size();
    // Only a change in the number of lines scrolls to the end; a last line that merely grows does
    // not.
    if (count != lineCount_) {
        lineCount_ = count;
        if (live() && scrolls_ && !countQuietly_)
            emit scrollToEnd(true);
    }
    countQuietly_ = false;
    updatePlaying();
    if (wasReading && !reading_)
        jumpToFocus();  // a moment asked for before the lines came
}

void TranscriptModel::updatePlaying()
{
    const auto id = playingID();
    // Called at every step of the player's time, so it has to end here while the line stays the
    // same.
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
    // Starts the reading state before refresh(), so the view doesn't briefly say that there is no
    // transcript. The jump below works only if lines are already kept; otherwise takePlanned()
    // tries it again.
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
    // The highest number there is: no plan that ends during the read can reach it and end the
    // reading state early.
    readingUntil_ = std::numeric_limits<quint64>::max();  // until the lines read are taken in
    if (!reading_) {
        reading_ = true;
        emit rowsChanged();
    }
    ContextLibrary::whenSaved(folder, this, [this, folder, asked] {
        if (asked != asked_)
            return;  // a newer read was asked for
        takeNewest(this, readGeneration_, [folder] { return readTranscript(folder); },
                   [this, folder](const QList<TranscriptSegment> &lines) {
                       // Asked once more, as the folder may have changed while the worker was
                       // reading.
                       if (folder == record_.folder)
                           takeSaved(lines);
                   });
    });
}

void TranscriptModel::takeSaved(const QList<TranscriptSegment> &lines)
{
    saved_ = lines;
    refresh();
    // Set after refresh() has counted itself. If plan 11 is still running, this refresh is 12:
    // taking in 11 leaves the reading state on, and 12 ends it. Results come through the event
    // loop, so none can arrive between these two lines.
    readingUntil_ = refreshes_;
}

void TranscriptModel::jumpToFocus()
{
    const auto focus = state().focus();
    if (!focus || !scrolls_ || focus->captureID != QFileInfo(record_.folder).fileName())
        return;
    if (lines_.isEmpty())
        return;  // stays pending until lines arrive
    // The half second lets a moment just before a line land on it: 11.8 finds a line at 12.0. A
    // moment before the first line gives -1 and is raised to the first. The line is copied because
    // the signals below may lead to a change of lines_.
    const TranscriptSegment target = lines_.at(std::max<qsizetype>(0, lineAt(focus->time + 0.5)));
    // The request is used up before anything else happens, so a focus signal that calls this
    // method again finds nothing to do.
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
        // Another line may have been flashed since; its flash must not be ended by this timer.
        if (flashed_ == id)
            setFlashed(std::nullopt);
    });
}

void TranscriptModel::playFrom(const QString &id)
{
    const QUuid wanted(id);
    // Searches the kept lines, not just those shown, so the filter plays no part. An id that is
    // not found does nothing.
    for (const TranscriptSegment &line : std::as_const(lines_)) {
        if (line.id != wanted)
            continue;
        playback().load(record_);
        // Held at zero for a line in the first 0.6 s: one at 0.2 plays from the beginning.
        playback().seek(std::max(0.0, line.start - 0.6));
        playback().play();
        return;
    }
}
