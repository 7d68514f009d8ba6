#include "assistants/daily_ideas.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "assistants/session_importer.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/due_wake.h"
#include "library/engine_input.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/markdown_doc.h"
#include "memory/memory_store.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kTag = QStringLiteral("ideas");
const QString kLastRun = QStringLiteral("dailyIdeasLastRun");
const QString kEnabled = QStringLiteral("dailyIdeasEnabled");
const QString kMinute = QStringLiteral("dailyIdeasMinute");
constexpr int kContextBudget = 40000;
constexpr int kCaptureMinimum = 3000;
constexpr int kKeptIdeas = 4000;
constexpr int kMaxIdeas = 3;

std::unique_ptr<DailyIdeas> &slot()
{
    static std::unique_ptr<DailyIdeas> instance;
    return instance;
}

QString folderName(const CaptureRecord &record)
{
    return QFileInfo(record.folder).fileName();
}

// The folder an idea names: the one it names exactly, else the longest one
// its text holds (so "…-meeting" never takes an idea about "…-meeting-2"),
// else the day's latest.
QString captureFor(const QJsonValue &capture, const QStringList &folders)
{
    if (capture.isString()) {
        const QString text = capture.toString();
        if (folders.contains(text.trimmed()))
            return text.trimmed();
        QString best;
        for (const QString &folder : folders)
            if (folder.size() > best.size() && text.contains(folder))
                best = folder;
        if (!best.isEmpty())
            return best;
    }
    return folders.last();
}

} // namespace

DailyIdeas &DailyIdeas::shared()
{
    if (!slot())
        slot().reset(new DailyIdeas());
    return *slot();
}

void DailyIdeas::resetShared()
{
    slot().reset();
}

void DailyIdeas::setRunning(bool running)
{
    if (running_ == running)
        return;
    running_ = running;
    emit runningChanged();
}

void DailyIdeas::start()
{
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &DailyIdeas::check);
    timer_->start(20 * 1000);
    // The switch and the minute move the next look, and the end of a pass
    // (from the settings, say) may leave today's still to run.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == kEnabled || key == kMinute)
            lookSoon();
    });
    connect(this, &DailyIdeas::runningChanged, this, [this] {
        if (!running_)
            lookSoon();
    });
}

void DailyIdeas::lookSoon()
{
    // Until the launch's look has been, that look comes first.
    if (timer_ && lookedOnce_)
        timer_->start(0);
}

const AgentPause::Runner &DailyIdeas::runner()
{
    static const AgentPause::Runner ideas{kTag, QStringLiteral("daily ideas")};
    return ideas;
}

void DailyIdeas::check()
{
    lookedOnce_ = true;
    const QDateTime now = hooks.now();
    const QDateTime next = look(now);
    if (!timer_)
        return;
    if (next.isValid())
        DueWake::startFor(*timer_, now, next);
    else
        timer_->stop();
}

QDateTime DailyIdeas::look(const QDateTime &at)
{
    auto &settings = Settings::shared();
    // Off, or a pass running: the switch or the pass's end brings the next look.
    if (!settings.flagOrDefault(kEnabled) || running_)
        return {};
    // A recording holds the pass back; it is looked at again each minute.
    if (hooks.isRecording())
        return at.addSecs(60);
    const QDateTime now = at.toLocalTime();
    const int minute = settings.integerOrDefault(kMinute);
    if (now.time().hour() * 60 + now.time().minute() < minute)
        return DueWake::atMinute(now.date(), minute);
    const QDateTime tomorrow = DueWake::atMinute(now.date().addDays(1), minute);
    const QString today = TextUtils::dayStamp(now.date());
    // A day found without finished captures is looked at again only once
    // the captures change, not every minute over the whole library.
    ContextLibrary &library = ContextLibrary::shared();
    if (followed_ != &library) {
        followed_ = &library;
        connect(&library, &ContextLibrary::capturesChanged, this, [this] {
            if (std::exchange(emptyDay_, QDate()).isValid())
                lookSoon();
        });
        emptyDay_ = {};
    }
    if (settings.string(kLastRun) == today || emptyDay_ == now.date())
        return tomorrow;
    if (captures(now.date()).isEmpty()) {
        emptyDay_ = now.date();
        return tomorrow;  // the day is not marked: the first finished capture brings the pass
    }
    const auto again = [self = QPointer<DailyIdeas>(this)] {
        if (self)
            self->check();
    };
    if (AgentPause::shared().mayRun(AIProvider::preferred(), runner(), again)) {
        settings.setValue(kLastRun, today);
        marked_ = today;
        run(now, true);
    }
    return tomorrow;
}

QList<CaptureRecord> DailyIdeas::captures(const QDate &day)
{
    // Checked every minute over the whole library: the day is compared as a
    // span of universal time, so that no capture costs a look at the time
    // zone (a bound in local time is converted again at each comparison).
    const QDateTime from = day.startOfDay().toUTC();
    const QDateTime to = day.addDays(1).startOfDay().toUTC();
    QList<CaptureRecord> list;
    for (const CaptureRecord &r : ContextLibrary::shared().captures())
        if (r.meta.kind != CaptureKind::prep && r.meta.endedAt && r.meta.startedAt >= from && r.meta.startedAt < to)
            list << r;
    std::stable_sort(list.begin(), list.end(), [](const CaptureRecord &a, const CaptureRecord &b) {
        return a.meta.startedAt < b.meta.startedAt;
    });
    return list;
}

QString DailyIdeas::context(const QDate &day, const QList<CaptureRecord> &captures)
{
    return context(day, captures, MemoryStore::shared().ideasPath());
}

QString DailyIdeas::context(const QDate &day, const QList<CaptureRecord> &captures, const QString &ideasPath)
{
    QStringList parts{QStringLiteral("# TODAY'S CAPTURES (") + TextUtils::dayStamp(day) + QLatin1Char(')')};
    const int budget = captures.isEmpty() ? kContextBudget
                                          : std::max<int>(kContextBudget / int(captures.size()), kCaptureMinimum);
    for (const CaptureRecord &record : captures) {
        const QList<TranscriptSegment> segments = ContextLibrary::readTranscript(record.folder).value_or(QList<TranscriptSegment>{});
        const QString notes = ContextLibrary::readNotes(record.folder).value_or(QString());
        parts << QStringLiteral("## FOLDER: ") + folderName(record) + QLatin1Char('\n')
                     + TextUtils::leftGraphemes(EngineInput::build(record, segments, notes), budget);
    }
    QString kept = TextUtils::readUtf8(ideasPath).value_or(QString());
    kept = kept.isEmpty() ? QStringLiteral("(none)") : TextUtils::leftGraphemes(WikiLink::plain(kept), kKeptIdeas);
    parts << QStringLiteral("# IDEAS I ALREADY HAVE\n") + kept;
    return parts.join(QStringLiteral("\n\n"));
}

QList<DailyIdea> DailyIdeas::parse(const QString &answer, const QStringList &folders)
{
    const qsizetype open = answer.indexOf(QLatin1Char('{'));
    const qsizetype close = answer.lastIndexOf(QLatin1Char('}'));
    QJsonArray items;
    bool readable = open >= 0 && close > open;
    if (readable) {
        const QJsonDocument doc = QJsonDocument::fromJson(answer.mid(open, close - open + 1).toUtf8());
        const QJsonValue ideas = doc.object().value(QStringLiteral("ideas"));
        readable = doc.isObject() && ideas.isArray();
        items = ideas.toArray();
        for (const QJsonValue item : items)
            readable = readable && item.isObject() && item.toObject().value(QStringLiteral("hook")).isString();
    }
    if (!readable) {
        AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("unreadable JSON"));
        return {};
    }
    QList<DailyIdea> ideas;
    for (qsizetype i = 0; i < std::min<qsizetype>(items.size(), kMaxIdeas); ++i) {
        const QJsonObject item = items.at(i).toObject();
        const QString hook = item.value(QStringLiteral("hook")).toString().trimmed();
        if (hook.isEmpty() || folders.isEmpty())
            continue;
        ideas.append({hook, item.value(QStringLiteral("angle")).toString(), captureFor(item.value(QStringLiteral("capture")), folders)});
    }
    return ideas;
}

void DailyIdeas::run(const QDateTime &day, bool present, std::function<void(const QList<DailyIdea> &)> done)
{
    const QDate date = day.toLocalTime().date();
    if (!Settings::shared().flagOrDefault(QStringLiteral("claudeSessionsEnabled"))) {
        runAgent(date, present, std::move(done));
        return;
    }
    auto next = [this, date, present, done] { runAgent(date, present, done); };
    if (importSessions)
        importSessions(next);
    else
        SessionImporter::shared().importNow(false, std::nullopt, true, next);
}

void DailyIdeas::runAgent(const QDate &day, bool present, std::function<void(const QList<DailyIdea> &)> done)
{
    const QList<CaptureRecord> list = captures(day);
    const auto engine = ContextLibrary::shared().engine(QStringLiteral("ideas"));
    if (list.isEmpty() || !engine) {
        if (present)
            hooks.message(QStringLiteral("No notes from today yet."), false, 4);
        if (done)
            done({});
        return;
    }
    setRunning(true);
    AgentRequest request;
    request.systemPrompt = EngineInput::systemPrompt(*engine, hooks.voice());
    request.instruction = QStringLiteral("Find today's best content ideas in stdin. JSON only.");
    request.model = engine->model;
    QStringList folders;
    for (const CaptureRecord &r : list)
        folders << folderName(r);
    // The day's transcripts and notes, and the ideas file, are read on a
    // worker (what is on its way to them counted in): they grow with the day.
    auto *gathered = new QFutureWatcher<QString>(this);
    connect(gathered, &QFutureWatcherBase::finished, this, [this, gathered, request, folders, present, done, day]() mutable {
        gathered->deleteLater();
        request.context = gathered->result();
        ask(request, folders, present, done, TextUtils::dayStamp(day));
    });
    gathered->setFuture(QtConcurrent::run(Workers::pool(), [day, list, ideas = MemoryStore::shared().ideasPath()] {
        return context(day, list, ideas);
    }));
}

void DailyIdeas::ask(const AgentRequest &request, const QStringList &folders, bool present,
                     const std::function<void(const QList<DailyIdea> &)> &done, const QString &stamp)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto *watcher = new QFutureWatcher<AgentResult>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, folders, present, done, clock, stamp] {
        watcher->deleteLater();
        const AgentResult result = watcher->result();
        const QString marked = std::exchange(marked_, QString());
        if (!result.ok()) {
            const QString why = result.failure->description();
            AppLog::write(QStringLiteral("ERROR"), kTag, QStringLiteral("ideas pass failed: ") + why);
            // The day's own pass waits for an agent that fails for every
            // pass: the day is no longer marked, and the pause brings it back.
            const auto again = [self = QPointer<DailyIdeas>(this)] {
                if (self)
                    self->check();
            };
            if (marked == stamp && AgentPause::shared().held(AIProvider::preferred(), *result.failure, runner(), again))
                Settings::shared().remove(kLastRun);
            if (present)
                hooks.message(why, true, 10);
            setRunning(false);
            if (done)
                done({});
            return;
        }
        const QList<DailyIdea> ideas = parse(result.answer, folders);
        QList<MemoryStore::NewIdea> entries;
        for (const DailyIdea &idea : ideas)
            entries.append({idea.hook, idea.angle, ContextLibrary::shared().record(idea.capture)});
        // ideas.md grows: it is read and written on a worker, and the pass
        // ends once the memory holds what was written.
        MemoryStore::shared().addIdeasInBackground(entries, this, [this, ideas, folders, present, done, clock](
                                                                      const std::optional<QStringList> &added) {
            QList<DailyIdea> kept = ideas;
            if (!added) {
                // Ideas the file does not hold are neither shown nor returned:
                // they would look kept while the next pass knows nothing of them.
                AppLog::write(QStringLiteral("ERROR"), kTag,
                              QStringLiteral("%1 ideas found but not saved: ideas.md could not be written")
                                  .arg(ideas.size()));
                kept.clear();
                if (present)
                    hooks.message(QStringLiteral("The ideas could not be saved to ideas.md."), true, 10);
            } else {
                AppLog::write(QStringLiteral("INFO"), kTag,
                              QStringLiteral("%1 ideas from %2 captures in %3s")
                                  .arg(ideas.size())
                                  .arg(folders.size())
                                  .arg(clock->elapsed() / 1000));
                if (present) {
                    if (ideas.isEmpty())
                        hooks.message(QStringLiteral("No strong content ideas in today's notes."), false, 4);
                    else if (presentIdeas)
                        presentIdeas(ideas);
                }
            }
            setRunning(false);
            if (done)
                done(kept);
        });
    });
    watcher->setFuture(AIProvider::runPreferredAsync(request));
}
