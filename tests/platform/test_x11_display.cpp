// uses-x-display
// Whether OpenGL on a display is drawn by the processor: the app then draws
// its windows with Qt Quick's software renderer.
#include "platform/x11_display.h"

#include <QtTest>

// Checks the software-rendering decision twice: on made-up extension lists paired with values of
// LIBGL_ALWAYS_SOFTWARE, then on the list the running X server reports. Both tests change the
// process environment, so each sets or clears that variable before asking.
class X11DisplayTest : public QObject
{
    Q_OBJECT

private slots:
    void softwareOpenGlFromTheServersExtensions_data()
    {
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QByteArray>("alwaysSoftware");
        QTest::addColumn<bool>("software");
        // Has GLX but neither DRI2, DRI3 nor NV-GLX, so a row's answer turns on what it appends.
        const QStringList xvfb{"BIG-REQUESTS", "Composite", "GLX", "MIT-SHM", "Present", "RANDR", "XInputExtension"};
        QTest::newRow("Xvfb: no direct rendering") << xvfb << QByteArray() << true;
        QTest::newRow("no GLX at all") << QStringList{"RANDR", "XTEST"} << QByteArray() << true;
        QTest::newRow("Xorg with DRI3") << (xvfb + QStringList{"DRI3", "DRI2"}) << QByteArray() << false;
        QTest::newRow("Xorg with DRI2 only") << (xvfb + QStringList{"DRI2"}) << QByteArray() << false;
        QTest::newRow("NVIDIA's GLX") << (xvfb + QStringList{"NV-GLX", "NV-CONTROL"}) << QByteArray() << false;
        // The same list gives false without the variable; "1" alone turns the answer to true.
        QTest::newRow("DRI3, software asked for") << (xvfb + QStringList{"DRI3"}) << QByteArray("1") << true;
        QTest::newRow("DRI3, software turned off") << (xvfb + QStringList{"DRI3"}) << QByteArray("0") << false;
        // Names must match whole: a substring search would find DRI3 here and give false.
        QTest::newRow("a name that only contains DRI3") << (xvfb + QStringList{"XDRI3X"}) << QByteArray() << true;
    }

    void softwareOpenGlFromTheServersExtensions()
    {
        QFETCH(QStringList, extensions);
        QFETCH(QByteArray, alwaysSoftware);
        QFETCH(bool, software);
        // Empty stands for unset, so a value inherited from the shell can't decide these rows.
        if (alwaysSoftware.isEmpty())
            qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        else
            qputenv("LIBGL_ALWAYS_SOFTWARE", alwaysSoftware);
        QCOMPARE(X11::openGlDrawnInSoftware(extensions), software);
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
    }

    // The test display is an Xvfb: its OpenGL is Mesa's software one.
    void theTestDisplayDrawsInSoftware()
    {
        qunsetenv("LIBGL_ALWAYS_SOFTWARE");
        const std::optional<QStringList> extensions = X11::serverExtensions();
        QVERIFY(extensions);
        QVERIFY(extensions->contains("GLX"));
        QVERIFY(X11::openGlDrawnInSoftware(*extensions));
        // Kept to be put back: with DISPLAY unset, the extensions must come back as nullopt, not
        // as an empty list.
        const QByteArray display = qgetenv("DISPLAY");
        qunsetenv("DISPLAY");
        QVERIFY(!X11::serverExtensions());
        qputenv("DISPLAY", display);
    }
};

// Runs on a QCoreApplication, so Qt itself opens no display connection.
QTEST_GUILESS_MAIN(X11DisplayTest)
#include "test_x11_display.moc"
