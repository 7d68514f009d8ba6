// uses-x-display
#include "platform/maim_screenshot_tool.h"
#include "testsupport.h"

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
        QTest::qWait(500);  // let maim grab the keyboard
        for (int i = 0; i < 20 && !status; ++i) {
            QProcess::execute("xdotool", {"key", "Escape"});
            QTest::qWait(250);
        }
        QTRY_VERIFY_WITH_TIMEOUT(status.has_value(), 10000);
        QVERIFY(*status != 0);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(MaimScreenshotToolTest)
#include "test_maim_screenshot_tool.moc"
