/*
 * Gives tests a temporary home and small helpers for files, the time zone, transcript lines and
 * fixtures. TempHome saves the variables named in kVars, points the process at its own folder and
 * resets the shared settings, library and agent pause; its destructor undoes this. The environment
 * and those shared objects belong to the whole process, so homes that overlap must end in the
 * reverse order of their making.
 */
#include "testsupport.h"

#include "agents/agent_pause.h"
#include "library/app_log.h"
#include "library/context_library.h"
#include "library/settings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <ctime>

namespace {
// Place i here pairs with oldValues_[i]. The array's size and both loops are fixed at 7, so a new
// name means changing those too.
const char *const kVars[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "PELKO_ROOT", "PELKO_SETTINGS"};
}

namespace TestSupport {

TempHome::TempHome()
{
    for (int i = 0; i < 7; ++i)
        oldValues_[i] = qgetenv(kVars[i]);
    const QString home = dir_.path();
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
    qputenv("XDG_STATE_HOME", (home + "/.local/state").toUtf8());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    qputenv("PELKO_ROOT", (home + "/Pelko").toUtf8());
    qunsetenv("PELKO_SETTINGS");
    // The desktop trash needs its data folder to exist.
    QDir().mkpath(home + "/.local/share");
    // Asked for after the variables are set, so that the default path is worked out from the new
    // home.
    Settings::shared().useFile(Settings::defaultPath());
    ContextLibrary::resetShared();
    // A fresh home has agents nobody has seen fail yet.
    AgentPause::shared().reset();
}

TempHome::~TempHome()
{
    // Flushed while the folder still exists: dir_ removes it only after this body has run.
    AppLog::flush();
    ContextLibrary::resetShared();
    AgentPause::shared().reset();
    for (int i = 0; i < 7; ++i) {
        // A null value means the variable was not set before, which differs from set but empty, so
        // it is unset again.
        if (oldValues_[i].isNull())
            qunsetenv(kVars[i]);
        else
            qputenv(kVars[i], oldValues_[i]);
    }
    Settings::shared().useFile(Settings::defaultPath());
}

QString TempHome::path() const
{
    return dir_.path();
}

QString TempHome::root() const
{
    return dir_.path() + "/Pelko";
}

QString TempHome::logPath() const
{
    return dir_.path() + "/.local/state/Pelko/handoff.log";
}

QStringList TempHome::logLines() const
{
    AppLog::flush();
    const QString text = QString::fromUtf8(readAll(logPath()));
    QStringList lines = text.split('\n');
    // Text ending in a line break splits into one empty piece too many: "a\nb\n" gives "a", "b"
    // and "". An empty or unreadable log ends up as no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString TempHome::logTail(int lines) const
{
    const QStringList all = logLines();
    // With 25 lines and 10 wanted this starts at 15; with 4 lines the start would be -6, so it is
    // held at 0.
    return all.sliced(std::max<qsizetype>(0, all.size() - lines)).join('\n');
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The rest of the path keeps its leading slash: from "/a/b", the file "/a/b/c/d.md" goes
        // to `to` + "/c/d.md". So `from` must not end in a slash. The first failed write stops the
        // copy, leaving the files already written.
        if (!writeFile(to + path.mid(from.size()), readAll(path)))
            return false;
    }
    return true;
}

void pinTimeZone(const char *zone)
{
    qputenv("TZ", zone);
    // The C library takes up the changed TZ here.
    tzset();
}

void useTimeZoneAndEnglish(const char *zone)
{
    pinTimeZone(zone);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

TranscriptSegment segment(Speaker speaker, double start, const QString &text)
{
    TranscriptSegment s;
    s.speaker = speaker;
    s.start = start;
    s.text = text;
    return s;
}

QString fixture(const QString &relative)
{
    return QStringLiteral(PELKO_TEST_FIXTURES) + '/' + relative;
}

} // namespace TestSupport
