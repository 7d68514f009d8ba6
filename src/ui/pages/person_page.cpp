/*
 * Shows one person as a single list of rows: about lines, open loops, the notes filter and the
 * captures grouped by day. A new slug or a change in the library leads to invalidate(), which
 * reads the person at once and has the loops and captures gathered in the background. Each
 * `changed` signal then runs updateRows(), which takes a Shown snapshot and gives it to rowsOf().
 * The static functions that take a Shown read that copy, not the model, so they can run on a
 * worker; the member getters read the model and the shared stores.
 */
#include "ui/pages/person_page.h"

#include "library/context_library.h"
#include "library/memory_clock.h"
#include "library/text_utils.h"
#include "memory/memory_store.h"
#include "ui/pages/kit_rows.h"
#include "ui/pages/memory_pages.h"
#include "ui/pages/page_rows.h"

#include <QLocale>

#include <algorithm>

namespace {
const QString separator = QStringLiteral(" · ");
}

PersonPageModel::PersonPageModel(QObject *parent)
    : QObject(parent)
{
    // Giving a member a parent causes no double deletion: it is destroyed before the QObject base
    // deletes its children, and its own destructor takes it off the parent's list.
    rows_.setParent(this);
    // The rows are rebuilt only through this signal, so code that alters what rowsOf() reads has
    // to emit it.
    connect(this, &PersonPageModel::changed, this, &PersonPageModel::updateRows);
    MemoryPages::follow(this, [this] { invalidate(); });
}

void PersonPageModel::updateRows()
{
    // The snapshot is taken here, in the capture, before the work is handed over. The lambda holds
    // no `this`, so the model may change or go away while the rows are made.
    rows_.refresh([shown = shown()] { return rowsOf(shown); });
}

PersonPageModel::Shown PersonPageModel::shown() const
{
    return Shown{lists_.shown(name()), person_, withNotes_};
}

QList<PageRows::Row> PersonPageModel::rowsOf(const Shown &shown)
{
    QList<PageRows::Row> rows;
    PageRows::about(rows, about(shown));
    rows << PageRows::section(QStringLiteral("Open loops"));
    // While the lists are not in, there are neither loops nor an empty text, and the heading
    // stands alone.
    if (const QVariantList loops = shown.loopRows(true); !loops.isEmpty())
        PageRows::items(rows, QStringLiteral("loop"), loops);
    else if (const QString none = loopsEmpty(shown); !none.isEmpty())
        rows << PageRows::text(QStringLiteral("empty"), QStringLiteral("loops empty"), none);
    // Added even when no meeting follows, because a filter that hides every capture must remain
    // within reach to be turned off.
    rows << PageRows::Row{QStringLiteral("filter"), {{QStringLiteral("kind"), QStringLiteral("filter")}}};
    const QList<CaptureRecord> records = shownRecords(shown);  // the notes looked at once
    if (const QString none = meetingsEmpty(shown, records); !none.isEmpty()) {
        rows << PageRows::text(QStringLiteral("empty"), QStringLiteral("meetings empty"), none);
        rows.last().values.insert(QStringLiteral("top"), 10);  // below the filter
    }
    // Built once before the loop and passed to subtitle() for each capture.
    const QHash<QString, QString> noted = timelineTexts(shown);
    for (const auto &group : PeopleKit::byDay(records, shown.now)) {
        rows << PageRows::section(group.label);
        for (const CaptureRecord &record : group.records)
            rows << PageRows::Row{record.id(),
                                  {{QStringLiteral("kind"), QStringLiteral("capture")},
                                   {QStringLiteral("capture"),
                                    PeopleKit::captureRow(record, subtitle(shown, noted, record), PeopleKit::DateStyle::timeToday,
                                                          shown.now, shown.notesEngine)}}};
    }
    return rows;
}

void PersonPageModel::invalidate()
{
    MemoryStore &store = MemoryStore::shared();
    // The person is read right away, so the first `changed` already shows the current name and
    // about lines while the lists are still being gathered.
    person_ = store.entity(MemoryEntity::Kind::person, slug_);
    // The work gets copies of all it needs and does not touch the model. The default entity is
    // never used for gathering: without a person, refresh() takes empty lists at once and does not
    // run the work.
    lists_.refresh(
        this, person_.has_value(),
        [person = person_.value_or(MemoryEntity()), captures = ContextLibrary::shared().captures(),
         promises = store.promises(), slug = slug_, now = MemoryClock::now()] {
            PageListsData lists;
            lists.records = MemoryStore::capturesWith(person, captures);
            // sortedLoops() also fills lists.dues, which loopRows() later reads for the same
            // promises.
            lists.loops = sortedLoops(promises, slug, now, lists.dues);
            return lists;
        },
        [this] { emit changed(); });
}

void PersonPageModel::setSlug(const QString &slug)
{
    if (slug == slug_)
        return;
    slug_ = slug;
    // Has to come before invalidate(), which emits `changed` at once; otherwise the last person's
    // loops and captures would appear under the new name.
    lists_.forget();
    invalidate();
}

void PersonPageModel::setWithNotes(bool on)
{
    if (on == withNotes_)
        return;
    withNotes_ = on;
    emit changed();  // the shown captures are filtered as they are read
}

std::optional<MemoryEntity> PersonPageModel::entity() const
{
    return person_;
}

QString PersonPageModel::name() const
{
    const auto person = entity();
    return person ? person->name : QString();
}

QString PersonPageModel::filePath() const
{
    const auto person = entity();
    return person ? person->url : QString();
}

QString PersonPageModel::firstName() const
{
    return PeopleKit::firstWord(name());
}

QString PersonPageModel::email() const
{
    const auto person = entity();
    return person && !person->emails.isEmpty() ? person->emails.first() : QString();
}

QString PersonPageModel::companyName() const
{
    const auto company = MemoryStore::shared().companyForPerson(slug_);
    return company ? company->name : QString();
}

QString PersonPageModel::companyDomain() const
{
    const auto company = MemoryStore::shared().companyForPerson(slug_);
    return company ? company->domain : QString();
}

QString PersonPageModel::roleText() const
{
    const auto person = entity();
    if (!person)
        return {};
    // With a company the role is a continuation, " · " and the role, meant to follow the company's
    // name. Without one the person's subtitle stands by itself.
    if (MemoryStore::shared().companyForPerson(slug_))
        return person->role.isEmpty() ? QString() : separator + person->role;
    return person->subtitle;
}

std::optional<PrepEvent> PersonPageModel::nextMeeting(const MemoryEntity &person, const QList<PrepEvent> &upcoming,
                                                      const QDateTime &now)
{
    const QString name = person.name.toLower();
    for (const PrepEvent &event : upcoming) {
        // A meeting that starts exactly now counts as begun and is passed over. The first match is
        // returned, so it is the nearest one only if `upcoming` is sorted by start.
        if (event.start <= now)
            continue;
        for (const auto &attendee : event.attendees) {
            // Either the address or the full name is enough. Only the attendee's address is
            // lower-cased here, so the person's own addresses must already be in lower case to
            // match.
            if (person.emails.contains(attendee.email.toLower()) || attendee.name.toLower() == name)
                return event;
        }
    }
    return std::nullopt;
}

QString PersonPageModel::meetingsLine(const MemoryEntity &person, const QList<CaptureRecord> &records,
                                      const std::optional<PrepEvent> &next, const QDateTime &now)
{
    const QLocale locale;
    QStringList parts;
    // Three captures, the newest of March 5, and a meeting today at half past two give "3 meetings
    // · last Mar 5 · next today 2:30 PM" in US English.
    parts << (records.size() == 1 ? QStringLiteral("1 meeting") : QString::number(records.size()) + QStringLiteral(" meetings"));
    if (records.isEmpty()) {
        if (!person.lastSeen.isEmpty())
            parts << QStringLiteral("last seen ") + dayText(person.lastSeen);
    } else {
        // The first record is taken as the latest, so the records must come newest first.
        parts << QStringLiteral("last ")
                     + locale.toString(records.first().meta.startedAt.toLocalTime().date(), QStringLiteral("MMM d"));
    }
    if (next) {
        const QDateTime start = next->start.toLocalTime();
        const QString day = start.date() == now.toLocalTime().date() ? QStringLiteral("today")
                                                                     : locale.toString(start.date(), QStringLiteral("ddd"));
        parts << QStringLiteral("next ") + day + QLatin1Char(' ') + locale.toString(start.time(), QLocale::ShortFormat);
    }
    return parts.join(separator);
}

QString PersonPageModel::dayText(const QString &day)
{
    const QDate date = TextUtils::parseDay(day);
    // A text that is not a day is shown as it stands rather than dropped.
    return date.isValid() ? QLocale().toString(date, QStringLiteral("MMM d")) : day;
}

QString PersonPageModel::meetingsLine() const
{
    const auto person = entity();
    if (!person)
        return {};
    const QDateTime now = MemoryClock::now();
    // records() ignores the notes filter, so the count and the last date stay the same when the
    // filter is switched.
    return meetingsLine(*person, records(), nextMeeting(*person, MemoryPages::shared().upcomingEvents(), now), now);
}

QString PersonPageModel::scope() const
{
    return AskScope::person(slug_).token();
}

QVariantList PersonPageModel::chips() const
{
    return PeopleKit::engineChips(PeopleKit::engines(AskScope::person(slug_), 3));
}

QStringList PersonPageModel::about() const
{
    return about(shown());
}

QStringList PersonPageModel::about(const Shown &shown)
{
    QStringList lines;
    if (const auto &person = shown.person) {
        for (const QString &line : person->about)
            lines << WikiLink::plain(line);
    }
    return lines;
}

QList<PromiseItem> PersonPageModel::openLoops() const
{
    return lists_.get().loops;
}

QList<PromiseItem> PersonPageModel::sortedLoops(const PromiseList &all, const QString &slug,
                                                const QDateTime &now, MemoryStore::DueMemo &memo)
{
    // The user's own first, each side ranked by urgency and due moment.
    const QList<PromiseItem> involving = MemoryStore::promisesInvolving(all, slug);
    // Each ranked entry refers to its promise by index into `involving`, so that list must not
    // change before the loop below has copied the promises.
    QList<MemoryStore::DueEntry> ranked = MemoryStore::rankDue(involving, now.toLocalTime().date(), memo, {});
    // A stable partition keeps the ranking within each side: theirs A, mine B, theirs C, mine D
    // becomes B, D, A, C. A plain partition could shuffle them.
    std::stable_partition(ranked.begin(), ranked.end(),
                          [&involving](const MemoryStore::DueEntry &entry) { return involving.at(entry.index).isMine(); });
    QList<PromiseItem> sorted;
    sorted.reserve(ranked.size());
    for (const MemoryStore::DueEntry &entry : ranked)
        sorted << involving.at(entry.index);
    return sorted;
}

QString PersonPageModel::loopsEmpty() const
{
    return loopsEmpty(shown());
}

QString PersonPageModel::loopsEmpty(const Shown &shown)
{
    // Until the lists are in, an empty list proves nothing, so no claim is made.
    if (!shown.loaded)
        return {};
    return QStringLiteral("Nothing open either way with ") + PeopleKit::firstWord(shown.name) + QLatin1Char('.');
}

QList<CaptureRecord> PersonPageModel::records() const
{
    return lists_.get().records;
}

QList<CaptureRecord> PersonPageModel::shownRecords(const Shown &shown)
{
    // The person's own captures only: their notes are looked at afresh.
    const QList<CaptureRecord> &all = shown.lists.records;
    // Without the filter no file is touched; with it each record costs a look at the disk, which
    // is why rowsOf() keeps the result and reuses it.
    if (!shown.withNotes)
        return all;
    QList<CaptureRecord> withNotes;
    for (const CaptureRecord &record : all) {
        if (PeopleKit::hasNotes(record, shown.notesEngine))
            withNotes << record;
    }
    return withNotes;
}

QHash<QString, QString> PersonPageModel::timelineTexts(const Shown &shown)
{
    // Read once for the page: a walk of the timeline for each capture row
    // grew with the person's meetings times their timeline.
    QHash<QString, QString> texts;
    if (!shown.person)
        return texts;
    for (const TimelineEntry::CaptureLink &link : TimelineEntry::firstPerCapture(shown.person->timeline))
        texts.insert(link.captureID, link.entry->text);  // empty or not
    return texts;
}

QString PersonPageModel::subtitle(const Shown &shown, const QHash<QString, QString> &noted, const CaptureRecord &record)
{
    QStringList parts;
    if (const auto length = PeopleKit::minutes(record))
        parts << *length;
    const std::optional<MemoryEntity> &person = shown.person;
    if (!person)
        return parts.join(separator);
    // A capture missing from the timeline and one with an empty text both give an empty string
    // here, and both go on to the attendees. A noted text replaces them: "45 min · Agreed on
    // pricing".
    if (const QString text = noted.value(record.id()); !text.isEmpty()) {
        parts << text;
        return parts.join(separator);
    }
    QStringList others;
    const QString self = person->name.toLower();
    for (const QString &attendee : record.meta.attendees.value_or(QStringList())) {
        // The person is left out by full name, whatever the case. On Ana Lee's page a capture with
        // "ana lee" and "Ben" reads "45 min · with Ben", and one with nobody else shows its length
        // alone.
        if (attendee.toLower() != self)
            others << attendee;
    }
    if (!others.isEmpty())
        parts << QStringLiteral("with ") + others.join(QStringLiteral(", "));
    return parts.join(separator);
}

QString PersonPageModel::meetingsEmpty(const Shown &shown, const QList<CaptureRecord> &records)
{
    // `records` is the list after the filter, so the text also appears when captures exist but
    // none of them has notes.
    if (!shown.loaded || !records.isEmpty())
        return {};
    const QString first = PeopleKit::firstWord(shown.name);
    // The wording follows the filter, so an empty filtered list is not mistaken for a person
    // without meetings.
    return shown.withNotes ? QStringLiteral("No notes with ") + first + QStringLiteral(" yet.")
                           : QStringLiteral("Meetings with ") + first + QStringLiteral(" show up here.");
}
