/*
 * Parses the .ics files of one folder in name order and hands their matching components to a
 * callback.
 */
#include "ical_files.h"

#include "testsupport.h"

#include <QDebug>
#include <QDir>

namespace TestSupport {

void forEachIcalComponent(const QString &folder, icalcomponent_kind kind,
                          const std::function<void(const QString &file, icalcomponent *component)> &each)
{
    for (const QString &name : QDir(folder).entryList({"*.ics"}, QDir::Files, QDir::Name)) {
        const QByteArray text = readAll(folder + '/' + name);
        icalcomponent *calendar = icalparser_parse_string(text.constData());
        // libical can return a tree for partly broken text, with the errors recorded inside it, so
        // a non-null result is not enough.
        if (!calendar || icalcomponent_count_errors(calendar) > 0) {
            qWarning() << "not readable as iCalendar:" << name;
            if (calendar)
                icalcomponent_free(calendar);
            continue;
        }
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, kind); c;
             c = icalcomponent_get_next_component(calendar, kind))
            each(name, c);
        // Frees the components too, so the callback must not keep its pointer.
        icalcomponent_free(calendar);
    }
}

} // namespace TestSupport
