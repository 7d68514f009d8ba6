// uses-x-display
// Text actions in the real app on the test display: a text field of this
// test holds selected text (and owns PRIMARY), Control+Alt+R opens the
// picker by the pointer, a typed instruction runs through a fake agent and
// Return puts the rewrite back in the field. With the field's window gone,
// Replace copies the rewrite instead. `--service fixGrammar` from a second
// start runs the grammar engine in the running app.
#include "child_process.h"
#include "desktop_fixture.h"
#include "platform/x11_active_windows.h"

#include <QApplication>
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

// A field holding `text`, all of it selected and owning PRIMARY, in front.
std::unique_ptr<QLineEdit> selectedField(const QString &text)
{
    auto field = std::make_unique<QLineEdit>(text);
    field->setWindowTitle("text action target");
    field->resize(600, 40);
    field->move(40, 40);
    field->show();
    if (!QTest::qWaitForWindowExposed(field.get()))
        return nullptr;
    X11ActiveWindows windows;
    windows.activate(WindowInfo{quint64(field->winId()), 0, {}, {}, {}});
    if (!QTest::qWaitFor([&] { return field->hasFocus(); }, 5000))
        return nullptr;
    field->selectAll();
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    return field;
}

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
        const TestSupport::TempHome &home = fixture.home;
        // The fake agent, found as the user's own "claude".
        const QString record = home.path() + "/record";
        const QString reply = home.path() + "/reply.json";
        QVERIFY(TestSupport::writeFile(
            reply, R"({"type":"result","subtype":"success","is_error":false,"result":"The cat sat on the mat.\n<<<Quibblewort-NOTES>>>\n- Fixed the spelling"})"));
        QVERIFY(!fixture.useFakeAgent().isEmpty());
        fixture.setEnv("FAKE_AGENT_RECORD", record.toUtf8());
        fixture.setEnv("FAKE_AGENT_STDOUT", reply.toUtf8());
        fixture.setEnv("FAKE_AGENT_EXIT", "0");

        auto field = selectedField("teh cat sat on teh mat");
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
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] pelko-instruction done") == 1, 20000);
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
        field = selectedField("teh end");
        QVERIFY(field);
        QVERIFY(xdotool({"key", "ctrl+alt+r"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] service picker on 7 characters from") == 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(focusedWindow(), QString("Corvalint Bar"), 15000);
        QVERIFY(xdotool({"type", "--delay", "20", "fix it"}));
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] pelko-instruction done") == 2, 20000);
        field.reset();
        QTRY_VERIFY_WITH_TIMEOUT(fieldWindowGone(), 10000);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] replace: no source window; copied") == 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString("The cat sat on the mat."), 5000);

        // A second start with --service hands the request to the running app,
        // which runs that message's engine straight away.
        field = selectedField("teh cat");
        QVERIFY(field);
        QCOMPARE(TestSupport::runFor(PELKO_APP_BINARY, {"--service", "fixGrammar"}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] service grammar on 7 characters from") == 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(count(home, "INFO [text] grammar done") == 1, 20000);
        QVERIFY(xdotool({"key", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(field->text(), QString("The cat sat on the mat."), 15000);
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
