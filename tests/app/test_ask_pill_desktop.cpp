// uses-x-display uses-audio-server
// The real app on the test display with a fake Claude Code: Control+Alt+A
// opens the Ask band, a typed question and Return show the asking band, then
// the answer page, whose source row opens the Library; an answer proposing
// reminders is reviewed in the pill and its button writes the to-dos into
// the calendar folder.
#include "desktop_fixture.h"
#include "ical_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using TestSupport::Desk;
using TestSupport::xdotool;

namespace {

// The pill's own rectangle: its click area less the margins around it.
QRect pillRect(const Desk &desk, Window pill)
{
    const QList<QRect> shape = desk.inputShape(pill);
    return shape.isEmpty() ? QRect() : shape.first().adjusted(6, 4, -6, -4);
}

void reply(const QString &path, const QString &answer)
{
    const QJsonObject result{{"type", "result"}, {"subtype", "success"}, {"is_error", false}, {"result", answer}};
    QVERIFY(TestSupport::writeFile(path, QJsonDocument(result).toJson(QJsonDocument::Compact)));
}

} // namespace

class AskPillDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void askTypedAndReview()
    {
        TestSupport::DesktopFixture fixture;
        const TestSupport::TempHome &home = fixture.home;
        const QString calendars = home.path() + "/.calendars";
        QDir().mkpath(calendars);
        // The fake agent, found as the user's own "claude".
        const QString record = home.path() + "/record";
        const QString replyFile = home.path() + "/reply.json";
        reply(replyFile, "Ana owns the launch.\nSOURCES: memory/ideas.md");
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        fixture.setEnv("FAKE_AGENT_RECORD", record.toUtf8());
        fixture.setEnv("FAKE_AGENT_STDOUT", replyFile.toUtf8());
        fixture.setEnv("FAKE_AGENT_EXIT", "0");

        const Desk &desk = fixture.screen;
        // The hot keys are grabbed by the time the app says it is ready.
        QVERIFY2(fixture.startWithPill(), fixture.tail());
        const Window pill = desk.pills().first();

        // The band, 480 × 44; typing stops the voice question it started.
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).size(), QSize(480, 44), 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        // The band asks for the keyboard as it opens: type once it has it.
        QTRY_VERIFY_WITH_TIMEOUT(desk.hasFocus(pill), 10000);
        // No "a", "b", "n" or "s" in it: a late key could read as a hot key.
        QVERIFY(xdotool({"type", "--delay", "40", "who do i owe"}));
        QVERIFY(xdotool({"key", "Return"}));
        // The asking band, then the answer page of 480 with its source row.
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 1, 30000);
        const QString asked = QString::fromUtf8(TestSupport::readAll(record + "/stdin"));
        QVERIFY2(asked.startsWith("QUESTION: who do i owe\n"), qPrintable(asked));
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).width(), 480, 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        QRect page = pillRect(desk, pill);
        // The source row sits right above the button row; it opens the Library.
        const QPoint source(page.center().x(), page.bottom() - 14 - 30 - 16);
        // Under load the page may still be fading in: click again until it opens.
        bool opened = false;
        for (int i = 0; i < 3 && !opened; ++i) {
            QVERIFY(xdotool({"mousemove", QString::number(source.x()), QString::number(source.y()), "click", "1"}));
            opened = QTest::qWaitFor([&] { return !desk.windows("Corvalint Bar Library").isEmpty(); }, 5000);
        }
        QVERIFY(opened);
        xdotool({"mousemove", "5", "5"});
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).size(), QSize(46, 10), 10000);

        // An answer proposing reminders: the review, 460 wide, and its button.
        // Without a window manager the Library stays stacked over the pill.
        QVERIFY(xdotool({"windowraise", QString::number(pill)}));
        reply(replyFile, "Two things:\n- [ ] Call the vet\n- [ ] Pick up the keys\nACTION: reminders");
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).size(), QSize(480, 44), 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        // The band asks for the keyboard as it opens: type once it has it.
        QTRY_VERIFY_WITH_TIMEOUT(desk.hasFocus(pill), 10000);
        QVERIFY(xdotool({"type", "--delay", "40", "to do?"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [ask] answer shown in the pill").size() == 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(pillRect(desk, pill).width(), 460, 10000);
        QVERIFY(desk.settled(pillRect(desk, pill), 150, 10000));
        page = pillRect(desk, pill);
        // "Add 2 reminders", the primary button at the trailing end of the last row.
        const QPoint add(page.right() - 16 - 40, page.bottom() - 14 - 15);
        QVERIFY(xdotool({"mousemove", QString::number(add.x()), QString::number(add.y()), "click", "1"}));
        QTRY_VERIFY_WITH_TIMEOUT(home.logLines().filter("INFO [action] pill review reminders: Added 2 to Reminders").size() == 1,
                                 10000);
        QStringList todos;
        TestSupport::forEachIcalComponent(calendars + "/corvalint-bar", ICAL_VTODO_COMPONENT,
                                          [&todos](const QString &, icalcomponent *c) {
                                              todos << QString::fromUtf8(icalcomponent_get_summary(c));
                                          });
        todos.sort();
        QCOMPARE(todos, (QStringList{"Call the vet", "Pick up the keys"}));
        xdotool({"mousemove", "5", "5"});
    }
};

QTEST_GUILESS_MAIN(AskPillDesktopTest)
#include "test_ask_pill_desktop.moc"
