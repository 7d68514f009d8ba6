#pragma once
#include <QString>

#include <functional>

#include <libical/ical.h>

namespace TestSupport {

// Calls `each` with the file name and every component of the given kind of
// each .ics file in a folder that libical reads without an error; a file
// that does not read is reported as a warning and passed over.
void forEachIcalComponent(const QString &folder, icalcomponent_kind kind,
                          const std::function<void(const QString &file, icalcomponent *component)> &each);

} // namespace TestSupport
