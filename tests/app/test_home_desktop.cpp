// uses-x-display uses-audio-server
// The real app on the test display with a meeting in ten minutes and one
// promise due: a click on the resting pill opens its home page with both, a
// click in another window closes it, and Down and Return start notes for the
// meeting. Its microphone asks by voice.
#include "library/capture_record.h"
#include "library/settings.h"
#include "running_app.h"
#include "testsupport.h"
#include "x_desk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <X11/Xlib.h>

namespace {

const char *kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

using TestSupport::Desk;
using TestSupport::RunningApp;
using TestSupport::xdotool;

// The visible pill inside its input shape (the shape adds 6 and 4 points of margin).
QRect pillFrame(const Desk &screen, Window pill)
{
    return screen.inputShape(pill).value(0).adjusted(6, 4, -6, -4);
}

bool clickAt(const QPoint &p)
{
    return xdotool({"mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1"});
}

// A click on the resting pill opens the home page: the pointer rests on the
// pill until it grows and clicks it (again while the click lands before the
// grown band takes it), then leaves.
bool openHome(const Desk &screen, Window pill)
{
    const QRect rest = pillFrame(screen, pill);
    xdotool({"mousemove", QString::number(rest.center().x()), QString::number(rest.center().y())});
    const bool opened = QTest::qWaitFor(
        [&] {
            const QRect now = pillFrame(screen, pill);
            return now.width() == 560 || (now.width() > rest.width() && clickAt(now.center()) && false);
        },
        10000);
    return xdotool({"mousemove", "5", "5"}) && opened;
}

// The recording streams the sound server holds for a process.
int recordingStreamsOf(qint64 pid)
{
    QProcess pactl;
    pactl.start("pactl", {"-f", "json", "list", "source-outputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    int found = 0;
    for (const QJsonValue &entry : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array())
        found += entry["properties"].toObject()["application.process.id"].toString().toLongLong() == pid;
    return found;
}

QString folderOf(const QString &root, const QString &kind)
{
    const QStringList found = QDir(root + "/captures").entryList({"*-" + kind + "*"}, QDir::Dirs);
    return found.isEmpty() ? QString() : root + "/captures/" + found.first();
}

} // namespace

class HomeDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void homePageRunsTheSelectedEntry()
    {
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        // No set-up window, and no reminder of the promise holding the pill.
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(),
                                       "[General]\nonboarded=true\npromiseRemindersEnabled=false\n"
                                       "dailyIdeasEnabled=false\n"));
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(TestSupport::writeFile(home.root() + "/memory/promises.md",
                                       "# Promises\n\n- [ ] Send the pilot contract · Me → [[people/ana-lima|Ana Lima]] · due "
                                           + today.toUtf8() + " · " + today.toUtf8() + " ^p-aaa001\n"));
        // A meeting without other people: no brief is written for it.
        const QString calendars = home.path() + "/calendars";
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(600);
        QVERIFY(TestSupport::writeFile(
            calendars + "/work/sync.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:sync-1\r\nSUMMARY:Team sync\r\n"
            "DTSTART:" + start.toString("yyyyMMdd'T'HHmmss'Z'").toUtf8()
                + "\r\nDURATION:PT30M\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        qputenv("PELKO_CALENDARS", calendars.toUtf8());

        Desk screen;
        xdotool({"mousemove", "5", "5"});
        RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(screen.pills().size() == 1, 15000);
        const Window pill = screen.pills().first();
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("agenda: 1 events").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);

        // A click on the resting pill opens the home page with the new note,
        // the meeting and the promise.
        QVERIFY2(openHome(screen, pill), qPrintable(home.logTail()));
        QTRY_VERIFY_WITH_TIMEOUT(
            !home.logLines().filter(QRegularExpression("INFO \\[pill\\] home: now, event-sync-1@\\d+, promise-p-aaa001$"))
                 .isEmpty(),
            5000);
        // Header, three rows under two headings and the footer.
        QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).height() > 48 + 3 * 40 + 40, 5000);

        // A click in another window closes the page.
        Window other = XCreateSimpleWindow(screen.d, DefaultRootWindow(screen.d), 20, 20, 200, 150, 0, 0, 0xffffff);
        XMapWindow(screen.d, other);
        XSync(screen.d, False);
        QVERIFY(clickAt(QPoint(100, 80)));
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);
        XDestroyWindow(screen.d, other);
        XSync(screen.d, False);

        // Open again: Down selects the meeting, Return takes notes for it.
        QVERIFY2(openHome(screen, pill), qPrintable(home.logTail()));
        QVERIFY(xdotool({"key", "Down"}));
        QVERIFY(xdotool({"key", "Return"}));
        QString folder;
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = folderOf(home.root(), "meeting")).isEmpty(), 15000);
        // The capture belongs to the meeting (its meta.json follows its folder).
        auto eventOf = [&] {
            const auto meta = CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"));
            return meta ? meta->eventID.value_or("none") : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(eventOf(), QString("sync-1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).width() != 560, 10000);
        qunsetenv("PELKO_CALENDARS");
    }

    // The home page's microphone: Escape while it listens closes the page
    // and the microphone; a spoken question followed by a pause is asked.
    void homePageAsksByVoice()
    {
        if (!QFile::exists(kSpeech))
            QSKIP("pocketsphinx-testdata is not installed");
        TestSupport::TempHome home;
        QDir().mkpath(QFileInfo(Settings::defaultPath()).path());
        QVERIFY(TestSupport::writeFile(Settings::defaultPath(),
                                       "[General]\nonboarded=true\npromiseRemindersEnabled=false\n"
                                       "dailyIdeasEnabled=false\n"));
        // The fake agent, found as the user's own "claude".
        const QString bin = home.path() + "/.local/bin";
        const QString fake = QDir::cleanPath(QStringLiteral(PELKO_TEST_FIXTURES) + "/../agents/fake/claude");
        QVERIFY(TestSupport::writeFile(bin + "/claude", ("#!/bin/sh\nexec '" + fake + "' \"$@\"\n").toUtf8()));
        QFile::setPermissions(bin + "/claude", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString record = home.path() + "/record";
        const QString reply = home.path() + "/reply.json";
        QVERIFY(TestSupport::writeFile(
            reply, R"({"type":"result","subtype":"success","is_error":false,"result":"Ana owns it."})"));
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        qputenv("FAKE_AGENT_RECORD", record.toUtf8());
        qputenv("FAKE_AGENT_STDOUT", reply.toUtf8());
        qputenv("FAKE_AGENT_EXIT", "0");
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", oldPath);
            for (const char *name : {"FAKE_AGENT_RECORD", "FAKE_AGENT_STDOUT", "FAKE_AGENT_EXIT"})
                qunsetenv(name);
        });
        const auto tellLog = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                qWarning().noquote() << home.logLines().join('\n');
        });

        Desk screen;
        xdotool({"mousemove", "5", "5"});
        RunningApp app(home);
        QTRY_VERIFY_WITH_TIMEOUT(screen.pills().size() == 1, 15000);
        const Window pill = screen.pills().first();
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter(QRegularExpression("INFO \\[app\\] ready$")).size() == 1, 30000);
        const qint64 pid = app.process.processId();
        const auto listening = [&] { return home.logLines().filter("INFO [ask] listening").size(); };
        // The microphone button sits left of the compact microphone chooser.
        // On a busy machine the page may miss a click or the speech model take
        // a while to load: click again until voice asking listens.
        const auto clickMic = [&] {
            const int before = listening();
            for (int i = 0; i < 4; ++i) {
                const QRect page = pillFrame(screen, pill);
                const QPoint mic(page.right() - 57, page.top() + 24);
                // Pointed at first, so the button is hovered when the click comes.
                xdotool({"mousemove", QString::number(mic.x()), QString::number(mic.y())});
                screen.settled(QRect(mic - QPoint(20, 20), QSize(40, 40)), 150, 3000);
                xdotool({"click", "1"});
                xdotool({"mousemove", "5", "5"});
                if (QTest::qWaitFor([&] { return listening() > before; }, 15000))
                    return true;
            }
            return false;
        };

        QVERIFY2(openHome(screen, pill), qPrintable(home.logTail()));
        QVERIFY(clickMic());
        QTRY_COMPARE_WITH_TIMEOUT(listening(), 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreamsOf(pid), 1, 10000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreamsOf(pid), 0, 10000);
        QCOMPARE(home.logLines().filter("INFO [ask] stop draft=").size(), 1);

        QVERIFY2(openHome(screen, pill), qPrintable(home.logTail()));
        QVERIFY(clickMic());
        QTRY_COMPARE_WITH_TIMEOUT(listening(), 2, 15000);
        QVERIFY(QProcess::startDetached("paplay", {"-d", "pelko_micsink", kSpeech}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] send draft=").size() == 1, 60000);
        QCOMPARE(home.logLines().filter(QRegularExpression("INFO \\[ask\\] pause heard \\(voice quiet")).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);
        const QString asked = QString::fromUtf8(TestSupport::readAll(record + "/stdin"));
        QVERIFY2(QRegularExpression("^QUESTION: \\S").match(asked).hasMatch(), qPrintable(asked));
        QCOMPARE(recordingStreamsOf(pid), 0);
    }
};

QTEST_GUILESS_MAIN(HomeDesktopTest)
#include "test_home_desktop.moc"
