#include "platform/vdir_calendar.h"

#include "agents/action_error.h"
#include "library/app_log.h"
#include "library/calendar_source.h"
#include "library/settings.h"
#include "library/shown_text.h"
#include "library/text_utils.h"
#include "platform/ical_text.h"
#include "platform/vdir_reminders.h"

#include <QByteArrayMatcher>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>

#include <libical/ical.h>
#include <sys/stat.h>

namespace {

// At most this many occurrences of one repeat are looked at per window: a
// week of a repeat every minute is half of it.
constexpr int kMaxOccurrences = 20000;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Whether an attendee's address (trimmed, lower-case) is one of the user's own.
bool isOwn(const QString &address, const QStringList &ownAddresses)
{
    return !address.isEmpty() && ownAddresses.contains(address);
}

// Whether an occurrence (ms since the epoch) belongs to the window [fromMs,
// toMs): one with a length overlaps it, an instant starts inside it.
bool inWindow(qint64 startMs, qint64 endMs, qint64 fromMs, qint64 toMs)
{
    return endMs > startMs ? startMs < toMs && endMs > fromMs : startMs >= fromMs && startMs < toMs;
}

// The zone named by a property's TZID: the file's own VTIMEZONE first, then
// the system's zone database.
struct Zone
{
    icaltimezone *ical = nullptr;
    QTimeZone qt;
};

Zone zoneOf(icalproperty *prop, icalcomponent *calendar)
{
    Zone zone;
    icalparameter *param = prop ? icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER) : nullptr;
    if (!param)
        return zone;
    const char *tzid = icalparameter_get_tzid(param);
    if (!tzid || !*tzid)
        return zone;
    if (calendar && icalcomponent_isa(calendar) == ICAL_VCALENDAR_COMPONENT)
        zone.ical = icalcomponent_get_timezone(calendar, tzid);
    if (!zone.ical) {
        const QTimeZone qt{QByteArray(tzid)};
        if (qt.isValid())
            zone.qt = qt;
        else
            zone.ical = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    }
    return zone;
}

QDateTime toDateTime(icaltimetype t, const Zone &zone)
{
    if (icaltime_is_null_time(t))
        return {};
    if (t.is_date)
        return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    if (icaltime_is_utc(t))
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet(t), Qt::UTC);
    const QDate day(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second);
    if (zone.qt.isValid())
        return QDateTime(day, time, zone.qt);
    if (zone.ical) {
        t.zone = nullptr;
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, zone.ical), Qt::UTC);
    }
    return QDateTime(day, time);  // floating: the user's own time
}

QDateTime propertyTime(icalcomponent *event, icalproperty_kind kind, icalcomponent *calendar, bool *isDate = nullptr)
{
    icalproperty *prop = icalcomponent_get_first_property(event, kind);
    if (!prop)
        return {};
    const icaltimetype t = icalvalue_get_datetime(icalproperty_get_value(prop));
    if (isDate)
        *isDate = t.is_date;
    return toDateTime(t, zoneOf(prop, calendar));
}

CalendarParticipant::Status statusOf(icalparameter_partstat partstat)
{
    switch (partstat) {
    case ICAL_PARTSTAT_NEEDSACTION: return CalendarParticipant::Status::needsAction;
    case ICAL_PARTSTAT_ACCEPTED: return CalendarParticipant::Status::accepted;
    case ICAL_PARTSTAT_DECLINED: return CalendarParticipant::Status::declined;
    case ICAL_PARTSTAT_TENTATIVE: return CalendarParticipant::Status::tentative;
    case ICAL_PARTSTAT_DELEGATED: return CalendarParticipant::Status::delegated;
    default: return CalendarParticipant::Status::unknown;
    }
}

CalendarParticipant::Type typeOf(icalparameter_cutype cutype)
{
    switch (cutype) {
    case ICAL_CUTYPE_INDIVIDUAL: return CalendarParticipant::Type::person;
    case ICAL_CUTYPE_GROUP: return CalendarParticipant::Type::group;
    case ICAL_CUTYPE_ROOM: return CalendarParticipant::Type::room;
    case ICAL_CUTYPE_RESOURCE: return CalendarParticipant::Type::resource;
    default: return CalendarParticipant::Type::unknown;
    }
}

// Everything of an event except its times.
CalendarOccurrence describe(icalcomponent *event, const QStringList &ownAddresses)
{
    CalendarOccurrence out;
    out.id = text(icalcomponent_get_uid(event));
    // Shown fields are held cut to what a view lays out; the app never
    // rewrites another program's event.
    if (icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY))
        out.title = ShownText::cut(text(icalcomponent_get_summary(event)), ShownText::kName);
    if (icalcomponent_get_first_property(event, ICAL_LOCATION_PROPERTY))
        out.location = ShownText::cut(text(icalcomponent_get_location(event)), ShownText::kName);
    if (icalcomponent_get_first_property(event, ICAL_DESCRIPTION_PROPERTY))
        out.notes = ShownText::cut(text(icalcomponent_get_description(event)), ShownText::kDescription);
    if (icalproperty *status = icalcomponent_get_first_property(event, ICAL_STATUS_PROPERTY)) {
        switch (icalproperty_get_status(status)) {
        case ICAL_STATUS_TENTATIVE: out.status = CalendarOccurrence::Status::tentative; break;
        case ICAL_STATUS_CONFIRMED: out.status = CalendarOccurrence::Status::confirmed; break;
        case ICAL_STATUS_CANCELLED: out.status = CalendarOccurrence::Status::cancelled; break;
        default: break;
        }
    }
    if (icalproperty *transp = icalcomponent_get_first_property(event, ICAL_TRANSP_PROPERTY))
        out.free = icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT;
    if (icalproperty *url = icalcomponent_get_first_property(event, ICAL_URL_PROPERTY)) {
        const QUrl parsed(text(icalproperty_get_url(url)).trimmed());
        if (parsed.isValid() && !parsed.isEmpty())
            out.url = parsed;
    }
    for (icalproperty *p = icalcomponent_get_first_property(event, ICAL_ATTENDEE_PROPERTY); p;
         p = icalcomponent_get_next_property(event, ICAL_ATTENDEE_PROPERTY)) {
        CalendarParticipant attendee;
        attendee.url = text(icalproperty_get_attendee(p));
        if (icalparameter *cn = icalproperty_get_first_parameter(p, ICAL_CN_PARAMETER))
            attendee.name = ShownText::cut(text(icalparameter_get_cn(cn)), ShownText::kName);
        if (icalparameter *ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
            attendee.status = statusOf(icalparameter_get_partstat(ps));
        if (icalparameter *cu = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER))
            attendee.type = typeOf(icalparameter_get_cutype(cu));
        attendee.isCurrentUser = isOwn(attendee.email().trimmed().toLower(), ownAddresses);
        out.attendees << attendee;
    }
    return out;
}

QString lastError(icalcomponent *root)
{
    QString message;
    std::function<void(icalcomponent *)> walk = [&](icalcomponent *c) {
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p && message.isEmpty();
             p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY))
            message = text(icalproperty_get_xlicerror(p));
        for (icalcomponent *k = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); k && message.isEmpty();
             k = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            walk(k);
    };
    walk(root);
    return message;
}

QStringList ownAddressesFromSettings()
{
    QStringList list;
    for (const QString &part : Settings::shared().string(QStringLiteral("ownEmail")).split(QLatin1Char(','))) {
        const QString address = CalendarParticipant{QString(), part}.email().trimmed().toLower();
        if (!address.isEmpty())
            list << address;
    }
    return list;
}

struct Occurrence
{
    QDateTime start;
    QDateTime end;
};

// The times of an event: its start, its end (from DTEND, else DURATION, else
// a day for dates and nothing for times) and whether it is a day event.
bool timesOf(icalcomponent *event, icalcomponent *calendar, Occurrence *occ, bool *allDay)
{
    bool isDate = false;
    occ->start = propertyTime(event, ICAL_DTSTART_PROPERTY, calendar, &isDate);
    if (!occ->start.isValid())
        return false;
    *allDay = isDate;
    occ->end = propertyTime(event, ICAL_DTEND_PROPERTY, calendar);
    if (!occ->end.isValid()) {
        if (icalcomponent_get_first_property(event, ICAL_DURATION_PROPERTY)) {
            const icaldurationtype d = icalcomponent_get_duration(event);
            occ->end = occ->start.addSecs(icaldurationtype_as_int(d));
        } else {
            occ->end = isDate ? occ->start.addDays(1) : occ->start;
        }
    }
    if (occ->end < occ->start)
        occ->end = occ->start;
    return true;
}

// Converting times through libical zones extends the zones' tables of
// changes in place, and the zones of the system's database are shared by all
// files: every conversion that may do that holds this lock.
QMutex &zoneLock()
{
    static QMutex lock;
    return lock;
}

// A repeating event that never reaches its COUNT within this many occurrences
// is taken as one without an end: counting further would cost more than any
// calendar is worth.
constexpr int kMaxCounted = 50000;

// Before the window, a repeat is picked up this much ahead of what its length
// asks, for changes of summer time between the zones.
constexpr qint64 kJumpMarginSeconds = 3 * 3600;

// One event of a file as parsed: what all its occurrences share, and how it
// repeats. The pointers lead into the file's parsed tree, which the file keeps.
struct EventRule
{
    CalendarOccurrence description;
    QStringList addresses;  // of description.attendees, trimmed and lower-case
    Occurrence base;
    bool allDay = false;
    icalproperty *rrule = nullptr;  // nullptr: the event happens once
    icaltimetype dtstart{};
    Zone zone;
    QSet<qint64> skipped;            // starts (ms since the epoch) left out or moved
    std::optional<icaltimetype> last;  // a counted repeat: its last start, when counted to the end
};

struct ParsedFile
{
    std::shared_ptr<icalcomponent> root;  // kept only while an event repeats
    QList<EventRule> events;
    QString error;  // set: the file is skipped as a whole
};

std::shared_ptr<const ParsedFile> failed(const QString &message)
{
    auto file = std::make_shared<ParsedFile>();
    file->error = message;
    return file;
}

// The last start of a counted repeat, when its count runs out within
// kMaxCounted occurrences.
std::optional<icaltimetype> lastOfCount(const icalrecurrencetype &rule, icaltimetype dtstart)
{
    icalrecur_iterator *it = icalrecur_iterator_new(rule, dtstart);
    if (!it)
        return std::nullopt;
    std::optional<icaltimetype> last;
    for (int n = 0; n <= kMaxCounted; ++n) {
        const icaltimetype next = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(next)) {
            icalrecur_iterator_free(it);
            return last ? last : std::optional<icaltimetype>(dtstart);
        }
        last = next;
    }
    icalrecur_iterator_free(it);
    return std::nullopt;
}

// A zone's changes repeat once a year in every zone there is. libical
// works out a zone by walking each of its repeats from its first onset, one
// step after another: a repeat every minute (or every minute of a day each
// year) since 1970 held a calendar read for minutes. Such a repeat is left
// out, and its observance counts from its onset.
void dropUnrealZoneRepeats(icalcomponent *calendar)
{
    const auto onlyYearly = [](const icalrecurrencetype &rule) {
        const auto unused = [](const short *list) { return list[0] == ICAL_RECURRENCE_ARRAY_MAX; };
        return rule.freq == ICAL_YEARLY_RECURRENCE && unused(rule.by_second) && unused(rule.by_minute)
               && unused(rule.by_hour) && unused(rule.by_year_day) && unused(rule.by_week_no);
    };
    for (icalcomponent *zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT)) {
        for (icalcomponent *part = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); part;
             part = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
            QList<icalproperty *> dropped;
            for (icalproperty *rule = icalcomponent_get_first_property(part, ICAL_RRULE_PROPERTY); rule;
                 rule = icalcomponent_get_next_property(part, ICAL_RRULE_PROPERTY)) {
                if (!onlyYearly(icalproperty_get_rrule(rule)))
                    dropped << rule;
            }
            for (icalproperty *rule : dropped) {
                icalcomponent_remove_property(part, rule);
                icalproperty_free(rule);
            }
        }
    }
}

std::shared_ptr<const ParsedFile> parseCalendar(const QByteArray &ics)
{
    if (!ics.contains("BEGIN:VCALENDAR") || !ics.contains("END:VCALENDAR"))
        return failed(QStringLiteral("not a complete iCalendar file"));
    icalcomponent *parsedRoot = icalparser_parse_string(ics.constData());
    if (!parsedRoot)
        return failed(QStringLiteral("not an iCalendar file"));
    auto file = std::make_shared<ParsedFile>();
    file->root.reset(parsedRoot, icalcomponent_free);
    icalcomponent *root = parsedRoot;
    if (icalcomponent_count_errors(root) > 0)
        return failed(lastError(root));
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        return failed(QStringLiteral("not an iCalendar file"));
    dropUnrealZoneRepeats(root);

    QList<icalcomponent *> components;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT))
        components << c;

    // Moved or changed occurrences of a repeating event, by its UID and the
    // original start they replace.
    QHash<QString, QList<qint64>> replaced;
    for (icalcomponent *c : components) {
        QMutexLocker zones(&zoneLock());
        const QDateTime rid = propertyTime(c, ICAL_RECURRENCEID_PROPERTY, root);
        if (rid.isValid())
            replaced[text(icalcomponent_get_uid(c))] << rid.toMSecsSinceEpoch();
    }

    for (icalcomponent *c : components) {
        EventRule event;
        {
            QMutexLocker zones(&zoneLock());
            if (!timesOf(c, root, &event.base, &event.allDay))
                return failed(QStringLiteral("event without a start"));
        }
        event.description = describe(c, {});
        for (const CalendarParticipant &attendee : std::as_const(event.description.attendees))
            event.addresses << attendee.email().trimmed().toLower();

        icalproperty *rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
        const bool isOverride = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (rrule && !isOverride) {
            icalproperty *dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
            event.rrule = rrule;
            event.dtstart = icalvalue_get_datetime(icalproperty_get_value(dtstart));
            {
                QMutexLocker zones(&zoneLock());
                event.zone = zoneOf(dtstart, root);
            }
            const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
            icalrecur_iterator *probe = icalrecur_iterator_new(rule, event.dtstart);
            if (!probe)
                return failed(QStringLiteral("repeat rule not understood"));
            icalrecur_iterator_free(probe);
            if (rule.count > 0)
                event.last = lastOfCount(rule, event.dtstart);
            for (qint64 start : replaced.value(event.description.id))
                event.skipped.insert(start);
            QMutexLocker zones(&zoneLock());
            for (icalproperty *ex = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); ex;
                 ex = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
                const QDateTime when = toDateTime(icalproperty_get_exdate(ex), zoneOf(ex, root));
                if (when.isValid())
                    event.skipped.insert(when.toMSecsSinceEpoch());
            }
        }
        file->events << event;
    }
    // Only a repeat goes back to the parsed tree (for its rule and its zone):
    // a file without one has all it needs in its events, and a calendar of
    // thousands of single meetings does not keep thousands of trees.
    if (std::none_of(file->events.cbegin(), file->events.cend(), [](const EventRule &e) { return e.rrule; }))
        file->root.reset();
    return file;
}

std::shared_ptr<const ParsedFile> readCalendarFile(const QString &path)
{
    TextUtils::ReadFailure failure = TextUtils::ReadFailure::None;
    const auto bytes = TextUtils::readFile(path, TextUtils::kCalendarReadCap, &failure);
    if (!bytes)
        return failed(QStringLiteral("unreadable"));  // the read logs why
    auto parsed = parseCalendar(*bytes);
    if (!parsed->error.isEmpty())
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("calendar"),
                      QStringLiteral("skipped ") + path + QStringLiteral(": ") + parsed->error);
    return parsed;
}

// A moment in the form of a repeat's DTSTART: the same zone, or a date.
icaltimetype inFormOf(const QDateTime &moment, const icaltimetype &dtstart, const Zone &zone)
{
    icaltimetype t = dtstart;
    if (dtstart.is_date) {
        const QDate day = moment.toLocalTime().date();
        t.year = day.year();
        t.month = day.month();
        t.day = day.day();
        return t;
    }
    QDateTime local;
    if (icaltime_is_utc(dtstart)) {
        local = moment.toUTC();
    } else if (zone.qt.isValid()) {
        local = moment.toTimeZone(zone.qt);
    } else if (zone.ical) {
        const icaltimetype there = icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, zone.ical);
        t.year = there.year;
        t.month = there.month;
        t.day = there.day;
        t.hour = there.hour;
        t.minute = there.minute;
        t.second = there.second;
        return t;
    } else {
        local = moment.toLocalTime();
    }
    t.year = local.date().year();
    t.month = local.date().month();
    t.day = local.date().day();
    t.hour = local.time().hour();
    t.minute = local.time().minute();
    t.second = local.time().second();
    return t;
}

// A start for the iterator of a minutely or secondly repeat that lies on
// the repeat's own steps, at or before `target` (both in DTSTART's form).
// Such a repeat runs a fixed number of seconds of wall-clock time apart from
// DTSTART, so starting from a later step gives the same occurrences. The
// library's own jump cannot be used for them: given a start earlier in the
// day than DTSTART's hour, it moves to that hour and skips the occurrences
// in between.
icaltimetype laterStep(const icaltimetype &dtstart, const icaltimetype &target, const icalrecurrencetype &recurrence)
{
    const qint64 step = qint64(std::max<short>(recurrence.interval, 1))
                        * (recurrence.freq == ICAL_MINUTELY_RECURRENCE ? 60 : 1);
    const auto wall = [](const icaltimetype &t) {
        return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
    };
    const QDateTime from = wall(dtstart);
    const QDateTime to = wall(target);
    icaltimetype start = dtstart;
    if (!from.isValid() || !to.isValid() || to <= from)
        return start;
    const qint64 ahead = from.secsTo(to);
    const qint64 seconds = ahead / step * step;
    icaltime_adjust(&start, int(seconds / 86400), 0, 0, int(seconds % 86400));
    return start;
}

// The occurrences of one parsed file that overlap [from, to), appended to
// `out`; the attendees' addresses of each, when asked, to `addresses`. A
// repeat cut short by kMaxOccurrences lowers `complete` (ms since the epoch)
// to the start it reached: the list holds every occurrence that starts before.
void expand(const ParsedFile &file, const QDateTime &from, const QDateTime &to, const QStringList &ownAddresses,
            QList<CalendarOccurrence> *out, QList<QStringList> *addresses = nullptr, qint64 *complete = nullptr)
{
    // Compared as numbers: a comparison of times in the user's own zone
    // converts them every time.
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    QMutexLocker zones(&zoneLock());
    for (const EventRule &rule : file.events) {
        const auto add = [&](const QDateTime &start, const QDateTime &end) {
            if (!inWindow(start.toMSecsSinceEpoch(), end.toMSecsSinceEpoch(), fromMs, toMs))
                return;
            CalendarOccurrence event = rule.description;
            for (qsizetype i = 0; i < event.attendees.size(); ++i)
                event.attendees[i].isCurrentUser = isOwn(rule.addresses[i], ownAddresses);
            event.start = start;
            event.end = end;
            event.allDay = rule.allDay;
            out->append(event);
            if (addresses)
                addresses->append(rule.addresses);
        };
        if (!rule.rrule) {
            add(rule.base.start, rule.base.end);
            continue;
        }

        const qint64 length = rule.base.start.secsTo(rule.base.end);
        const qint64 lengthDays = rule.base.start.daysTo(rule.base.end);
        icalrecurrencetype recurrence = icalproperty_get_rrule(rule.rrule);
        // The count is settled at parse time (rule.last); without it the
        // iterator can start anywhere.
        recurrence.count = 0;
        // Straight to the window: the first occurrence that can still reach it
        // starts no earlier than its length before the window.
        const QDateTime jump = rule.allDay ? from.addDays(-lengthDays - 1)
                                           : from.addSecs(-std::max<qint64>(length, 0) - kJumpMarginSeconds);
        icaltimetype first = rule.dtstart;
        std::optional<icaltimetype> startAt;
        if (jump.isValid() && jump > rule.base.start) {
            const icaltimetype target = inFormOf(jump, rule.dtstart, rule.zone);
            if (!rule.allDay
                && (recurrence.freq == ICAL_MINUTELY_RECURRENCE || recurrence.freq == ICAL_SECONDLY_RECURRENCE))
                first = laterStep(rule.dtstart, target, recurrence);
            else
                startAt = target;
        }
        icalrecur_iterator *it = icalrecur_iterator_new(recurrence, first);
        if (!it)
            continue;
        if (startAt)
            icalrecur_iterator_set_start(it, *startAt);
        int n = 0;
        qint64 reached = std::numeric_limits<qint64>::min();
        for (; n < kMaxOccurrences; ++n) {
            const icaltimetype next = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(next))
                break;
            if (rule.last && icaltime_compare(next, *rule.last) > 0)
                break;
            const QDateTime start = toDateTime(next, rule.zone);
            if (!start.isValid() || start.toMSecsSinceEpoch() >= toMs)
                break;
            reached = start.toMSecsSinceEpoch();
            if (rule.skipped.contains(reached))
                continue;
            add(start, rule.allDay ? start.addDays(lengthDays) : start.addSecs(length));
        }
        icalrecur_iterator_free(it);
        if (n == kMaxOccurrences && complete)
            *complete = std::min(*complete, reached);
    }
}

// What identifies a version of a file: a change of any of these rereads it.
struct FileKey
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    quint64 device = 0;
    bool operator==(const FileKey &) const = default;

    // Of what the path leads to (links followed); nothing when it is gone.
    static std::optional<FileKey> of(const QString &path)
    {
        struct stat info;
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return std::nullopt;
        return FileKey{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       quint64(info.st_ino), quint64(info.st_dev)};
    }
};

// One completed read of a calendar tree.
struct Tree
{
    struct File
    {
        QString path;
        FileKey key;
        QString itemID;
        std::shared_ptr<const ParsedFile> parsed;
    };
    struct Folder
    {
        QString title;
        QString colour;
        QList<File> files;  // the broken ones too, which have no events
    };
    QList<Folder> folders;

    bool sameAs(const Tree &other) const
    {
        if (folders.size() != other.folders.size())
            return false;
        for (qsizetype i = 0; i < folders.size(); ++i) {
            const Folder &a = folders[i];
            const Folder &b = other.folders[i];
            if (a.title != b.title || a.colour != b.colour || a.files.size() != b.files.size())
                return false;
            for (qsizetype j = 0; j < a.files.size(); ++j) {
                if (a.files[j].path != b.files[j].path || !(a.files[j].key == b.files[j].key))
                    return false;
            }
        }
        return true;
    }
};

// The occurrences of a window worked out from one read of a tree, in the
// order an expansion gives them, so that windows inside it are answered by
// picking from the list.
struct Prepared
{
    std::shared_ptr<const Tree> tree;
    qint64 fromMs = 0;  // the window answered in full: [fromMs, toMs)
    qint64 toMs = 0;
    QList<CalendarOccurrence> occurrences;
    QList<QStringList> addresses;  // of each occurrence's attendees, trimmed and lower-case
    QList<qint64> startMs;
    QList<qint64> endMs;

    bool covers(qint64 from, qint64 to) const { return from >= fromMs && to <= toMs && from <= to; }
};

// How many windows were worked out from the parsed files instead of taken
// from a prepared list.
std::atomic<quint64> expansionCount{0};

// The files parsed so far, by path, and the last completed read of each tree
// with its prepared window; shared by every thread and instance.
class Cache
{
public:
    static Cache &shared()
    {
        static Cache cache;
        return cache;
    }

    std::shared_ptr<const ParsedFile> file(const QString &path, const FileKey &key)
    {
        QMutexLocker guard(&lock_);
        const auto it = files_.constFind(path);
        return it != files_.constEnd() && it->key == key ? it->parsed : nullptr;
    }

    void setFile(const QString &path, const FileKey &key, std::shared_ptr<const ParsedFile> parsed)
    {
        QMutexLocker guard(&lock_);
        files_.insert(path, {key, std::move(parsed)});
    }

    std::shared_ptr<const Tree> tree(const QString &root)
    {
        QMutexLocker guard(&lock_);
        return trees_.value(root);
    }

    std::shared_ptr<const Prepared> prepared(const QString &root)
    {
        QMutexLocker guard(&lock_);
        return prepared_.value(root);
    }

    // Keeps the read as the tree's latest, with its prepared window when one
    // is given, and forgets the files of the tree that are gone; whether it
    // differs from the one before.
    bool setTree(const QString &root, std::shared_ptr<const Tree> tree, std::shared_ptr<const Prepared> prepared = {})
    {
        QSet<QString> kept;
        for (const Tree::Folder &folder : tree->folders)
            for (const Tree::File &file : folder.files)
                kept.insert(file.path);
        const QString prefix = QDir::cleanPath(root) + QLatin1Char('/');
        QMutexLocker guard(&lock_);
        for (auto it = files_.begin(); it != files_.end();) {
            if (it.key().startsWith(prefix) && !kept.contains(it.key()))
                it = files_.erase(it);
            else
                ++it;
        }
        const std::shared_ptr<const Tree> before = trees_.value(root);
        trees_.insert(root, tree);
        if (prepared)
            prepared_.insert(root, std::move(prepared));
        if (before && (before == tree || before->sameAs(*tree)))
            return false;
        ++versions_[root];
        return true;
    }

    quint64 version(const QString &root)
    {
        QMutexLocker guard(&lock_);
        return versions_.value(root);
    }

private:
    struct Entry
    {
        FileKey key;
        std::shared_ptr<const ParsedFile> parsed;
    };
    QMutex lock_;
    QHash<QString, Entry> files_;
    QHash<QString, std::shared_ptr<const Tree>> trees_;
    QHash<QString, std::shared_ptr<const Prepared>> prepared_;
    QHash<QString, quint64> versions_;
};

// Every occurrence of a read tree that overlaps [from, to), calendar by
// calendar, file by file; false when cancelled.
bool expandTree(const Tree &tree, const QDateTime &from, const QDateTime &to, const QStringList &own,
                QList<CalendarOccurrence> *out, QList<QStringList> *addresses = nullptr, qint64 *complete = nullptr,
                const std::function<bool()> &cancelled = {})
{
    for (const Tree::Folder &folder : tree.folders) {
        for (const Tree::File &file : folder.files) {
            if (cancelled && cancelled())
                return false;
            const qsizetype first = out->size();
            expand(*file.parsed, from, to, own, out, addresses, complete);
            for (qsizetype i = first; i < out->size(); ++i) {
                CalendarOccurrence &o = (*out)[i];
                o.itemID = file.itemID;
                o.calendar = folder.title;
                o.color = folder.colour;
            }
        }
    }
    return true;
}

// Works the window out from the tree; nothing when cancelled.
std::shared_ptr<const Prepared> prepare(std::shared_ptr<const Tree> tree, const QDateTime &from, const QDateTime &to,
                                        const std::function<bool()> &cancelled)
{
    auto prepared = std::make_shared<Prepared>();
    prepared->fromMs = from.toMSecsSinceEpoch();
    prepared->toMs = to.toMSecsSinceEpoch();
    if (!expandTree(*tree, from, to, {}, &prepared->occurrences, &prepared->addresses, &prepared->toMs, cancelled))
        return nullptr;
    prepared->tree = std::move(tree);
    prepared->startMs.reserve(prepared->occurrences.size());
    prepared->endMs.reserve(prepared->occurrences.size());
    for (const CalendarOccurrence &o : std::as_const(prepared->occurrences)) {
        prepared->startMs << o.start.toMSecsSinceEpoch();
        prepared->endMs << o.end.toMSecsSinceEpoch();
    }
    return prepared;
}

// How far around the asked window a prepared one reaches, so that the reads
// of an unchanged tree in the hours after keep it.
constexpr qint64 kPreparedMarginBackSeconds = 12 * 3600;
constexpr qint64 kPreparedMarginAheadSeconds = 24 * 3600;

} // namespace

VdirCalendar::VdirCalendar(const QString &root)
    : newUid([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }), root_(root)
{
}

QString VdirCalendar::defaultRoot()
{
    return calendarFilesRoot();
}

QStringList VdirCalendar::calendarFolders() const
{
    QStringList folders;
    const QDir dir(root_);
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        folders << dir.filePath(name);
    return folders;
}

QString VdirCalendar::displayName(const QString &folder)
{
    if (auto name = TextUtils::readUtf8(folder + QStringLiteral("/displayname"), TextUtils::kMetadataReadCap)) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            return ShownText::cut(trimmed, ShownText::kName);
    }
    return QFileInfo(folder).fileName();
}

QString VdirCalendar::color(const QString &folder)
{
    return TextUtils::readUtf8(folder + QStringLiteral("/color"), TextUtils::kMetadataReadCap)
        .value_or(QString())
        .trimmed();
}

int VdirCalendar::accessStatus() const
{
    const QFileInfo info(root_);
    if (!info.exists() && !info.isSymLink())
        return 0;
    if (!hasFullAccess())
        return 2;
    // A folder without a calendar (empty, or holding only the reminders list)
    // is not connected yet: events would have nowhere to go.
    return calendarForNewEvents() ? 3 : 0;
}

bool VdirCalendar::hasFullAccess() const
{
    const QFileInfo info(root_);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool VdirCalendar::canWrite() const
{
    const QFileInfo info(root_);
    return info.isDir() && info.isWritable();
}

VdirCalendar::EventFit VdirCalendar::eventFit(const QString &folder, const QString &title)
{
    if (title == VdirReminders::listTitle || title == VdirReminders::oldListTitle)
        return EventFit::no;
    // Other programs keep to-do lists in the same tree, and nothing but the
    // items tells one from a calendar: an event in it is what makes a folder
    // a calendar, and one that holds only to-dos is a list. A folder without
    // items may be either: it takes events only when its name says calendar,
    // so that a list another program has not filled yet never gets one.
    // The items are taken as the folder lists them, up to the first event:
    // meeting prep asks every half minute, and a calendar may hold thousands.
    static const QByteArrayMatcher event(QByteArrayLiteral("BEGIN:VEVENT"));
    bool any = false;
    QDirIterator items(folder, {QStringLiteral("*.ics")}, QDir::Files | QDir::System);
    while (items.hasNext()) {
        const QString file = items.next();
        any = true;
        // A file the calendar reader parsed already answers without a read.
        if (const auto key = FileKey::of(file)) {
            const std::shared_ptr<const ParsedFile> parsed = Cache::shared().file(file, *key);
            if (parsed && parsed->error.isEmpty()) {
                if (!parsed->events.isEmpty())
                    return EventFit::holdsEvents;
                continue;
            }
        }
        const auto bytes = TextUtils::readFile(file, TextUtils::kCalendarReadCap);
        // Property names may be written in any case.
        if (bytes && event.indexIn(bytes->toUpper()) >= 0)
            return EventFit::holdsEvents;
    }
    if (!any) {
        const auto says = [](const QString &name) { return name.contains(QStringLiteral("calendar"), Qt::CaseInsensitive); };
        return says(title) || says(QFileInfo(folder).fileName()) ? EventFit::emptyNamedCalendar : EventFit::no;
    }
    return EventFit::no;
}

std::optional<EventStore::Calendar> VdirCalendar::calendarForNewEvents() const
{
    // The first calendar that holds an event; else the first empty folder
    // named as a calendar.
    std::optional<Calendar> best;
    EventFit bestFit = EventFit::no;
    for (const QString &folder : calendarFolders()) {
        const QString title = displayName(folder);
        const EventFit fit = eventFit(folder, title);
        if (fit == EventFit::holdsEvents)
            return Calendar{folder, title, std::nullopt};
        if (fit > bestFit) {
            best = Calendar{folder, title, std::nullopt};
            bestFit = fit;
        }
    }
    return best;
}

QByteArray VdirCalendar::ics(const NewEvent &event, const QString &uid, const QDateTime &stamp)
{
    icalcomponent *calendar = IcalText::newCalendar("Calendar");
    icalcomponent *item = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(item, icalproperty_new_uid(uid.toUtf8().constData()));
    icalcomponent_add_property(item, icalproperty_new_dtstamp(IcalText::utc(stamp)));
    icalcomponent_add_property(item, icalproperty_new_created(IcalText::utc(stamp)));
    icalcomponent_add_property(item, icalproperty_new_summary(event.title.toUtf8().constData()));
    icalcomponent_add_property(item, icalproperty_new_dtstart(IcalText::utc(event.start)));
    icalcomponent_add_property(item, icalproperty_new_dtend(IcalText::utc(event.end)));
    if (!event.notes.isEmpty())
        icalcomponent_add_property(item, icalproperty_new_description(event.notes.toUtf8().constData()));
    icalcomponent_add_component(calendar, item);
    return IcalText::take(calendar);
}

QString VdirCalendar::save(const Calendar &calendar, const NewEvent &event)
{
    const QString uid = newUid();
    const QString path = calendar.id + QLatin1Char('/') + uid + QStringLiteral(".ics");
    QString error;
    if (!IcalText::writeNew(path, ics(event, uid, QDateTime::currentDateTimeUtc()), &error)) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("action"),
                      QStringLiteral("event not saved in ") + calendar.id + QStringLiteral(": ") + error);
        throw ActionError::failed(QStringLiteral("Couldn't save the event \"") + event.title + QStringLiteral("\": ")
                                  + error);
    }
    return uid;
}

QList<CalendarOccurrence> VdirCalendar::occurrences(const QDateTime &from, const QDateTime &to) const
{
    read();
    return cachedOccurrences(from, to);
}

QList<CalendarOccurrence> VdirCalendar::cachedOccurrences(const QDateTime &from, const QDateTime &to) const
{
    Cache &cache = Cache::shared();
    const std::shared_ptr<const Tree> tree = cache.tree(root_);
    if (!tree)
        return {};
    QList<CalendarOccurrence> all;
    const QStringList own = ownAddressesFromSettings();
    const std::shared_ptr<const Prepared> prepared = cache.prepared(root_);
    const qint64 fromMs = from.toMSecsSinceEpoch();
    const qint64 toMs = to.toMSecsSinceEpoch();
    if (prepared && prepared->tree == tree && from.isValid() && to.isValid() && prepared->covers(fromMs, toMs)) {
        // The same test as the expansion's, on the same occurrences in the same order.
        for (qsizetype i = 0; i < prepared->occurrences.size(); ++i) {
            if (!inWindow(prepared->startMs[i], prepared->endMs[i], fromMs, toMs))
                continue;
            all.append(prepared->occurrences[i]);
            // The attendees stay shared with the list unless one changes.
            const QStringList &addresses = prepared->addresses[i];
            const QList<CalendarParticipant> &attendees = prepared->occurrences[i].attendees;
            for (qsizetype a = 0; a < attendees.size(); ++a) {
                const bool isUser = isOwn(addresses[a], own);
                if (attendees[a].isCurrentUser != isUser)
                    all.last().attendees[a].isCurrentUser = isUser;
            }
        }
        return all;
    }
    ++expansionCount;
    expandTree(*tree, from, to, own, &all);
    return all;
}

bool VdirCalendar::read(const std::function<bool()> &cancelled, const std::optional<Window> &keep, bool sameFiles) const
{
    auto tree = std::make_shared<Tree>();
    Cache &cache = Cache::shared();
    const std::shared_ptr<const Tree> last = sameFiles ? cache.tree(root_) : nullptr;
    for (const QString &path : last ? QStringList() : calendarFolders()) {
        Tree::Folder folder{displayName(path), color(path), {}};
        const QDir dir(path);
        const QString folderName = QFileInfo(path).fileName();
        // Whatever is named like an event goes to the read, which skips (and
        // logs) links to devices, FIFOs, sockets and folders without opening them.
        const auto entries = QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot;
        for (const QString &name : dir.entryList({QStringLiteral("*.ics")}, entries, QDir::Name)) {
            if (cancelled && cancelled())
                return false;
            const QString file = dir.filePath(name);
            const std::optional<FileKey> key = FileKey::of(file);
            if (!key)
                continue;  // gone since the listing, or a dangling link
            std::shared_ptr<const ParsedFile> parsed = cache.file(file, *key);
            if (!parsed) {
                parsed = readCalendarFile(file);
                cache.setFile(file, *key, parsed);
            }
            folder.files << Tree::File{file, *key, folderName + QLatin1Char('/') + QFileInfo(name).completeBaseName(),
                                       parsed};
        }
        tree->folders << folder;
    }
    if (cancelled && cancelled())
        return false;
    // An unchanged tree stays the one kept, and so does its prepared window.
    std::shared_ptr<const Tree> next = tree;
    if (last)
        next = last;
    else if (const std::shared_ptr<const Tree> kept = cache.tree(root_); kept && kept->sameAs(*tree))
        next = kept;
    std::shared_ptr<const Prepared> prepared;
    if (keep && keep->from.isValid() && keep->to.isValid()) {
        prepared = cache.prepared(root_);
        if (!prepared || prepared->tree != next
            || !prepared->covers(keep->from.toMSecsSinceEpoch(), keep->to.toMSecsSinceEpoch())) {
            prepared = prepare(next, keep->from.addSecs(-kPreparedMarginBackSeconds),
                               keep->to.addSecs(kPreparedMarginAheadSeconds), cancelled);
            if (!prepared)
                return false;
        }
    }
    return cache.setTree(root_, next, prepared);
}

quint64 VdirCalendar::version() const
{
    return Cache::shared().version(root_);
}

quint64 VdirCalendar::expansions()
{
    return expansionCount.load();
}

QList<CalendarOccurrence> VdirCalendar::parse(const QByteArray &ics, const QDateTime &from, const QDateTime &to,
                                         const QStringList &ownAddresses, QString *error)
{
    const std::shared_ptr<const ParsedFile> parsed = parseCalendar(ics);
    if (!parsed->error.isEmpty()) {
        if (error)
            *error = parsed->error;
        return {};
    }
    QList<CalendarOccurrence> out;
    expand(*parsed, from, to, ownAddresses, &out);
    return out;
}

QList<CalendarEvent> VdirCalendar::events(const QDateTime &from, const QDateTime &to) const
{
    QList<CalendarEvent> out;
    for (const CalendarOccurrence &o : readInBackground_ ? cachedOccurrences(from, to) : occurrences(from, to)) {
        CalendarEvent event;
        event.start = o.start;
        event.end = o.end;
        event.title = o.title;
        event.allDay = o.allDay;
        event.cancelled = o.status == CalendarOccurrence::Status::cancelled;
        event.free = o.free;
        for (const CalendarParticipant &p : o.attendees)
            event.attendees << CalendarAttendee{p.isCurrentUser, p.status == CalendarParticipant::Status::declined};
        out << event;
    }
    return out;
}
