#include "memory/memory_store.h"

#include "library/app_log.h"
#include "library/background_writer.h"
#include "library/line_breaks.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "library/memory_clock.h"
#include "library/promise_dates.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <string_view>

namespace {

std::atomic<quint64> walksOnMainThread{0};

// Counts a walk of a whole list of promises made on the main thread.
void noteWalk()
{
    if (const QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        ++walksOnMainThread;
}

const QString kSeparator = QStringLiteral(" \u00B7 ");

std::optional<QString> slugOfPersonLink(const QString &text)
{
    const auto link = WikiLink::first(text);
    if (link && link->target.startsWith(QLatin1String("people/")))
        return link->target.mid(7);
    return std::nullopt;
}

QDate today()
{
    return MemoryClock::now().date();
}

} // namespace

std::optional<PromiseItem> MemoryStore::parsePromise(const QString &line)
{
    // A file saved with CRLF line ends leaves a CR on every line.
    const QString trimmed = TextUtils::trimWhere(line, [](QChar c) { return c == QLatin1Char('\r') || TextUtils::isBlank(c); });
    PromiseItem item;
    if (trimmed.startsWith(QLatin1String("- [ ] ")))
        item.done = false;
    else if (trimmed.left(6).toLower() == QLatin1String("- [x] "))
        item.done = true;
    else
        return std::nullopt;

    QString body = trimmed.mid(6);
    if (auto id = MemoryText::takeIdentifierSuffix(body))
        item.id = *id;
    else
        item.id = MemoryText::fallbackIdentifier(QStringLiteral("p-line-"), trimmed);

    const QStringList pieces = body.split(kSeparator);
    item.text = pieces.first();
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString &piece = pieces.at(i);
        if (piece.contains(QChar(0x2192))) {
            const QStringList parts = piece.split(QChar(0x2192));
            item.owner = TextUtils::trimBlanks(parts.value(0));
            item.recipient = TextUtils::trimBlanks(parts.value(1));
            item.recipientSlug = slugOfPersonLink(item.recipient);
        } else if (piece.startsWith(QLatin1String("due "))) {
            item.due = piece.mid(4);
        } else if (piece.startsWith(QLatin1String("snoozed "))) {
            item.snoozedUntil = piece.mid(8);
        } else if (piece.contains(QLatin1String("[[captures/"))) {
            item.source = WikiLink::first(piece);
        } else if (MemoryText::isDayPattern(piece)) {
            item.date = piece;
        }
    }
    // Held cut to what a view lays out; an edit rewrites the file's own line.
    item.text = ShownText::cut(item.text, ShownText::kDescription);
    item.owner = ShownText::cut(item.owner, ShownText::kName);
    item.recipient = ShownText::cut(item.recipient, ShownText::kName);
    item.due = ShownText::cut(item.due, ShownText::kName);
    item.snoozedUntil = ShownText::cut(item.snoozedUntil, ShownText::kName);
    if (item.source)
        item.source->title = ShownText::cut(item.source->title, ShownText::kName);
    return item;
}

// --- Derived values -------------------------------------------------------------

std::optional<PromiseItem::Urgency> PromiseItem::urgencyFromRaw(int raw)
{
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<Urgency>(raw);
}

namespace {
std::atomic<quint64> duesResolved{0};
} // namespace

quint64 PromiseItem::dueReads()
{
    return duesResolved;
}

std::optional<QDateTime> PromiseItem::dueDate() const
{
    duesResolved.fetch_add(1, std::memory_order_relaxed);
    std::optional<QDateTime> madeOn;
    const QDate made = TextUtils::parseDay(date);
    if (made.isValid())
        madeOn = made.startOfDay();
    return PromiseDates::parse(due, madeOn);
}

PromiseItem::Urgency PromiseItem::urgency(const QDateTime &now) const
{
    std::optional<QDate> dueDay;
    if (const auto dueAt = dueDate())
        dueDay = dueAt->toLocalTime().date();
    return urgencyOn(now.toLocalTime().date(), dueDay, TextUtils::parseDay(date));
}

PromiseItem::Urgency PromiseItem::urgencyOn(const QDate &today, const std::optional<QDate> &dueDay, const QDate &madeDay)
{
    if (dueDay) {
        if (*dueDay < today)
            return Urgency::overdue;
        if (*dueDay == today)
            return Urgency::today;
        return *dueDay <= today.addDays(3) ? Urgency::soon : Urgency::open;
    }
    if (!madeDay.isValid())
        return Urgency::open;
    return madeDay.daysTo(today) > 2 ? Urgency::waiting : Urgency::open;
}

QString PromiseItem::dueText() const
{
    return dueText(dueDate());
}

QString PromiseItem::dueText(const std::optional<QDateTime> &dueAt) const
{
    if (!dueAt)
        return due.isEmpty() ? QString() : QStringLiteral("Due ") + due;
    const QDate dueDay = dueAt->toLocalTime().date();
    const qint64 n = today().daysTo(dueDay);
    if (n <= -2)
        return QString::number(-n) + QStringLiteral(" days late");
    if (n == -1)
        return QStringLiteral("1 day late");
    if (n == 0)
        return QStringLiteral("Due today");
    if (n == 1)
        return QStringLiteral("Due tomorrow");
    const QLocale locale;
    if (n <= 6)
        return QStringLiteral("Due ") + locale.toString(dueDay, QStringLiteral("ddd"));
    return QStringLiteral("Due ") + locale.toString(dueDay, QStringLiteral("MMM d"));
}

QString PromiseItem::ageText() const
{
    const QDate made = TextUtils::parseDay(date);
    if (!made.isValid())
        return {};
    const qint64 days = made.daysTo(today());
    if (days <= 0)
        return QStringLiteral("today");
    if (days == 1)
        return QStringLiteral("yesterday");
    return QString::number(days) + QStringLiteral(" days ago");
}

bool PromiseItem::isSnoozed() const
{
    return isSnoozed(today());
}

bool PromiseItem::isSnoozed(const QDate &today) const
{
    if (snoozedUntil.isEmpty())
        return false;
    const QDate until = TextUtils::parseDay(snoozedUntil);
    return until.isValid() && until > today;
}

bool PromiseItem::isMine() const
{
    const QString who = TextUtils::trimBlanks(WikiLink::plain(owner)).toLower();
    return who.isEmpty() || who == QLatin1String("me");
}

QString PromiseItem::otherName() const
{
    return TextUtils::trimBlanks(WikiLink::plain(isMine() ? recipient : owner));
}

std::optional<QString> PromiseItem::otherSlug() const
{
    return slugOfPersonLink(isMine() ? recipient : owner);
}

QStringList PromiseItem::involvesSlugs() const
{
    QStringList slugs;
    for (const auto &link : WikiLink::all(owner + QLatin1Char(' ') + recipient)) {
        if (link.target.startsWith(QLatin1String("people/")))
            slugs.append(link.target.mid(7));
    }
    return slugs;
}

// --- Store operations ----------------------------------------------------------------

MemoryStore::PromisesRead MemoryStore::readPromises(const QString &path, const std::optional<EditedBytes> &known)
{
    PromisesRead read;
    const auto proof = settledFingerprint(path);  // taken before the read: a change after it shows
    auto bytes = TextUtils::readFile(path);
    if (bytes && known && known->sameAs(*bytes)) {
        read.source = {EditedBytes(std::move(*bytes)), proof};
        return read;
    }
    QList<PromiseItem> list;
    if (bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(*bytes);
        if (!decoder.hasError()) {
            for (const QString &line : LineBreaks::toLf(text).split(QLatin1Char('\n'))) {
                if (auto item = parsePromise(line))
                    list.append(std::move(*item));
            }
            read.source = {EditedBytes(std::move(*bytes)), proof};
        }
    }
    read.list = PromiseList(list);
    read.index = indexOf(*read.list);
    return read;
}

MemoryStore::PromiseIndex MemoryStore::indexOf(const PromiseList &list)
{
    PromiseIndex index;
    index.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!index.contains(list.at(i).id))
            index.insert(list.at(i).id, i);
    }
    return index;
}

QList<PromiseItem> MemoryStore::loadPromises(const QString &path)
{
    return readPromises(path, std::nullopt).list->toList();
}

QList<std::pair<QString, QString>> MemoryStore::editLines(QByteArray &bytes, const QString &id,
                                                        const std::function<QString(const QString &)> &rewrite,
                                                        const QString &path)
{
    EditedBytes edited(bytes);
    auto edits = editLines(edited, id, rewrite, path);
    if (!edits.isEmpty())
        bytes = edited.whole();
    return edits;
}

QList<std::pair<QString, QString>> MemoryStore::editLines(EditedBytes &edited, const QString &id,
                                                        const std::function<QString(const QString &)> &rewrite,
                                                        const QString &path)
{
    // Only a line that holds "^<id>" can be the promise's: the bytes are
    // searched for that (in UTF-8 no character's bytes hide inside
    // another's), so an edit decodes and encodes that line alone. A line ends
    // at a LF or a CR and is matched and rewritten without its trailing
    // blanks; its break stays as it was (LF, CR LF or CR).
    const QString ending = QLatin1Char('^') + id;
    const QByteArray needle = ending.toUtf8();
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    bool found = false;
    QList<std::pair<QString, QString>> edits;  // each edited line, before and after
    // Every line holds a "^": the search runs from one to the next.
    const QByteArray &bytes = edited.read();
    const auto find = [&bytes, &needle](qsizetype from) {
        const auto at = std::string_view(bytes.constData(), bytes.size())
                            .find(std::string_view(needle.constData(), needle.size()), from);
        return at == std::string_view::npos ? qsizetype(-1) : qsizetype(at);
    };
    for (qsizetype at = find(0); at >= 0; at = find(at)) {
        // Back from the match to the line's break alone: a search for each
        // kind of break apiece would walk to the file's start for a kind the
        // file never uses.
        qsizetype start = at;
        while (start > 0 && bytes.at(start - 1) != '\n' && bytes.at(start - 1) != '\r')
            --start;
        if (start == 0 && bytes.startsWith(byteOrderMark))
            start = byteOrderMark.size();  // the mark belongs to the file, not to its first line
        qsizetype stop = at;
        while (stop < bytes.size() && bytes.at(stop) != '\n' && bytes.at(stop) != '\r')
            ++stop;
        at = stop;
        const QString raw = QString::fromUtf8(edited.line(start, stop));
        qsizetype end = raw.size();
        while (end > 0 && TextUtils::isBlank(raw.at(end - 1)))
            --end;
        const QString content = raw.left(end);
        if (!content.endsWith(ending))
            continue;
        const auto item = parsePromise(content);
        if (!item || item->id != id)
            continue;
        found = true;
        const QString now = rewrite(content);
        if (now == content)
            continue;
        edits.append({content, now});
        edited.replaceLine(start, stop, now.toUtf8());
    }
    if (!found)
        AppLog::write(QStringLiteral("WARN"), QStringLiteral("memory"),
                      QStringLiteral("no promise with the id ") + id + QStringLiteral(" in ") + path);
    return edits;
}

bool MemoryStore::editPromiseLine(const QString &id, const std::function<QString(const QString &)> &rewrite)
{
    // The edit is made at once in the bytes the list was parsed from (with
    // the edits before it), and only the edited lines are parsed; the file
    // follows on the library's writer, one edit after the other. There the
    // edit is made again on what the file holds by then: unless that is
    // what the list was edited from, the list is read again afterwards.
    // The write is queued before the list changes: what follows the list
    // (every view of the promises) never stands between a tick and its
    // way to the disk.
    PromisesEdit edit{promisesPath(), id, rewrite, promisesSource_.bytes, std::nullopt};
    std::optional<QList<std::pair<qsizetype, PromiseItem>>> patches;
    if (edit.base) {
        EditedBytes bytes = *edit.base;  // the edited lines beside the bytes: no copy of the file here
        const auto edits = editLines(bytes, id, rewrite, edit.path);
        patches = matchEdits(edits);
        if (patches)
            edit.expected = std::move(bytes);
    }
    const bool applied = patches.has_value();
    const std::optional<EditedBytes> expected = edit.expected;
    ++promisesEditsQueued_;
    ++promisesEditsPending_;
    auto written = std::make_shared<PromisesWritten>();
    const QString path = edit.path;
    BackgroundWriter::shared().update(
        path,
        [edit = std::move(edit), written](const BackgroundWriter::Disk &write, QString *error) {
            return writePromisesEdit(edit, write, error, *written);
        },
        this, [this, written](bool ok, const QString &error) { promisesWriteEnded(ok, error, *written); });
    if (applied)
        applyEdits(*patches, *expected);
    return applied;
}

bool MemoryStore::writePromisesEdit(const PromisesEdit &edit, const BackgroundWriter::Disk &write, QString *error,
                                    PromisesWritten &written)
{
    // Under the lock, so the librarian's rewrite of the file never comes
    // between this read and this write.
    const QMutexLocker lock(&lockOf(FileKind::promises));
    const QFileInfo info(edit.path);
    if (!info.exists() && !info.isSymLink())
        return true;  // no promises, nothing to edit
    auto bytes = bytesForRewrite(edit.path, edit.base);
    if (!bytes)
        return true;  // logged; a file we cannot understand is left alone
    bool edited = false;
    if (edit.base && edit.expected && edit.base->sameAs(*bytes)) {
        edited = !edit.expected->sameAs(*bytes);
        *bytes = edit.expected->whole();
    } else {
        edited = !editLines(*bytes, edit.id, edit.rewrite, edit.path).isEmpty();
    }
    if (edited && !write(edit.path, *bytes, error))
        return false;
    written.state = stateOf(edit.path);  // before another writer may change it
    written.asExpected = edit.expected && edit.expected->sameAs(*bytes);
    return true;
}

void MemoryStore::promisesWriteEnded(bool ok, const QString &error, const PromisesWritten &written)
{
    --promisesEditsPending_;
    if (!ok) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("memory"),
                      QStringLiteral("could not write ") + promisesPath()
                          + (error.isEmpty() ? QString() : QStringLiteral(": ") + error));
        emit promiseNotSaved(QStringLiteral("Couldn't save the change to promises.md")
                             + (error.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + error));
    }
    if (!ok || !written.asExpected)
        promisesReloadNeeded_ = true;
    if (promisesEditsPending_ > 0)
        return;  // the last edit tells what the file holds
    ++loads_;  // a read begun before this write is stale
    if (promisesReloadNeeded_) {
        reloadPromisesInBackground();
        return;
    }
    // The file holds what the list was parsed from. What was just written
    // proves nothing yet: a change in the same tick of the file system's
    // clock would leave no trace. The next poll reads it again once that
    // tick has passed (promisesSource_ has no proof).
    if (scanned_)
        scanned_->promises = written.state;
}

std::optional<QList<std::pair<qsizetype, PromiseItem>>>
MemoryStore::matchEdits(const QList<std::pair<QString, QString>> &edits) const
{
    // Edits come in file order, like the list: each is looked for after the
    // one before.
    QList<std::pair<qsizetype, PromiseItem>> patches;
    qsizetype from = 0;
    for (const auto &[before, after] : edits) {
        const auto old = parsePromise(before);
        auto edited = parsePromise(after);
        // Through the index first: a walk comparing every promise costs
        // in proportion to the list on each tick.
        qsizetype at = -1;
        if (old) {
            at = promiseIndex(old->id);
            if (at < from || promises_.at(at) != *old)
                at = promises_.indexOf(*old, from);
        }
        if (at < 0 || !edited)
            return std::nullopt;
        patches.append({at, std::move(*edited)});
        from = at + 1;
    }
    return patches;
}

void MemoryStore::applyEdits(const QList<std::pair<qsizetype, PromiseItem>> &patches, EditedBytes bytes)
{
    promisesSource_ = {std::move(bytes), std::nullopt};
    bool changed = false;
    for (const auto &[at, item] : patches) {
        if (promises_.at(at) != item) {
            if (promises_.at(at).id != item.id)
                promiseAtStale_ = true;
            promises_.replace(at, item);
            changed = true;
        }
    }
    if (changed)
        promisesEdited();
}

QString MemoryStore::ticked(const QString &line, bool done)
{
    QString out = line;
    const qsizetype at = done ? line.indexOf(QLatin1String("- [ ] "))
                              : line.indexOf(QLatin1String("- [x] "), 0, Qt::CaseInsensitive);
    if (at >= 0)
        out.replace(at, 6, done ? QStringLiteral("- [x] ") : QStringLiteral("- [ ] "));
    return out;
}

bool MemoryStore::setPromise(const QString &id, bool done)
{
    return editPromiseLine(id, [done](const QString &line) { return ticked(line, done); });
}

void MemoryStore::snooze(const QString &id, int days)
{
    static const QRegularExpression oldSnooze(QStringLiteral(" \u00B7 snoozed [0-9]{4}-[0-9]{2}-[0-9]{2}"));
    const QString until = day(MemoryClock::now().addDays(days));
    editPromiseLine(id, [id, until](const QString &line) {
        QString out = line;
        out.remove(oldSnooze);
        const QString marker = QStringLiteral(" ^") + id;
        const qsizetype at = out.indexOf(marker);
        if (at >= 0)
            out.replace(at, marker.size(), QStringLiteral(" \u00B7 snoozed ") + until + marker);
        return out;
    });
}

MemoryStore::DueInfo MemoryStore::dueInfoOf(const PromiseItem &item)
{
    DueInfo info;
    info.at = item.dueDate();
    if (info.at)
        info.day = info.at->toLocalTime().date();
    info.made = TextUtils::parseDay(item.date);
    return info;
}

PromiseItem::Urgency MemoryStore::DueInfo::urgencyOn(const QDate &today) const
{
    return PromiseItem::urgencyOn(today, at ? std::optional<QDate>(day) : std::nullopt, made);
}

const MemoryStore::DueInfo &MemoryStore::DueMemo::of(const PromiseItem &item)
{
    const QString key = item.due + QLatin1Char('\n') + item.date;
    auto it = read_.constFind(key);
    if (it == read_.constEnd())
        it = read_.insert(key, dueInfoOf(item));
    return *it;
}

MemoryStore::DueMemo &MemoryStore::dueMemo(const QDate &day) const
{
    if (day != dueDatesDay_) {
        dueDates_ = {};
        dueDatesDay_ = day;
    }
    return dueDates_;
}

void MemoryStore::forEachDue(const PromiseList &all, const QDate &day, DueMemo &memo, const KeepPromise &keep,
                             const std::function<void(const DueEntry &)> &take)
{
    noteWalk();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const PromiseItem &p = all.at(i);
        if (p.done || (keep && !keep(p)))
            continue;
        const DueInfo &info = memo.of(p);
        take(DueEntry{i, info.urgencyOn(day), info});
    }
}

void MemoryStore::rank(QList<DueEntry> &entries, qsizetype limit)
{
    const auto before = [](const DueEntry &a, const DueEntry &b) {
        if (a.urgency != b.urgency)
            return a.urgency < b.urgency;
        if (a.due.at.has_value() != b.due.at.has_value())
            return a.due.at.has_value();
        if (a.due.at && *a.due.at != *b.due.at)
            return *a.due.at < *b.due.at;
        return a.index < b.index;
    };
    if (limit < 0 || limit >= entries.size()) {
        std::sort(entries.begin(), entries.end(), before);
        return;
    }
    std::partial_sort(entries.begin(), entries.begin() + limit, entries.end(), before);
    entries.resize(limit);
}

QList<MemoryStore::DueEntry> MemoryStore::rankDue(const PromiseList &all, const QDate &day, DueMemo &memo,
                                                  const KeepPromise &keep, qsizetype limit)
{
    QList<DueEntry> entries;
    forEachDue(all, day, memo, keep, [&](const DueEntry &entry) { entries.append(entry); });
    rank(entries, limit);
    return entries;
}

MemoryStore::KeepPromise MemoryStore::usersOwn(const QDate &day)
{
    return [day, mine = QHash<QString, bool>()](const PromiseItem &p) mutable {
        if (p.isSnoozed(day))
            return false;
        auto isMine = mine.constFind(p.owner);
        if (isMine == mine.constEnd())
            isMine = mine.insert(p.owner, p.isMine());
        return *isMine;
    };
}

bool MemoryStore::isDue(PromiseItem::Urgency u, bool includeSoon)
{
    using Urgency = PromiseItem::Urgency;
    return u == Urgency::overdue || u == Urgency::today
           || (includeSoon && (u == Urgency::soon || u == Urgency::waiting));
}

int MemoryStore::dueCount(bool includeSoon) const
{
    const QDate todayDate = today();
    if (const auto &cached = dueCache_[includeSoon ? 1 : 0]; cached && cached->first == todayDate)
        return int(cached->second.size());
    auto &counted = dueCountCache_[includeSoon ? 1 : 0];
    if (counted && counted->first == todayDate)
        return counted->second;
    int count = 0;
    forEachDue(promises_, todayDate, dueMemo(todayDate), usersOwn(todayDate),
               [&](const DueEntry &entry) { count += isDue(entry.urgency, includeSoon); });
    counted = std::pair{todayDate, count};
    return count;
}

QList<PromiseItem> MemoryStore::dueRanked(const PromiseList &all, const QDate &day, bool includeSoon,
                                          DueMemo &memo)
{
    QList<PromiseItem> result;
    for (const DueEntry &entry : rankDue(all, day, memo, usersOwn(day)))
        if (isDue(entry.urgency, includeSoon))
            result.append(all.at(entry.index));
    return result;
}

QList<PromiseItem> MemoryStore::duePromises(bool includeSoon) const
{
    const QDate todayDate = today();
    auto &cached = dueCache_[includeSoon ? 1 : 0];
    if (cached && cached->first == todayDate)
        return cached->second;
    QList<PromiseItem> result = dueRanked(promises_, todayDate, includeSoon, dueMemo(todayDate));
    cached = std::pair{todayDate, result};
    return result;
}

QList<PromiseItem> MemoryStore::dueAmong(const PromiseList &all, const QDate &day, bool includeSoon)
{
    DueMemo memo;
    return dueRanked(all, day, includeSoon, memo);
}

QList<PromiseItem> MemoryStore::openAmong(const PromiseList &all, const QStringList &ids)
{
    noteWalk();
    // One pass over the promises: a reminder may name thousands of ids.
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    QHash<QString, const PromiseItem *> open;  // id → the first open promise with it
    for (const PromiseItem &p : all) {
        if (!p.done && wanted.contains(p.id) && !open.contains(p.id))
            open.insert(p.id, &p);
    }
    QList<PromiseItem> found;
    for (const QString &id : ids) {
        if (const PromiseItem *p = open.value(id))
            found << *p;
    }
    return found;
}

quint64 MemoryStore::mainThreadWalks()
{
    return walksOnMainThread;
}

QList<PromiseItem> MemoryStore::promises(const QString &involvingSlug) const
{
    return promisesInvolving(promises_, involvingSlug);
}

QList<PromiseItem> MemoryStore::promisesInvolving(const PromiseList &all, const QString &involvingSlug)
{
    // A person's link always spells "people/<slug>": lines without that text
    // are skipped before their links are read.
    noteWalk();
    const QString needle = QStringLiteral("people/") + involvingSlug;
    QList<PromiseItem> result;
    for (const auto &p : all) {
        if (!p.owner.contains(needle) && !p.recipient.contains(needle))
            continue;
        if (p.involvesSlugs().contains(involvingSlug))
            result.append(p);
    }
    return result;
}
