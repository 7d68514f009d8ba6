// uses-x-display
// What wakes the real app at rest. The app runs on a library with captures
// still to memorise, a watch folder, a calendar, the chat import on, and
// claude installed but signed out (so the agent's pause waits too), and a
// census loaded into it
// (tests/support/census) counts every timer of its main thread for a
// stretch after the start-up, with the intervals of the repeating ones. Each
// source may wake the app no more often than its row below allows; a source
// without a row fails the test, so a poll added later is caught here.
#include "../../bench/big_library.h"
#include "desktop_fixture.h"

#include <QtTest>

using namespace TestSupport;

namespace {

constexpr int kSecond = 1000;
constexpr int kMinute = 60 * kSecond;

// The least interval each source may wake the app at, at rest.
const QHash<QString, int> kLeastInterval{
    // The tray's title wakes when its text would change ("in 5m"), which
    // no meeting near makes rarer than this.
    {QStringLiteral("StatusItem"), 5 * kMinute},
    // A picture of the panel under the tray icon, for the glyph's colour:
    // nothing tells of a change there, so it is looked at now and then.
    {QStringLiteral("StatusItem: the panel's colour"), 10 * kMinute},
    // A watch folder's changes are told by its watcher; a slow look
    // besides.
    {QStringLiteral("EngineInbox"), 5 * kMinute},
    // Meeting prep looks every 30 s only while a meeting is near; else at
    // the next one's half hour or the calendars' next reading.
    {QStringLiteral("MeetingPrep"), 10 * kMinute},
    // Who holds the microphone is told by the sound server, which this
    // desk runs: the call detector looks only while no server is heard,
    // and has no row.
    // The daily ideas, the hourly chat import and the daily promise
    // reminder wake when their next look is due, a wait the timer cuts at
    // five minutes (it does not count the time the machine slept).
    {QStringLiteral("DailyIdeas"), 5 * kMinute},
    {QStringLiteral("SessionImporter"), 5 * kMinute},
    {QStringLiteral("PromiseReminder"), 5 * kMinute},
    // A try of the signed-out agent, the waits doubling from a minute.
    {QStringLiteral("AgentPause"), kMinute},
    // The calendars' watcher sees every change; the window of meetings
    // worked out ahead lasts half a day, and is moved on every hour.
    {QStringLiteral("VdirCalendarReader"), 60 * kMinute},
    // The library's folders are watched; a slow look besides.
    {QStringLiteral("ContextLibrary"), 10 * kMinute},
    // Qt's pixmap cache lets go of pixmaps no longer drawn, every 30 s
    // while it holds some.
    {QStringLiteral("QPMCache"), 30 * kSecond},
    // So does Qt Quick's own image cache: the windows made ahead at rest
    // take images in as they are made, and a view changing meanwhile lets
    // some go.
    {QStringLiteral("QQuickPixmapStore"), 30 * kSecond},
    // Qt's font cache trims itself a second apart after text was laid out
    // (the windows made ahead at rest lay out theirs) and stops once it is
    // under its cost: a few wake-ups, not a poll.
    {QStringLiteral("QFontCache"), kSecond},
};

struct Source
{
    int fires = 0;
    int leastInterval = 0;  // of its repeating timers; 0 for none
};

} // namespace

class TestRestTimers : public QObject
{
    Q_OBJECT

private slots:
    void eachSourceWakesTheAppNoMoreThanItsRowAllows()
    {
        // The chat import on, so that it waits for its hour too.
        DesktopFixture desk("claudeSessionsEnabled=true\n");
        QVERIFY(BigLibrary::buildLibrary(desk.home.root(), 300));
        QVERIFY(BigLibrary::buildCalendars(desk.home.path() + "/.calendars", 5, 50, 1));
        const QString drop = desk.home.path() + "/drop";
        QVERIFY(QDir().mkpath(drop));
        QVERIFY(writeFile(desk.home.root() + "/engines/drop.md",
                          ("---\nname: Drop\nwatch: " + drop + "\n---\nSummarise the file.\n").toUtf8()));
        QVERIFY(!desk.useFakeAgent().isEmpty());
        const QString report = desk.home.path() + "/timers.txt";
        // The start-up's own looks (20 s after the start) are over before it counts.
        desk.setEnv("PELKO_TIMER_CENSUS", report.toUtf8());
        desk.setEnv("PELKO_TIMER_CENSUS_AFTER", QByteArray::number(25 * kSecond));
        desk.setEnv("PELKO_TIMER_CENSUS_FOR", QByteArray::number(30 * kSecond));
        desk.setEnv("LD_PRELOAD", PELKO_TIMER_CENSUS_LIBRARY);
        QVERIFY(desk.start());
        qunsetenv("LD_PRELOAD");  // the app has it; the tools this test runs need not
        DESK_WAIT(QFileInfo::exists(report), 90 * kSecond);
        // The signed-out agent was met: the pause waits.
        QVERIFY2(desk.count(QStringLiteral("paused: ")) >= 1, desk.tail().constData());

        const QStringList lines = QString::fromUtf8(readAll(report)).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty() && lines.first().startsWith("window "));
        const int window = lines.first().mid(7).toInt();
        QVERIFY(window >= 25 * kSecond);
        QHash<QString, Source> sources;
        for (const QString &line : lines.mid(1)) {
            const QStringList fields = line.split('\t');
            QCOMPARE(fields.size(), 3);
            sources.insert(fields[0], {fields[1].toInt(), fields[2].toInt()});
            qInfo("%s", qPrintable(line));
        }
        QStringList faults;
        for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
            const auto row = kLeastInterval.constFind(it.key());
            if (row == kLeastInterval.cend()) {
                faults << QStringLiteral("%1 woke the app %2 times (repeating every %3 ms) and has no row")
                              .arg(it.key())
                              .arg(it->fires)
                              .arg(it->leastInterval);
                continue;
            }
            // A coarse timer may come up to 5 % early; the window's edges
            // may each catch one more.
            const int most = int(window / (0.95 * *row)) + 1;
            if (it->fires > most || (it->leastInterval > 0 && it->leastInterval < *row))
                faults << QStringLiteral("%1 woke the app %2 times in %3 ms (repeating every %4 ms); its row allows "
                                         "one every %5 ms")
                              .arg(it.key())
                              .arg(it->fires)
                              .arg(window)
                              .arg(it->leastInterval)
                              .arg(*row);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }
};

QTEST_MAIN(TestRestTimers)
#include "test_rest_timers_desktop.moc"
