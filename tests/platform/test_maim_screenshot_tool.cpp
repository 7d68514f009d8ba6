// uses-x-display
#include "platform/maim_screenshot_tool.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

class MaimScreenshotToolTest : public QObject
{
    Q_OBJECT
private slots:
    // The real tool on the test display: pressing Escape while it waits for
    // a region is a cancel.
    void maimEscapeCancels()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("no X display (run via scripts/test.sh)");
        if (QStandardPaths::findExecutable("maim").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("maim or xdotool is not installed");
        MaimScreenshotTool tool;
        std::optional<int> status;
        const QString path = ScreenshotCapture::temporaryImagePath();
        tool.capture(path, [&status](int s) { status = s; });
        // An Escape before maim holds the keyboard goes elsewhere: press
        // again until maim has answered, however long it takes to start.
        QElapsedTimer waited;
        waited.start();
        while (!status && waited.elapsed() < 60000) {
            QProcess::execute("xdotool", {"key", "Escape"});
            QTest::qWaitFor([&status] { return status.has_value(); }, 250);
        }
        QVERIFY(status.has_value());
        QVERIFY(*status != 0);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(MaimScreenshotToolTest)
#include "test_maim_screenshot_tool.moc"
