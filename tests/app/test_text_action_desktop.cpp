// uses-x-display
// Text actions in the real app on the test display: a text field of this
// test holds selected text (and owns PRIMARY), Control+Alt+R opens the
// picker by the pointer, a typed instruction runs through a fake agent and
// Return puts the rewrite back in the field. With the field's window gone,
// Replace copies the rewrite instead. `--service fixGrammar` from a second
// start runs the grammar engine in the running app. A rewrite too long to
// show is kept whole; "Open whole" hands that file to the desktop.
#include "agents/ai_provider.h"
#include "agents/long_reply.h"
#include "dictation/text_action_state.h"
#include "library/context_library.h"
#include "library/settings.h"
#include "ui/windows/text_action_window.h"
#include "desktop_fixture.h"
#include "child_process.h"
#include "selected_text.h"

#include <QApplication>
#include <QQuickItem>
#include <QClipboard>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <X11/Xlib.h>

namespace {

bool xdotool(const QStringList &args)
{
    return TestSupport::runFor("xdotool", args) == 0;
}

int count(const TestSupport::TempHome &home, const QString &text)
{
    return int(home.logLines().filter(text).size());
}

// The name of the window that has the keyboard: typed keys go there.
QString focusedWindow()
{
    QProcess xdotool;
    xdotool.start("xdotool", {"getwindowfocus", "getwindowname"});
    if (!xdotool.waitForFinished(10000))
        return {};
    return QString::fromUtf8(xdotool.readAllStandardOutput()).trimmed();
}

bool fieldWindowGone()
{
    return TestSupport::runFor("xdotool", {"search", "--name", "^text action target$"}) != 0;
}

// A fresh home set up and the fake agent found as the user's own "claude",
// answering `reply` (a result object) and noting what it was given.
bool fakeClaude(TestSupport::DesktopFixture &fixture, const QByteArray &reply)
{
    if (fixture.useFakeAgent().isEmpty() || !fixture.agentReplies(reply))
        return false;
    fixture.setEnv("FAKE_AGENT_RECORD", (fixture.home.path() + "/record").toUtf8());
    return true;
}

// The app started over a field of the test's holding "teh cat sat", all of
// it selected, with the fake agent answering "The cat sat.".
bool startOverASelection(TestSupport::DesktopFixture &fixture, std::unique_ptr<QLineEdit> &field)
{
    if (!fakeClaude(fixture, R"({"type":"result","subtype":"success","is_error":false,"result":"The cat sat."})"))
        return false;
    field = TestSupport::selectedField("teh cat sat", "text action target");
    return field && fixture.start();
}

// Answers every run with the same text.
class FixedAgent : public CommandProvider
{
public:
    explicit FixedAgent(QString answer) : answer_(std::move(answer)) {}
    AgentResult run(const AgentRequest &) override { return AgentResult::success(answer_); }

private:
    QString answer_;
};

} // namespace

class TextActionDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
        if (QProcess::execute("xdotool", {"version"}) != 0)
            QSKIP("xdotool is missing");
    }

    void rewriteAndReplace()
    {
        TestSupport::DesktopFixture fixture;
        QVERIFY(fakeClaude(
            fixture,
            R"({"type":"result","subtype":"success","is_error":false,"result":"The cat sat on the mat.\n<<<Quibblewort-NOTES>>>\n- Fixed the spelling"})"));
        TestSupport::TempHome &home = fixture.home;
        const QString record = home.path() + "/record";

        auto field = TestSupport::selectedField("teh cat sat on teh mat", "text action target");
        QVERIFY(field);
        QGuiApplication::clipboard()->setText("what the user had");

        QVERIFY2(fixture.start(), fixture.tail());
        QVERIFY(xdotool({"mousemove", "300", "200"}));

        QVERIFY(xdotool({"key", "ctrl+alt+r"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] service picker on 22 characters from") == 1, 15000);
        // The picker takes the typed instruction once it has the keyboard;
        // Return runs it.
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), QString("Corvalint Bar"), 15000);
        QVERIFY(xdotool({"type", "--delay", "20", "fix the spelling"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] pelko-instruction done") == 1, TestSupport::workWaitMs);
        const QString input = QString::fromUtf8(TestSupport::readAll(record + "/stdin"));
        QCOMPARE(input, QString("## SELECTED TEXT\nteh cat sat on teh mat"));

        // Return now replaces: the field gets the rewrite, the clipboard comes back.
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] replace in ") == 1, 15000);
        QVERIFY2(count(home, ": posted(restored: ") == 1, qPrintable(home.logLines().filter("[text]").join('\n')));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString("The cat sat on the mat."), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("what the user had"), 5000);

        // The field's window goes away before Replace: the rewrite is copied.
        field.reset();
        field = TestSupport::selectedField("teh end", "text action target");
        QVERIFY(field);
        QVERIFY(xdotool({"key", "ctrl+alt+r"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] service picker on 7 characters from") == 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), QString("Corvalint Bar"), 15000);
        QVERIFY(xdotool({"type", "--delay", "20", "fix it"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] pelko-instruction done") == 2, TestSupport::workWaitMs);
        field.reset();
        QTRY_VERIFY_WITH_TIMEOUT(fieldWindowGone(), 10000);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] replace: no source window; copied") == 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("The cat sat on the mat."), 5000);

        // A second start with --service hands the request to the running app,
        // which runs that message's engine straight away.
        field = TestSupport::selectedField("teh cat", "text action target");
        QVERIFY(field);
        QCOMPARE(TestSupport::runFor(PELKO_APP_BINARY, {"--service", "fixGrammar"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] service grammar on 7 characters from") == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] grammar done") == 1, TestSupport::workWaitMs);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString("The cat sat on the mat."), 15000);
    }

    // Made ahead while the app rests, the panel opens as at a first request:
    // by the pointer, with the keyboard, the typed instruction runs on the
    // selection, and Escape closes it.
    void panelMadeAheadOpensByThePointer()
    {
        TestSupport::DesktopFixture fixture;
        std::unique_ptr<QLineEdit> field;
        QVERIFY2(startOverASelection(fixture, field), fixture.tail());
        TestSupport::TempHome &home = fixture.home;
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [app] window made ahead: TextActionView.qml") == 1,
                                 TestSupport::workWaitMs);
        const TestSupport::Desk &desk = fixture.screen;
        QVERIFY(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).isEmpty());

        QVERIFY(xdotool({"mousemove", "300", "200"}));
        QVERIFY(xdotool({"key", "ctrl+alt+r"}));
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), QString("Corvalint Bar"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).size(), 1, 15000);
        // Below and right of the pointer, its frame aside.
        const QRect frame = desk.geometry(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).first());
        QVERIFY2(QRect(300, 200, 80, 80).contains(frame.topLeft()), qPrintable(QString("at %1,%2").arg(frame.x()).arg(frame.y())));
        QVERIFY(xdotool({"type", "--delay", "20", "fix the spelling"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] pelko-instruction done") == 1, TestSupport::workWaitMs);
        QCOMPARE(QString::fromUtf8(TestSupport::readAll(home.path() + "/record/stdin")),
                 QString("## SELECTED TEXT\nteh cat sat"));
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).isEmpty(), 15000);
    }

    // Return held down before the rewrite's window takes the keyboard does
    // not press Replace there; pressed anew after its release, it does.
    void heldReturnWaitsForAFreshPress()
    {
        TestSupport::DesktopFixture fixture;
        std::unique_ptr<QLineEdit> field;
        QVERIFY2(startOverASelection(fixture, field), fixture.tail());
        TestSupport::TempHome &home = fixture.home;
        QCOMPARE(TestSupport::runFor(PELKO_APP_BINARY, {"--service", "fixGrammar"}), 0);
        DESK_WAIT(count(home, "INFO [text] grammar done") == 1, TestSupport::workWaitMs);
        DESK_WAIT(focusedWindow() == "Corvalint Bar", 15000);
        QProcess focus;
        focus.start("xdotool", {"getwindowfocus"});
        QVERIFY(focus.waitForFinished(10000));
        const QString panel = QString::fromUtf8(focus.readAllStandardOutput()).trimmed();

        // Return goes down in the field's window and stays down while the
        // rewrite's window comes back to the front.
        QVERIFY(xdotool({"search", "--name", "^text action target$", "windowactivate", "--sync"}));
        DESK_WAIT(focusedWindow() == "text action target", 15000);
        QVERIFY(xdotool({"keydown", "Return"}));
        QVERIFY(xdotool({"windowactivate", "--sync", panel}));
        DESK_WAIT(count(home, "INFO [keys] Return is held; it acts again once pressed anew") == 1, 15000);
        QCOMPARE(count(home, "INFO [text] replace in "), 0);
        QVERIFY(xdotool({"keyup", "Return"}));
        QCOMPARE(focusedWindow(), QString("Corvalint Bar"));
        QVERIFY(xdotool({"key", "Return"}));
        DESK_WAIT(count(home, "INFO [text] replace in ") == 1, 15000);
        DESK_WAIT(field->text() == "The cat sat.", 15000);
    }

    // A rewrite longer than the panel shows: the app keeps it whole, the
    // panel says it was cut, and a click on "Open whole" hands the kept file
    // to the desktop's opener (a stand-in xdg-open here).
    void longRewriteOpensWhole()
    {
        QString whole;
        for (int i = 0; whole.size() <= LongReply::kShownChars; ++i)
            whole += QStringLiteral("Sentence %1 of a rewrite that does not know when to stop.\n").arg(i);
        TestSupport::DesktopFixture fixture;
        QVERIFY(fakeClaude(fixture, TestSupport::DesktopFixture::agentResult(whole)));
        TestSupport::TempHome &home = fixture.home;
        const QString opened = home.path() + "/opened";
        QVERIFY(fixture.addProgram("xdg-open", "printf '%s\\n' \"$1\" >> '" + opened.toUtf8() + "'"));

        auto field = TestSupport::selectedField("teh", "text action target");
        QVERIFY(field);
        QVERIFY2(fixture.start(), fixture.tail());
        QVERIFY(xdotool({"mousemove", "300", "200"}));
        QCOMPARE(TestSupport::runFor(PELKO_APP_BINARY, {"--service", "fixGrammar"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] grammar done") == 1, TestSupport::workWaitMs);
        const QStringList kept = home.logLines().filter("INFO [text] the rewrite has ");
        QCOMPARE(kept.size(), 1);
        const QString path = kept.first().section("; kept whole in ", 1);
        QCOMPARE(QString::fromUtf8(TestSupport::readAll(path)), whole.trimmed());  // as the agent runner gives it

        // Where the button lies: the same panel laid out here over the same texts.
        const TestSupport::Desk &desk = fixture.screen;
        QTRY_COMPARE_WITH_TIMEOUT(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).size(), 1,
                                  TestSupport::workWaitMs);
        const QRect frame = desk.geometry(desk.windows("Corvalint Bar", TextActionWindow::defaultSize).first());
        QPoint spot;
        {
            ContextLibrary::shared().bootstrap();
            CommandProviders::setProvider(AIProvider::claude, std::make_shared<FixedAgent>(whole));
            const auto noAgent = qScopeGuard([] { CommandProviders::setProvider(AIProvider::claude, nullptr); });
            TextActionState state;
            state.services.keptFolder = home.path() + "/measure";
            spot = fixture
                       .measure(frame, {"openWholeButton"},
                                [&](QQuickItem *) { state.start("teh", QString("grammar"), std::nullopt); },
                                QUrl("qrc:/qml/TextActionView.qml"), {{"action", QVariant::fromValue<QObject *>(&state)}})
                       .value(0)
                       .center();
            QVERIFY(!spot.isNull());
        }  // the measuring window has gone before the click
        field.reset();

        QVERIFY(desk.settled(frame, 200, 15000));
        // The panel lays out a quarter of a million characters: on busy cores
        // it takes the click many seconds late.
        QVERIFY(xdotool({"mousemove", QString::number(spot.x()), QString::number(spot.y()), "click", "1"}));
        const QString url = QUrl::fromLocalFile(path).toString();
        QTRY_VERIFY2_WITH_TIMEOUT(count(home, "INFO [text] opened " + url) == 1,
                                  qPrintable(home.logLines().filter("[text]").join('\n')),
                                  TestSupport::workWaitMs);
        // The desktop gets the file as its URL or its path.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(opened), TestSupport::workWaitMs);
        const QString given = QString::fromUtf8(TestSupport::readAll(opened)).trimmed();
        QVERIFY2(given == url || given == path, qPrintable(given));
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TextActionDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_text_action_desktop.moc"
