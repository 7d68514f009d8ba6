#include "platform/vdir_calendar.h"

#include "agents/action_error.h"
#include "library/app_log.h"
#include "library/settings.h"
#include "library/text_utils.h"
#include "platform/ical_text.h"
#include "platform/vdir_reminders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <functional>

#include <libical/ical.h>

namespace {

// Most repeating events end long before this many occurrences; the cap only
// guards against a rule that never reaches the window.
constexpr int kMaxOccurrences = 50000;

QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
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
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet(t), QTimeZone::utc());
    const QDate day(t.year, t.month, t.day);
    const QTime time(t.hour, t.minute, t.second);
    if (zone.qt.isValid())
        return QDateTime(day, time, zone.qt);
    if (zone.ical) {
        t.zone = nullptr;
        return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, zone.ical), QTimeZone::utc());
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
    if (icalcomponent_get_first_property(event, ICAL_SUMMARY_PROPERTY))
        out.title = text(icalcomponent_get_summary(event));
    if (icalcomponent_get_first_property(event, ICAL_LOCATION_PROPERTY))
        out.location = text(icalcomponent_get_location(event));
    if (icalcomponent_get_first_property(event, ICAL_DESCRIPTION_PROPERTY))
        out.notes = text(icalcomponent_get_description(event));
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
            attendee.name = text(icalparameter_get_cn(cn));
        if (icalparameter *ps = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER))
            attendee.status = statusOf(icalparameter_get_partstat(ps));
        if (icalparameter *cu = icalproperty_get_first_parameter(p, ICAL_CUTYPE_PARAMETER))
            attendee.type = typeOf(icalparameter_get_cutype(cu));
        const QString address = attendee.email().trimmed().toLower();
        attendee.isCurrentUser = !address.isEmpty() && ownAddresses.contains(address);
        out.attendees << attendee;
    }
    return out;
}

bool overlaps(const QDateTime &start, const QDateTime &end, const QDateTime &from, const QDateTime &to)
{
    if (end > start)
        return start < to && end > from;
    return start >= from && start < to;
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

} // namespace

VdirCalendar::VdirCalendar(const QString &root)
    : newUid([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }), root_(root)
{
}

QString VdirCalendar::defaultRoot()
{
    const QString env = qEnvironmentVariable("PELKO_CALENDARS");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.calendars");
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
    if (auto name = TextUtils::readUtf8(folder + QStringLiteral("/displayname"))) {
        const QString trimmed = name->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QFileInfo(folder).fileName();
}

QString VdirCalendar::color(const QString &folder)
{
    return TextUtils::readUtf8(folder + QStringLiteral("/color")).value_or(QString()).trimmed();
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

std::optional<EventStore::Calendar> VdirCalendar::calendarForNewEvents() const
{
    for (const QString &folder : calendarFolders()) {
        const QString title = displayName(folder);
        if (title != VdirReminders::listTitle && title != VdirReminders::oldListTitle)
            return Calendar{folder, title, std::nullopt};
    }
    return std::nullopt;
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
    QList<CalendarOccurrence> all;
    const QStringList own = ownAddressesFromSettings();
    for (const QString &folder : calendarFolders()) {
        const QString calendar = displayName(folder);
        const QString colour = color(folder);
        const QDir dir(folder);
        for (const QString &name : dir.entryList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name)) {
            const QString path = dir.filePath(name);
            auto bytes = TextUtils::readFile(path);
            QString error;
            QList<CalendarOccurrence> found;
            if (!bytes)
                error = QStringLiteral("unreadable");
            else
                found = parse(*bytes, from, to, own, &error);
            if (!error.isEmpty()) {
                // Each broken file is logged once per version, not on every refresh.
                static QMutex lock;
                static QSet<QString> reported;
                const QString key = path + QLatin1Char('@') +
                                    QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch());
                QMutexLocker guard(&lock);
                if (!reported.contains(key)) {
                    reported.insert(key);
                    AppLog::write(QStringLiteral("ERROR"), QStringLiteral("calendar"),
                                  QStringLiteral("skipped ") + path + QStringLiteral(": ") + error);
                }
                continue;
            }
            const QString itemID = QFileInfo(folder).fileName() + QLatin1Char('/') + QFileInfo(name).completeBaseName();
            for (CalendarOccurrence &event : found) {
                event.itemID = itemID;
                event.calendar = calendar;
                event.color = colour;
                all << event;
            }
        }
    }
    return all;
}

QList<CalendarOccurrence> VdirCalendar::parse(const QByteArray &ics, const QDateTime &from, const QDateTime &to,
                                         const QStringList &ownAddresses, QString *error)
{
    QList<CalendarOccurrence> out;
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return QList<CalendarOccurrence>();
    };
    if (!ics.contains("BEGIN:VCALENDAR") || !ics.contains("END:VCALENDAR"))
        return fail(QStringLiteral("not a complete iCalendar file"));
    icalcomponent *root = icalparser_parse_string(ics.constData());
    if (!root)
        return fail(QStringLiteral("not an iCalendar file"));
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> owner(root, icalcomponent_free);
    if (icalcomponent_count_errors(root) > 0)
        return fail(lastError(root));
    if (icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT)
        return fail(QStringLiteral("not an iCalendar file"));

    // Moved or changed occurrences of a repeating event, by its UID and the
    // original start they replace.
    QHash<QString, QList<QDateTime>> replaced;
    QList<icalcomponent *> events;
    for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        events << c;
        const QDateTime rid = propertyTime(c, ICAL_RECURRENCEID_PROPERTY, root);
        if (rid.isValid())
            replaced[text(icalcomponent_get_uid(c))] << rid;
    }

    for (icalcomponent *c : events) {
        Occurrence base;
        bool allDay = false;
        if (!timesOf(c, root, &base, &allDay))
            return fail(QStringLiteral("event without a start"));
        const CalendarOccurrence description = describe(c, ownAddresses);
        const auto add = [&](const QDateTime &start, const QDateTime &end) {
            if (!overlaps(start, end, from, to))
                return;
            CalendarOccurrence event = description;
            event.start = start;
            event.end = end;
            event.allDay = allDay;
            out << event;
        };

        icalproperty *rrule = icalcomponent_get_first_property(c, ICAL_RRULE_PROPERTY);
        const bool isOverride = icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        if (!rrule || isOverride) {
            add(base.start, base.end);
            continue;
        }

        QList<QDateTime> skipped = replaced.value(description.id);
        for (icalproperty *ex = icalcomponent_get_first_property(c, ICAL_EXDATE_PROPERTY); ex;
             ex = icalcomponent_get_next_property(c, ICAL_EXDATE_PROPERTY)) {
            const QDateTime when = toDateTime(icalproperty_get_exdate(ex), zoneOf(ex, root));
            if (when.isValid())
                skipped << when;
        }
        const qint64 length = base.start.secsTo(base.end);
        const qint64 lengthDays = base.start.daysTo(base.end);

        icalproperty *dtstart = icalcomponent_get_first_property(c, ICAL_DTSTART_PROPERTY);
        const Zone zone = zoneOf(dtstart, root);
        icaltimetype first = icalvalue_get_datetime(icalproperty_get_value(dtstart));
        icalrecur_iterator *it = icalrecur_iterator_new(icalproperty_get_rrule(rrule), first);
        if (!it)
            return fail(QStringLiteral("repeat rule not understood"));
        for (int n = 0; n < kMaxOccurrences; ++n) {
            const icaltimetype next = icalrecur_iterator_next(it);
            if (icaltime_is_null_time(next))
                break;
            const QDateTime start = toDateTime(next, zone);
            if (!start.isValid() || start >= to)
                break;
            if (skipped.contains(start))
                continue;
            add(start, allDay ? start.addDays(lengthDays) : start.addSecs(length));
        }
        icalrecur_iterator_free(it);
    }
    return out;
}

QList<CalendarEvent> VdirCalendar::events(const QDateTime &from, const QDateTime &to) const
{
    QList<CalendarEvent> out;
    for (const CalendarOccurrence &o : occurrences(from, to)) {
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
