#include "platform/graphics_driver_preload.h"

#include <QFile>
#include <QtTest>

// The preload finds the system's Mesa driver file and loads it into the
// process, away from the calling thread.
class GraphicsDriverPreloadTest : public QObject
{
    Q_OBJECT

    static bool mapped(const QByteArray &file)
    {
        QFile maps("/proc/self/maps");
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(file);
    }

private slots:
    void loadsTheDriverInTheBackground()
    {
        if (GraphicsDriverPreload::driverFile().isEmpty())
            QSKIP("no Mesa driver installed");
        // The loader maps the file under the name it was opened by.
        QVERIFY(!mapped("swrast_dri.so"));
        qputenv("QT_QPA_PLATFORM", "xcb");  // as the app runs; offscreen loads no driver
        GraphicsDriverPreload::start();
        QTRY_VERIFY_WITH_TIMEOUT(mapped("swrast_dri.so"), 30000);
    }
};

QTEST_GUILESS_MAIN(GraphicsDriverPreloadTest)
#include "test_graphics_driver_preload.moc"
