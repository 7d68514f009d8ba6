/*
 * Turns the sound server's sources into a sorted list of microphones and finds the index to record
 * from. available() drops monitors and nameless sources, then sorts by nameLess, which compares
 * names run by run. resolve() looks a source name up in such a list and otherwise returns the
 * index it was given, such as one from defaultInputID().
 */
#include "speech/microphone_devices.h"

#include <QCollator>

#include <algorithm>

namespace MicrophoneDevices {

namespace {

// Splits a name into runs of digits and runs of everything else.
QStringList runs(const QString &text)
{
    QStringList parts;
    QString current;
    bool digits = false;
    for (const QChar c : text) {
        const bool isDigit = c.isDigit();
        // The empty check keeps the first character from closing an empty run, so naturalCompare
        // can read the first character of each run. "Mic 10b" gives "Mic ", "10" and "b".
        if (!current.isEmpty() && isDigit != digits) {
            parts << current;
            current.clear();
        }
        digits = isDigit;
        current += c;
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

int compareNumbers(const QString &a, const QString &b)
{
    // Compare by value without overflow: strip leading zeros, then length, then digits.
    auto strip = [](const QString &s) {
        qsizetype i = 0;
        // Stops before the last digit, so "007" becomes "7" and "000" becomes "0", not an empty
        // string.
        while (i < s.size() - 1 && s[i] == QLatin1Char('0'))
            ++i;
        return s.mid(i);
    };
    const QString x = strip(a), y = strip(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

int naturalCompare(const QString &a, const QString &b)
{
    // One collator per thread, built at the first comparison and kept, so sorting does not build
    // one for each pair.
    static thread_local QCollator collator = [] {
        QCollator c{QLocale()};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const QStringList left = runs(a), right = runs(b);
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        const bool leftDigits = left[i][0].isDigit(), rightDigits = right[i][0].isDigit();
        // "Mic 2" goes before "Mic 10": the text runs tie, then 2 is less than 10. Plain text
        // order would put "10" first.
        const int order = leftDigits && rightDigits ? compareNumbers(left[i], right[i]) : collator.compare(left[i], right[i]);
        if (order != 0)
            return order;
    }
    // When the shared runs tie, the name with fewer runs goes first: "Mic" before "Mic2".
    return left.size() == right.size() ? 0 : (left.size() < right.size() ? -1 : 1);
}

} // namespace

bool nameLess(const QString &a, const QString &b)
{
    return naturalCompare(a, b) < 0;
}

std::vector<Device> available(SoundServer &server)
{
    std::vector<Device> devices;
    for (const SoundSource &source : server.sources()) {
        if (source.isMonitor || source.name.isEmpty())
            continue;
        devices.push_back({source.name, source.index, source.description.isEmpty() ? source.name : source.description});
    }
    std::stable_sort(devices.begin(), devices.end(), [](const Device &a, const Device &b) { return nameLess(a.name, b.name); });
    return devices;
}

std::optional<quint32> defaultInputID(SoundServer &server)
{
    const auto name = server.defaultSourceName();
    if (!name)
        return std::nullopt;
    // Searches the unfiltered list, so a default source that is a monitor still gives its index,
    // although available() leaves it out.
    for (const SoundSource &source : server.sources())
        if (source.name == *name)
            return source.index;
    return std::nullopt;
}

std::optional<quint32> resolve(const QString &uid, const std::vector<Device> &devices, std::optional<quint32> defaultID)
{
    for (const Device &device : devices)
        if (device.id == uid)
            return device.audioID;
    return defaultID;
}

} // namespace MicrophoneDevices
