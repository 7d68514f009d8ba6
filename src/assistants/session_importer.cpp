#include "assistants/session_importer.h"

#include "agents/agent_pause.h"
#include "agents/ai_provider.h"
#include "assistants/chat_reader.h"
#include "library/app_log.h"
#include "library/background_writer.h"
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

    // The entries are read, grouped by day and project and sorted on the
    // worker: a day of many chats is thousands of them.
    auto *watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, now, since, memorize, done] {
        watcher->deleteLater();
        // Taken, not copied: the groups are filed without a copy of their entries.
        Read found = watcher->future().takeResult();
        const qsizetype read = found.entries;
        const qsizetype days = found.groups.size();
        storeAll(std::move(found.groups), [this, now, since, memorize, done, read, days] {
            if (!since) {
                lastImport_ = now;
                Settings::shared().setValue(kLastImport, now);
                emit lastImportChanged();
            }
            AppLog::write(QStringLiteral("INFO"), kTag,
                          QStringLiteral("imported %1 requests into %2 project-days").arg(read).arg(days));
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
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [read, cutoff, firstDay, root] {
        const QList<SessionEntry> entries = read(cutoff, firstDay, root);
        QHash<QString, QList<SessionEntry>> groups;
        QStringList order;
        for (const SessionEntry &entry : entries) {
            const QString key = sessionKey(entry);
            if (!groups.contains(key))
                order << key;
            groups[key].append(entry);
        }
        Read found{{}, entries.size()};
        for (const QString &key : std::as_const(order)) {
            QList<SessionEntry> group = groups.take(key);
            sortByTime(group);
            found.groups.append({key, std::move(group)});
        }
        return found;
    }));
}

QHash<QString, QString> SessionImporter::capturesOfGroups(const CaptureList &captures, const QStringList &keys)
{
    // One walk of the library finds the capture of every group: the first
    // (newest) of each key.
    const QSet<QString> wanted(keys.cbegin(), keys.cend());
    QHash<QString, QString> found;
    for (const CaptureRecord &r : captures)
        if (r.meta.sessionKey && wanted.contains(*r.meta.sessionKey) && !found.contains(*r.meta.sessionKey))
            found.insert(*r.meta.sessionKey, r.id());
    return found;
}

void SessionImporter::storeAll(Groups groups, std::function<void()> then)
{
    if (groups.isEmpty()) {
        then();
        return;
    }
    // The capture each group goes to is looked up on a worker, over a copy
    // of the list (it shares the records): no other import makes session
    // captures meanwhile, and one deleted since is made again.
    QStringList keys;
    for (const auto &group : std::as_const(groups))
        keys << group.first;
    auto *watcher = new QFutureWatcher<QHash<QString, QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, groups = std::move(groups), then = std::move(then)]() mutable {
                watcher->deleteLater();
                fileAll(std::move(groups), watcher->future().takeResult(), std::move(then));
            });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [captures = ContextLibrary::shared().captures(), keys] {
        return capturesOfGroups(captures, keys);
    }));
}

void SessionImporter::fileAll(Groups groups, const QHash<QString, QString> &filedIn, std::function<void()> then)
{
    auto &library = ContextLibrary::shared();
    // The views look at the captures once for the whole import, not once
    // per capture it makes or moves.
    library.holdAnnouncements();
    auto left = std::make_shared<qsizetype>(groups.size());
    const auto filed = [left, then] {
        if (--*left == 0) {
            ContextLibrary::shared().releaseAnnouncements();
            then();
        }
    };
    for (auto &[key, group] : groups) {
        const SessionEntry &earliest = group.constFirst();
        const auto id = filedIn.constFind(key);
        if (const auto known = id != filedIn.constEnd() ? library.record(*id) : std::nullopt) {
            store(*known, false, std::move(group), filed);
            continue;
        }
        CaptureRecord record = library.reserveCapture(CaptureKind::session, QStringLiteral("Claude Code \u00b7 ") + earliest.project,
                                                      {QStringLiteral("claude-code")}, earliest.time);
        record.meta.sessionKey = key;
        record.meta.endedAt = wholeSeconds(earliest.time);
        store(record, true, std::move(group), filed);
    }
}

void SessionImporter::store(const CaptureRecord &record, bool made, QList<SessionEntry> group, std::function<void()> done)
{
    // Read, merged and written in the library writer's turn for the
    // capture's session.json, after every earlier write of it: what grows
    // is never read or written on the main thread.
    auto filed = std::make_shared<CaptureRecord>(record);
    auto unsaved = std::make_shared<QString>();  // why the session files were not written
    const QDateTime now = hooks.now();
    const auto update = [filed, made, group = std::move(group), now, unsaved](const BackgroundWriter::Disk &write,
                                                                              QString *error) {
        CaptureRecord &r = *filed;
        if (made && !LibraryWrites::makeFolder(r.folder)) {
            *error = QStringLiteral("its folder could not be made");
            return false;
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
        for (const SessionEntry &entry : storedEntries(r, now))
            put(entry);
        for (const SessionEntry &entry : group)
            put(entry);
        sortByTime(merged);
        const QDateTime first = merged.first().time;
        r.meta.startedAt = wholeSeconds(first);
        r.meta.endedAt = wholeSeconds(std::max(merged.last().time, first.addSecs(60)));
        // A new capture's folder is never there without its meta.json.
        if (made && !write(r.folder + QStringLiteral("/meta.json"), r.meta.encode(), error))
            return false;
        SessionLog::save(merged, r, unsaved.get(), write);
        return true;
    };
    const QString name = QFileInfo(record.folder).fileName();
    BackgroundWriter::shared().update(
        record.folder + QStringLiteral("/session.json"), update, this,
        [this, filed, made, unsaved, name, done](bool ok, const QString &error) {
            auto &library = ContextLibrary::shared();
            if (!unsaved->isEmpty())
                AppLog::write(QStringLiteral("ERROR"), kTag, name + QStringLiteral(": session files not written: ") + *unsaved);
            if (!ok) {
                AppLog::write(QStringLiteral("ERROR"), kTag, name + QStringLiteral(": not stored: ") + error);
                if (made)
                    library.unreserve(*filed);
                done();
                return;
            }
            if (made) {
                library.madeElsewhere(*filed);
                done();
                return;
            }
            // The capture as loaded now (its cursor may have moved meanwhile)
            // takes the times of what it holds.
            CaptureRecord current = library.record(filed->id()).value_or(*filed);
            current.meta.startedAt = filed->meta.startedAt;
            current.meta.endedAt = filed->meta.endedAt;
            library.saveWhenWritten(current, this, [name, done](bool saved, const QString &reason) {
                if (!saved)
                    AppLog::write(QStringLiteral("ERROR"), kTag, name + QStringLiteral(": meta.json not written: ") + reason);
                done();
            });
        });
}

const AgentPause::Runner &SessionImporter::runner()
{
    static const AgentPause::Runner import{kTag, QStringLiteral("chat-log import")};
    return import;
}

QStringList SessionImporter::recentSessions(const CaptureList &captures, const QDateTime &since)
{
    // Compared in universal time, as the captures' starts are kept: a bound
    // in local time is converted again at each comparison.
    QStringList ids;
    for (const CaptureRecord &r : captures)
        if (r.meta.kind == CaptureKind::session && r.meta.startedAt > since)
            ids << r.id();
    return ids;
}

void SessionImporter::memorizeNew(std::function<void()> done)
{
    // One memorising at a time: one under way (or waiting for its agent)
    // goes on with the captures it took, newer ones wait for the next import.
    if (memorizing_) {
        if (done)
            done();
        return;
    }
    memorizing_ = true;
    memorizeAsker_ = std::move(done);
    const auto ended = [this] {
        memorizing_ = false;
        if (auto asker = std::exchange(memorizeAsker_, {}))
            asker();
    };
    // The session captures are picked out on a worker, from a copy of the
    // list that shares the records.
    auto *watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ended] {
        watcher->deleteLater();
        memorizeStep(watcher->result(), kRunsPerCapture, ended);
    });
    watcher->setFuture(QtConcurrent::run(Workers::pool(), [captures = ContextLibrary::shared().captures(),
                                                           since = hooks.now().addSecs(-kWeek).toUTC()] {
        return recentSessions(captures, since);
    }));
}

void SessionImporter::memorizeStep(QStringList ids, int runsLeft, std::function<void()> done)
{
    const auto record = ids.isEmpty() || runsLeft <= 0 ? std::nullopt : ContextLibrary::shared().record(ids.first());
    if (!record) {
        if (ids.isEmpty()) {
            if (done)
                done();
            return;
        }
        ids.removeFirst();
        memorizeStep(std::move(ids), kRunsPerCapture, std::move(done));
        return;
    }
    // Whether anything is unread: session.json read on a worker, once every
    // write queued for it has ended.
    BackgroundWriter::shared().whenWritten(record->folder + QStringLiteral("/session.json"), this,
                                           [this, record = *record, ids, runsLeft, done] {
        auto *watcher = new QFutureWatcher<bool>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, ids, runsLeft, done]() mutable {
            watcher->deleteLater();
            if (watcher->result()) {
                ids.removeFirst();
                memorizeStep(std::move(ids), kRunsPerCapture, std::move(done));
            } else {
                memorizeBatch(std::move(ids), runsLeft, std::move(done));
            }
        });
        watcher->setFuture(QtConcurrent::run(Workers::pool(), [record] { return unread(record).isEmpty(); }));
    });
}

void SessionImporter::memorizeBatch(QStringList ids, int runsLeft, std::function<void()> done)
{
    const auto record = ContextLibrary::shared().record(ids.first());
    if (!record) {
        ids.removeFirst();
        memorizeStep(std::move(ids), kRunsPerCapture, std::move(done));
        return;
    }
    // While the agent is paused the batch waits, its entries unread, and
    // the import that asked for it ends meanwhile: the button and the hourly
    // imports do not wait for the agent.
    const auto again = [self = QPointer<SessionImporter>(this), ids, runsLeft, done] {
        if (self)
            self->memorizeStep(ids, runsLeft, done);
    };
    if (!AgentPause::shared().mayRun(AIProvider::preferred(), runner(), again)) {
        if (auto asker = std::exchange(memorizeAsker_, {}))
            asker();
        return;
    }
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
}
