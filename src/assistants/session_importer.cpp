#include "assistants/session_importer.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "assistants/chat_reader.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/due_wake.h"
#include "library/library_writes.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "library/workers.h"
#include "memory/librarian.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QHash>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString kEnabled = QStringLiteral("claudeSessionsEnabled");
const QString kLastImport = QStringLiteral("claudeSessionsLastImport");
const QString kTag = QStringLiteral("sessions");
constexpr int kRunsPerCapture = 4;
constexpr qint64 kWeek = 604800;

std::unique_ptr<SessionImporter> &slot()
{
    static std::unique_ptr<SessionImporter> instance;
    return instance;
}

void sortByTime(QList<SessionEntry> &entries)
{
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SessionEntry &a, const SessionEntry &b) { return a.time < b.time; });
}

QDateTime startOfDay(const QDateTime &moment)
{
    return moment.toLocalTime().date().startOfDay();
}

// A capture's stored entries. Bytes that are there but do not decode are
// kept beside the file before the merge rewrites it.
QList<SessionEntry> storedEntries(const CaptureRecord &record, const QDateTime &now)
{
    const QString path = record.folder + QStringLiteral("/session.json");
    if (!QFileInfo::exists(path))
        return {};
    const auto bytes = TextUtils::readFile(path);
    if (bytes) {
        if (auto entries = SessionEntry::decodeList(*bytes)) {
            // Entries saved before the masking knew a shape are masked again.
            for (SessionEntry &entry : *entries) {
                entry.prompt = Redact::secrets(entry.prompt);
                entry.reply = Redact::secrets(entry.reply);
                if (entry.title)
                    entry.title = Redact::secrets(*entry.title);
            }
            return *entries;
        }
    }
    const QString kept = path + QStringLiteral(".bad-") + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString error;
    // What could not be read is moved aside whole, never copied: a copy
    // reads it without the reader's bounds.
    bool saved = false;
    if (bytes)
        saved = TextUtils::writeAtomically(kept, *bytes, &error);
    else if (const auto refused = LibraryWrites::refusal(kept))
        error = *refused;
    else if (!(saved = ::rename(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0))
        error = QString::fromLocal8Bit(std::strerror(errno));
    AppLog::write(QStringLiteral("ERROR"), kTag,
                  QFileInfo(record.folder).fileName() + QStringLiteral(": session.json could not be read")
                      + (saved ? QStringLiteral("; kept as ") + QFileInfo(kept).fileName()
                               : QStringLiteral("; could not keep a copy: ") + error));
    return {};
}

} // namespace

SessionImporter &SessionImporter::shared()
{
    if (!slot())
        slot().reset(new SessionImporter());
    return *slot();
}

void SessionImporter::resetShared()
{
    slot().reset();
}

SessionImporter::SessionImporter()
{
    lastImport_ = Settings::shared().date(kLastImport);
}

bool SessionImporter::enabled() const
{
    return Settings::shared().flagOrDefault(kEnabled);
}

void SessionImporter::setRunning(bool running)
{
    if (running_ == running)
        return;
    running_ = running;
    emit runningChanged();
}

QString SessionImporter::sessionKey(const SessionEntry &entry)
{
    return TextUtils::dayStamp(entry.time.toLocalTime().date()) + QLatin1Char('/') + entry.project;
}

void SessionImporter::start()
{
    if (timer_)
        return;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &SessionImporter::check);
    // The switch, and the end of an import (from the settings or the ideas
    // pass, say), move the next check.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString &key) {
        if (key == kEnabled)
            plan();
    });
    connect(this, &SessionImporter::runningChanged, this, &SessionImporter::plan);
    check();
}

void SessionImporter::check()
{
    if (enabled() && !running_) {
        const QDateTime last = lastImport_.value_or(QDateTime::fromSecsSinceEpoch(0));
        if (last < hooks.now().addSecs(-3600))
            importNow(false, std::nullopt, true);
    }
    plan();
}

void SessionImporter::plan()
{
    if (!timer_)
        return;
    // Off or importing: the switch or the import's end sets the timer again.
    if (!enabled() || running_) {
        timer_->stop();
        return;
    }
    const QDateTime last = lastImport_.value_or(QDateTime::fromSecsSinceEpoch(0));
    // An hour and a second after the last import: the check wants it older
    // than an hour.
    DueWake::startFor(*timer_, hooks.now(), last.addSecs(3601));
}

void SessionImporter::importNow(bool force, std::optional<QDateTime> since, bool memorize, std::function<void()> done)
{
    if ((!enabled() && !force) || running_) {
        if (done)
            done();
        return;
    }
    setRunning(true);
    const QDateTime now = hooks.now();
    const QDateTime cutoff = since ? startOfDay(*since) : lastImport_ ? *lastImport_ : startOfDay(now);
    const QDateTime firstDay = startOfDay(cutoff);
    const QString root = ContextLibrary::shared().root();
    auto read = reader ? reader : &ClaudeChatReader::read;

    auto *watcher = new QFutureWatcher<QList<SessionEntry>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, now, since, memorize, done] {
        watcher->deleteLater();
        const QList<SessionEntry> entries = watcher->result();
        QHash<QString, QList<SessionEntry>> groups;
        QStringList order;
        for (const SessionEntry &entry : entries) {
            const QString key = sessionKey(entry);
            if (!groups.contains(key))
                order << key;
            groups[key].append(entry);
        }
        for (const QString &key : order)
            store(key, groups.value(key));
        if (!order.isEmpty())
            ContextLibrary::shared().reloadCaptures();
        if (!since) {
            lastImport_ = now;
            Settings::shared().setValue(kLastImport, now);
            emit lastImportChanged();
        }
        AppLog::write(QStringLiteral("INFO"), kTag,
                      QStringLiteral("imported %1 requests into %2 project-days").arg(entries.size()).arg(order.size()));
        auto finish = [this, done] {
            setRunning(false);
            if (done)
                done();
        };
        if (memorize)
            memorizeNew(finish);
        else
            finish();
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [read, cutoff, firstDay, root] { return read(cutoff, firstDay, root); }));
}

void SessionImporter::store(const QString &key, QList<SessionEntry> group)
{
    auto &library = ContextLibrary::shared();
    sortByTime(group);
    const SessionEntry &earliest = group.first();
    std::optional<CaptureRecord> record;
    for (const CaptureRecord &r : library.captures())
        if (r.meta.sessionKey == key) {
            record = r;
            break;
        }
    if (!record) {
        record = library.createCapture(CaptureKind::session, QStringLiteral("Claude Code \u00b7 ") + earliest.project,
                                       {QStringLiteral("claude-code")}, earliest.time);
        record->meta.sessionKey = key;
        record->meta.endedAt = wholeSeconds(earliest.time);
        library.save(*record);
    }

    QList<SessionEntry> merged;
    QHash<QString, qsizetype> where;
    auto put = [&](const SessionEntry &entry) {
        const auto it = where.constFind(entry.id);
        if (it != where.constEnd()) {
            merged[*it] = entry;
        } else {
            where.insert(entry.id, merged.size());
            merged.append(entry);
        }
    };
    for (const SessionEntry &entry : storedEntries(*record, hooks.now()))
        put(entry);
    for (const SessionEntry &entry : group)
        put(entry);
    sortByTime(merged);

    const QDateTime first = merged.first().time;
    record->meta.startedAt = wholeSeconds(first);
    record->meta.endedAt = wholeSeconds(std::max(merged.last().time, first.addSecs(60)));
    QString error;
    if (!SessionLog::save(merged, *record, &error))
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QFileInfo(record->folder).fileName() + QStringLiteral(": session files not written: ") + error);
    if (!library.save(*record, &error))
        AppLog::write(QStringLiteral("ERROR"), kTag,
                      QFileInfo(record->folder).fileName() + QStringLiteral(": meta.json not written: ") + error);
}

const AgentPause::Runner &SessionImporter::runner()
{
    static const AgentPause::Runner import{kTag, QStringLiteral("chat-log import")};
    return import;
}

void SessionImporter::memorizeNew(std::function<void()> done)
{
    const QDateTime weekAgo = hooks.now().addSecs(-kWeek);
    QStringList ids;
    for (const CaptureRecord &r : ContextLibrary::shared().captures())
        if (r.meta.kind == CaptureKind::session && r.meta.startedAt > weekAgo)
            ids << QFileInfo(r.folder).fileName();
    memorizeStep(ids, kRunsPerCapture, std::move(done));
}

void SessionImporter::memorizeStep(QStringList ids, int runsLeft, std::function<void()> done)
{
    while (!ids.isEmpty()) {
        const auto record = runsLeft > 0 ? ContextLibrary::shared().record(ids.first()) : std::nullopt;
        if (!record || unread(*record).isEmpty()) {
            ids.removeFirst();
            runsLeft = kRunsPerCapture;
            continue;
        }
        // While the agent is paused the batch waits; its entries stay unread.
        const auto again = [self = QPointer<SessionImporter>(this), ids, runsLeft, done] {
            if (self)
                self->memorizeStep(ids, runsLeft, done);
        };
        if (!AgentPause::shared().mayRun(AIProvider::preferred(), runner(), again))
            return;
        const std::optional<QDateTime> cursor = record->meta.sessionCursor;
        auto *watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ids, runsLeft, cursor, done]() mutable {
            watcher->deleteLater();
            const auto after = ContextLibrary::shared().record(ids.first());
            // An agent paused meanwhile failed this batch as it would any:
            // it is asked again when the pause lets it.
            if (!after || after->meta.sessionCursor == cursor)
                runsLeft = AgentPause::shared().pausedBy(AIProvider::preferred())
                               ? runsLeft + 1
                               : 0;  // failed or stored nothing: on to the next capture
            memorizeStep(ids, runsLeft - 1, done);
        });
        watcher->setFuture(librarian ? librarian(*record) : Librarian::run(*record));
        return;
    }
    if (done)
        done();
}
