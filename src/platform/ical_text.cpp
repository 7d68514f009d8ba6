/*
 * Builds an iCalendar text with libical and writes it to a new file. A calendar from newCalendar()
 * is filled by the caller and handed to take(), which frees it and gives its text; writeNew()
 * refuses the empty text that take() gives for a calendar that did not read back.
 */
#include "platform/ical_text.h"

#include "library/text_utils.h"

#include <QFileInfo>

#include <memory>

namespace IcalText {

icaltimetype utc(const QDateTime &moment)
{
    // Whole seconds only: the milliseconds of the moment are dropped. The 0 makes it a date-time,
    // not a date.
    return icaltime_from_timet_with_zone(moment.toSecsSinceEpoch(), 0, icaltimezone_get_utc_timezone());
}

icalcomponent *newCalendar(const char *what)
{
    icalcomponent *calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    const QByteArray prodid = QByteArray("-//Corvalint Bar//") + what + "//EN";
    icalcomponent_add_property(calendar, icalproperty_new_prodid(prodid.constData()));
    return calendar;
}

QByteArray take(icalcomponent *calendar)
{
    char *text = icalcomponent_as_ical_string_r(calendar);
    QByteArray bytes(text);
    // The _r call hands its buffer to the caller, so it is freed here once copied.
    icalmemory_free_buffer(text);
    icalcomponent_free(calendar);

    // What is written must read back without a single error.
    const std::unique_ptr<icalcomponent, void (*)(icalcomponent *)> back(icalparser_parse_string(bytes.constData()),
                                                                          icalcomponent_free);
    if (!back || icalcomponent_count_errors(back.get()) > 0)
        return {};
    return bytes;
}

bool writeNew(const QString &path, const QByteArray &text, QString *error)
{
    if (text.isEmpty()) {
        *error = QStringLiteral("it did not read back as iCalendar");
        return false;
    }
    if (QFileInfo::exists(path)) {
        *error = QStringLiteral("a file of that name exists");
        return false;
    }
    return TextUtils::writeAtomically(path, text, error);
}

} // namespace IcalText
