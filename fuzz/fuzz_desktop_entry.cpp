// A desktop entry as found in an applications folder.
#include "fuzz_support.h"
#include "library/desktop_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = QStringLiteral("/apps/x.desktop");
    const auto entry = DesktopEntry::parse(Fuzz::bytes(data, size), path, QStringLiteral("x"));
    if (!entry)
        return 0;
    Fuzz::check(entry->id == QStringLiteral("x") && entry->path == path, "an entry keeps its id and path");
    // The program is a file name: launching never goes to a folder the file chose.
    Fuzz::check(!entry->exec.contains(QLatin1Char('/')), "the program of Exec has no folder");
    return 0;
}
