// uses-x-display
// The transcript view in a real window on the test display: a click from
// xdotool on a line's "Play from here" capsule moves the shared player there
// and plays.
#include "memory_sound_server.h"
#include "audio_test_helpers.h"
#include "testsupport.h"

#include "library/context_library.h"
#include "ui/capture/playback.h"
#include "ui/windows/qml_runtime.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using TestSupport::segment;

namespace {

// Searches depth first through the visual children, an item before its children, and gives the
// first match or null. QObject's own findChild() follows object parents instead, which items made
// by a view need not have.
QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

} // namespace

class TranscriptDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void clickPlaysFromTheLine()
    {
        if (QGuiApplication::platformName() != "xcb")
            QSKIP("needs the test display: run scripts/test-services.sh");
        TestSupport::TempHome home;
        ContextLibrary::shared().bootstrap();
        MemorySoundServer server;
        SoundServer::setShared(&server);
        const QList<TranscriptSegment> lines = {segment(Speaker::me, 0, "Good morning everyone"),
                                                segment(Speaker::them, 8, "The numbers are in")};
        auto record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Standup", {"mic"},
                                                            QDateTime::currentDateTime().addSecs(-60));
        // Lines and sound are written before the view is made, since the view gets only the
        // folder.
        ContextLibrary::shared().writeTranscript(lines, record);
        QVERIFY(!AudioTest::writeToneTrack(record.folder, "them", 14, 660, true).isEmpty());

        QQuickView window(&QmlRuntime::engine(), nullptr);
        // Must come before setSource(), which creates the root item with these values.
        window.setInitialProperties({{"folder", record.folder}});
        window.setSource(QUrl("qrc:/qml/TranscriptView.qml"));
        QVERIFY(window.rootObject());
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.setPosition(100, 100);
        window.resize(640, 420);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(Playback::shared().isReady(), 10000);

        QQuickItem *row = nullptr;  // the lines are read and worked out on a worker
        // The assignment is part of the condition, so each try searches again until the row
        // exists. Its name carries the id of the second line.
        QTRY_VERIFY((row = find(window.rootObject(), "row-" + lines[1].id.toString(QUuid::WithoutBraces))));
        auto *capsule = find(row, "playCapsule");
        QVERIFY(capsule && capsule->isVisible());
        // From the capsule's own coordinates to the window's, then to the screen's, which xdotool
        // takes. The two agree only at a display scale of 1.
        const QPoint at = window.mapToGlobal(
            capsule->mapToScene(QPointF(capsule->width() / 2, capsule->height() / 2)).toPoint());
        QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())}), 0);
        // The click waits until the row has seen the pointer, so move and click are separate
        // calls.
        QTRY_VERIFY(row->property("hover").toBool());
        QCOMPARE(QProcess::execute("xdotool", {"click", "1"}), 0);
        QTRY_VERIFY(Playback::shared().isPlaying());
        // The line was made with 8 and play begins 0.6 ahead of it, at 7.4; a jump to 8 itself
        // would fail.
        QVERIFY(qAbs(Playback::shared().currentTime() - 7.4) < 0.01);
        QTRY_VERIFY(row->property("isPlaying").toBool());
        Playback::shared().pause();
        SoundServer::setShared(nullptr);
    }
};

// A main of its own, because Qt picks the platform when the application object is made and the
// variable must be set by then. Without DISPLAY it stays untouched, and the test skips itself on
// any platform but xcb.
int main(int argc, char **argv)
{
    // A real window on the test display when there is one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    TranscriptDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_transcript_desktop.moc"
