// uses-x-display uses-audio-server
// The real app on the test display with a meeting in ten minutes and one
// promise due: a click on the resting pill opens its home page with both, a
// click in another window closes it, and Down and Return start notes for the
// meeting. Its microphone button asks by voice: a question spoken into the
// virtual microphone is sent on a pause, and Escape closes the page with the
// microphone.
#include "desktop_fixture.h"
#include "library/capture_record.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <X11/Xlib.h>

namespace {

const char *kSpeech = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav";

using TestSupport::Desk;
using TestSupport::clickAt;
using TestSupport::openHome;
using TestSupport::pillFrame;
using TestSupport::xdotool;

// The media names of the app's recording streams on the sound server.
QStringList recordingStreams(qint64 pid)
{
    QProcess pactl;
    pactl.start("pactl", {"-f", "json", "list", "source-outputs"});
    if (!pactl.waitForFinished(10000) || pactl.exitCode() != 0)
        return {"(pactl failed)"};
    QStringList names;
    for (const QJsonValue &entry : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array()) {
        const QJsonObject props = entry["properties"].toObject();
        if (props["application.process.id"].toString().toLongLong() == pid)
            names << props["media.name"].toString();
    }
    return names;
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
        // No set-up window, and no reminder of the promise holding the pill.
        TestSupport::DesktopFixture desk("promiseRemindersEnabled=false\ndailyIdeasEnabled=false");
        const TestSupport::TempHome &home = desk.home;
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
        desk.setEnv("PELKO_CALENDARS", calendars.toUtf8());

        const Desk &screen = desk.screen;
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = screen.pills().first();
        QTRY_VERIFY_WITH_TIMEOUT(!home.logLines().filter("agenda: 1 events").isEmpty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);

        // A click on the resting pill opens the home page with the new note,
        // the meeting and the promise.
        QVERIFY2(openHome(desk, pill), qPrintable(home.logTail()));
        QTRY_VERIFY_WITH_TIMEOUT(
            !home.logLines().filter(QRegularExpression("INFO \\[pill\\] home: now, event-sync-1@\\d+, promise-p-aaa001$"))
                 .isEmpty(),
            5000);
        // Header, three rows under two headings and the footer.
        QTRY_VERIFY2_WITH_TIMEOUT(pillFrame(screen, pill).height() > 48 + 3 * 40 + 40,
                                  qPrintable(QStringLiteral("the pill's frame: %1x%2")
                                                 .arg(pillFrame(screen, pill).width())
                                                 .arg(pillFrame(screen, pill).height())),
                                  10000);

        // A click in another window closes the page.
        Window other = XCreateSimpleWindow(screen.d, DefaultRootWindow(screen.d), 20, 20, 200, 150, 0, 0, 0xffffff);
        XMapWindow(screen.d, other);
        XSync(screen.d, False);
        QVERIFY(clickAt(QPoint(100, 80)));
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);
        XDestroyWindow(screen.d, other);
        XSync(screen.d, False);

        // Open again: Down selects the meeting, Return takes notes for it.
        // The page asks for the keyboard as it opens; keys typed before it
        // has it go to no one, and a busy app may still take them in before
        // its page is ready for them. When neither key did anything, or the
        // page did not open in time, the page is closed and opened afresh,
        // as a user would.
        QString folder;
        const auto started = [&] {
            return !(folder = folderOf(home.root(), "meeting")).isEmpty() || desk.count("INFO [capture] start pressed") > 0;
        };
        for (int attempt = 0; attempt < 3 && !started(); ++attempt) {
            if (pillFrame(screen, pill).width() == 560) {
                QVERIFY(xdotool({"key", "Escape"}));
                QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).width() != 560, 10000);
            }
            if (!openHome(desk, pill))
                continue;
            QTRY_VERIFY_WITH_TIMEOUT(screen.hasFocus(pill), 10000);
            QVERIFY(xdotool({"key", "Down"}));
            QVERIFY(xdotool({"key", "Return"}));
            QTest::qWaitFor(started, 8000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!(folder = folderOf(home.root(), "meeting")).isEmpty(), 15000);
        // The capture belongs to the meeting (its meta.json follows its folder).
        auto eventOf = [&] {
            const auto meta = CaptureMeta::decode(TestSupport::readAll(folder + "/meta.json"));
            return meta ? meta->eventID.value_or("none") : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(eventOf(), QString("sync-1"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pillFrame(screen, pill).width() != 560, 10000);
    }

    void homePageAsksByVoice()
    {
        if (!QFile::exists(kSpeech))
            QSKIP("pocketsphinx-testdata is not installed");
        TestSupport::DesktopFixture desk("promiseRemindersEnabled=false\ndailyIdeasEnabled=false");
        const TestSupport::TempHome &home = desk.home;
        const QString record = home.path() + "/record";
        QVERIFY(!desk.useFakeAgent().isEmpty());
        desk.setEnv("FAKE_AGENT_RECORD", record.toUtf8());
        QVERIFY(desk.agentReplies(TestSupport::DesktopFixture::agentResult("Ana owns it.")));

        const Desk &screen = desk.screen;
        QVERIFY2(desk.startWithPill(), desk.tail());
        const Window pill = screen.pills().first();
        const qint64 pid = desk.app->process.processId();
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);

        // The microphone button, left of the microphone chooser at the end
        // of the field's row. The window takes the page's outline at once
        // while the page grows into it, and the outline grows again as its
        // rows come in: the button is clicked once it is drawn there (its
        // square holds more than one colour) and the page, read afresh each
        // time, stands still.
        auto clickMicrophone = [&] {
            QPoint button;
            const auto ready = [&] {
                const QRect page = pillFrame(screen, pill);
                button = QPoint(page.right() - 10 - 24 - 10 - 13, page.top() + 24);
                const QImage image = screen.grab(QRect(button - QPoint(8, 8), QSize(17, 17)));
                bool drawn = false;
                for (int y = 0; y < image.height() && !drawn; ++y)
                    for (int x = 0; x < image.width() && !drawn; ++x)
                        drawn = image.pixel(x, y) != image.pixel(0, 0);
                return drawn && screen.settled(page, 300, 2000) && pillFrame(screen, pill) == page;
            };
            return QTest::qWaitFor(ready, 10000) && clickAt(button) && xdotool({"mousemove", "5", "5"});
        };
        const auto listening = [&] { return desk.count("INFO [ask] listening"); };

        // Escape with the field empty closes the page, and the microphone with it.
        QVERIFY2(openHome(desk, pill), desk.tail());
        QVERIFY(clickMicrophone());
        QTRY_COMPARE_WITH_TIMEOUT(listening(), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(recordingStreams(pid).contains("ask-mic"), 10000);
        QCOMPARE(pillFrame(screen, pill).width(), 560);
        QTRY_VERIFY_WITH_TIMEOUT(screen.hasFocus(pill), 10000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillFrame(screen, pill).width(), 46, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(pid), QStringList(), 10000);
        QCOMPARE(desk.count("INFO [ask] stop draft=0 chars"), 1);

        // A question spoken after a click on the microphone is sent once the
        // room goes quiet.
        QVERIFY2(openHome(desk, pill), desk.tail());
        QVERIFY(clickMicrophone());
        QTRY_COMPARE_WITH_TIMEOUT(listening(), 2, 15000);
        QVERIFY(QProcess::startDetached("paplay", {"-d", "pelko_micsink", kSpeech}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.count("INFO [ask] send draft=") == 1, 60000);
        QVERIFY(desk.count("INFO [ask] pause heard (voice quiet") == 1);
        QTRY_VERIFY_WITH_TIMEOUT(desk.count("INFO [ask] answer shown in the pill") == 1, 60000);
        const QString asked = QString::fromUtf8(TestSupport::readAll(record + "/stdin"));
        QVERIFY2(QRegularExpression("^QUESTION: \\S").match(asked).hasMatch(), qPrintable(asked));
        QTRY_COMPARE_WITH_TIMEOUT(recordingStreams(pid), QStringList(), 10000);
    }
};

QTEST_GUILESS_MAIN(HomeDesktopTest)
#include "test_home_desktop.moc"
