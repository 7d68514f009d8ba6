/*
 * Turns captures, promises and engines into the texts and QVariantMaps that the memory pages draw.
 * Moments are converted to local time before their date is taken, so day boundaries follow the
 * user's clock. The overloads that take an engine id do the work, and the shorter ones first look
 * that id up in the shared ContextLibrary. engines() reads the shared library too, while
 * captureRow() with an id needs only its arguments, the default locale and the files in the
 * capture's folder.
 */
#include "ui/pages/kit_rows.h"

#include "library/context_library.h"
#include "library/text_utils.h"

#include <QFileInfo>
#include <QLocale>

namespace PeopleKit {

namespace {
QString monthDay(const QDate &day)
{
    return QLocale().toString(day, QStringLiteral("MMM d"));
}
} // namespace

std::optional<QString> minutes(const CaptureRecord &record)
{
    const auto &meta = record.meta;
    if (!meta.endedAt || *meta.endedAt <= meta.startedAt)
        return std::nullopt;
    // The division drops the remainder: 150 seconds give 2, and 40 seconds give 0, which the next
    // line raises to 1.
    const qint64 whole = meta.startedAt.secsTo(*meta.endedAt) / 60;
    return QString::number(std::max<qint64>(1, whole)) + QStringLiteral(" min");
}

QString shortDay(const QDateTime &date, bool today, const QDateTime &now)
{
    const QDate day = date.toLocalTime().date();
    // Both moments are compared as local dates, so a capture made late yesterday evening is not
    // "today" even when it is only an hour old.
    if (today && day == now.toLocalTime().date())
        return QStringLiteral("today");
    return monthDay(day);
}

QString dayLabel(const QDateTime &date, const QDateTime &now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Days 0 and 1 have returned above, so a capture 2 to 6 days old is "This week" and one 7 days
    // old gets its month. On March 10, March 4 is "This week" and March 3 is "March".
    if (day.daysTo(today) > 6) {
        const QLocale locale;
        // The standalone form is asked for because some languages inflect a month's name when it
        // stands next to a day number.
        const QString month = locale.standaloneMonthName(day.month(), QLocale::LongFormat);
        return day.year() == today.year() ? month : month + QLatin1Char(' ') + QString::number(day.year());
    }
    return QStringLiteral("This week");
}

QList<DayGroup> byDay(const QList<CaptureRecord> &records, const QDateTime &now)
{
    QList<DayGroup> groups;
    for (const CaptureRecord &record : records) {
        const QString label = dayLabel(record.meta.startedAt, now);
        // Only the last group is compared, which is enough while the records come sorted by time.
        // In an unsorted list the same label would head several groups.
        if (!groups.isEmpty() && groups.last().label == label)
            groups.last().records << record;
        else
            groups << DayGroup{label, {record}};
    }
    return groups;
}

QList<Engine> engines(const AskScope &scope, int limit)
{
    QList<Engine> list = scope.chipEngines();
    // The fallback applies only when the scope suggests no engine at all; the two sources are
    // never mixed.
    if (list.isEmpty()) {
        QList<EngineScope> scopes;
        switch (scope.kind) {
        case AskScope::Kind::capture: scopes = {EngineScope::meeting}; break;
        case AskScope::Kind::person: scopes = {EngineScope::person, EngineScope::library}; break;
        case AskScope::Kind::company: scopes = {EngineScope::company, EngineScope::library}; break;
        case AskScope::Kind::project:
        case AskScope::Kind::library: scopes = {EngineScope::library}; break;
        }
        // The order of `scopes` decides who survives the cut below: a person's or company's own
        // engines come before the general library ones.
        for (EngineScope s : scopes)
            list << ContextLibrary::shared().engines(s);
    }
    // The limit is clamped because mid() takes a length of -1 as "everything from here on", so a
    // negative limit would return the whole list.
    return list.mid(0, std::max(0, limit));
}

QString notesEngineID()
{
    // Without an enhance engine the fixed id "notes" still gives notesReady() a file name to look
    // for.
    const auto engine = ContextLibrary::shared().enhanceEngine();
    return engine ? engine->id : QStringLiteral("notes");
}

bool notesReady(const CaptureRecord &record, const QString &engineID)
{
    // Existence is enough here, so an empty hand-off file counts as ready, unlike an empty
    // notes.md in hasNotes().
    return QFileInfo::exists(record.folder + QStringLiteral("/handoffs/") + engineID + QStringLiteral(".md"));
}

bool notesReady(const CaptureRecord &record)
{
    return notesReady(record, notesEngineID());
}

bool hasNotes(const CaptureRecord &record)
{
    return hasNotes(record, notesEngineID());
}

bool hasNotes(const CaptureRecord &record, const QString &engineID)
{
    if (notesReady(record, engineID))
        return true;
    const QFileInfo notes(record.folder + QStringLiteral("/notes.md"));
    // A folder of that name or a file of zero bytes does not count as notes.
    return notes.isFile() && notes.size() > 0;
}

QString kindSymbol(CaptureKind kind)
{
    switch (kind) {
    case CaptureKind::thought: return QStringLiteral("mic");
    case CaptureKind::screenshot: return QStringLiteral("text.viewfinder");
    case CaptureKind::session: return QStringLiteral("terminal");
    // Meetings would land here as well, but captureRow() leaves their symbol empty and does not
    // ask.
    default: return QStringLiteral("doc.text");
    }
}

QVariantMap captureRow(const CaptureRecord &record, const QString &subtitle, DateStyle style, const QDateTime &now)
{
    return captureRow(record, subtitle, style, now, notesEngineID());
}

QVariantMap captureRow(const CaptureRecord &record, const QString &subtitle, DateStyle style, const QDateTime &now,
                       const QString &notesEngine)
{
    const auto &meta = record.meta;
    const bool meeting = meta.kind == CaptureKind::meeting;
    // A capture without an attendee list is treated like one whose list is empty.
    const QStringList attendees = meta.attendees.value_or(QStringList());
    QString date;
    const QDateTime started = meta.startedAt.toLocalTime();
    if (started.date() == now.toLocalTime().date())
        date = style == DateStyle::dayWord ? QStringLiteral("Today")
                                           : TextUtils::shortTime(started.time(), QLocale());
    else
        date = monthDay(started.date());
    // The avatar and the symbol exclude each other: a meeting has the first attendee's name, or
    // its title when there is none, and other kinds have a symbol. The hand-off file is looked for
    // only for meetings, since && stops before the file check for the rest.
    return {
        {QStringLiteral("id"), record.id()},
        {QStringLiteral("title"), meta.title},
        {QStringLiteral("subtitle"), subtitle},
        {QStringLiteral("meeting"), meeting},
        {QStringLiteral("avatar"), meeting ? (attendees.isEmpty() ? meta.title : attendees.first()) : QString()},
        {QStringLiteral("symbol"), meeting ? QString() : kindSymbol(meta.kind)},
        {QStringLiteral("notesReady"), meeting && notesReady(record, notesEngine)},
        {QStringLiteral("date"), date},
    };
}

QString firstWord(const QString &name)
{
    // Skipping empty parts makes leading and doubled spaces harmless: "  Ana  Lee" gives "Ana". A
    // name made of spaces alone has no parts and comes back unchanged.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? name : words.first();
}

QString lowerFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The first character as a whole code point (a surrogate pair stays together).
    const int width = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    // Only the first character changes, so "Send PDF" becomes "send PDF".
    return text.left(width).toLower() + text.mid(width);
}

QVariantMap loopRow(const PromiseItem &promise, const MemoryStore::DueInfo &due, bool personPage, const QDateTime &now)
{
    QString title = promise.text;
    // On a person's page the title itself says who owes: "Send the deck" becomes "You owe: send
    // the deck" or, for a promise by Ana Lee, "Ana owes: send the deck". Elsewhere the text stays
    // as it is and the subtitle names the other side.
    if (personPage) {
        QString prefix;
        if (promise.isMine()) {
            prefix = QStringLiteral("You owe: ");
        } else {
            QString who = firstWord(promise.otherName());
            if (who.isEmpty())
                who = QStringLiteral("They");
            prefix = who + QStringLiteral(" owes: ");
        }
        title = prefix + lowerFirst(promise.text);
    }

    QStringList parts;
    const QString other = promise.otherName();
    if (!personPage) {
        if (!other.isEmpty())
            parts << (promise.isMine() ? QStringLiteral("to ") : QStringLiteral("from ")) + other;
        if (promise.source)
            parts << promise.source->title;
    } else if (promise.source) {
        parts << QStringLiteral("from ") + promise.source->title;
    }
    const QDate made = TextUtils::parseDay(promise.date);
    // A date that cannot be parsed adds nothing to the subtitle. The day is turned into its local
    // start because shortDay() takes a moment, and its local date is the same day again.
    if (made.isValid())
        parts << shortDay(made.startOfDay(), true, now);

    QString tag;
    QString tone;
    const QString dueText = promise.dueText(due.at);
    // A due phrase wins over "Snoozed", so a snoozed promise shows that word only when it has no
    // due phrase or is done.
    if (!promise.done && !dueText.isEmpty()) {
        tag = dueText;
        const auto urgency = due.urgencyOn(now.toLocalTime().date());
        // The comparison goes by the order of the enumerators: `soon` and those declared before it
        // give "warn". Reordering Urgency would change the tones.
        tone = urgency <= PromiseItem::Urgency::soon ? QStringLiteral("warn") : QStringLiteral("plain");
    } else if (promise.isSnoozed()) {
        tag = QStringLiteral("Snoozed");
        tone = QStringLiteral("plain");
    }
    return {
        {QStringLiteral("id"), promise.id},
        {QStringLiteral("done"), promise.done},
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
        {QStringLiteral("tag"), tag},
        {QStringLiteral("tone"), tone},
        {QStringLiteral("help"), promise.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done")},
    };
}

QVariantList engineChips(const QList<Engine> &engines)
{
    QVariantList chips;
    for (const Engine &engine : engines)
        chips << QVariantMap{{QStringLiteral("id"), engine.id},
                             {QStringLiteral("name"), engine.name},
                             {QStringLiteral("description"), engine.description}};
    return chips;
}

} // namespace PeopleKit
