#pragma once
#include "library/capture_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A throw-away home: HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, XDG_DATA_HOME,
// XDG_CACHE_HOME and PELKO_ROOT point inside one temporary folder for the life
// of the object. The settings and the shared library are reset to it.
class TempHome
{
public:
    TempHome();
    ~TempHome();
    QString path() const;          // the home folder
    QString root() const;          // the library root (home/Pelko)
    QString logPath() const;       // the app log file
    QStringList logLines() const;  // flushed log lines
    // The last lines of the log, few enough for a failure message to show whole.
    QString logTail(int lines = 10) const;
private:
    QTemporaryDir dir_;
    QByteArray oldValues_[7];
};

QByteArray readAll(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Copies every file below `from` to the same place below `to`.
bool copyTree(const QString &from, const QString &to);

// Sets the process's time zone (TZ, and the C library's idea of it).
void pinTimeZone(const char *zone);
// Dates as the tests expect them: the process's time zone (TZ) and US English.
void useTimeZoneAndEnglish(const char *zone);

// A transcript line with a fresh id.
TranscriptSegment segment(Speaker speaker, double start, const QString &text);

// Absolute path of a file under tests/fixtures.
QString fixture(const QString &relative);

} // namespace TestSupport
