// The windows opened from the pill and the tray are made ahead at rest, so
// that their first opening only puts on screen what is made. Every window of
// the app (each place in src/ that makes a QQuickView, and each WindowHost)
// is in the table below, made ahead or with why it is not; each window made
// ahead is made without showing or taking the keyboard, drawn once unseen,
// and its first show then makes nothing: the window is on screen at once,
// with the root and items it had. The making waits for the app to be at
// rest (RestGate): input of each kind, being busy, or a window shown starts
// the quiet time over, and input while a window is made puts its drawing off.
#include "app/rest_gate.h"
#include "app/window_host.h"
#include "allow_table.h"
#include "source_files.h"
#include "testsupport.h"
#include "wired_library.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSGRendererInterface>
#include <QtTest>

namespace {

// Each file of src/ that makes a window of its own, and what becomes of it.
const QHash<QString, QString> windowMakers = {
    {"app/window_host.cpp", "the window hosts: see WindowHost::madeAtRest() and the hosts left out below"},
    {"ui/windows/pill_controller.cpp", "the pill: made and shown at start"},
    {"app/meeting_notes_window.cpp",
     "not yet: the meeting's notepad, made at once on its first show (a meeting's start or the pill's notes button)"},
    {"ui/windows/text_action_window.cpp",
     "not yet: the rewrite panel, opened by the text action key over another app, made at its first request"},
};

// The window hosts not made ahead, by title, and why.
const QHash<QString, QString> hostsLeftOut = {
    {"Set up Corvalint Bar", "shown at the first start before anything is at rest, later only from Settings"},
};

int itemsUnder(QQuickItem *item)
{
    int count = 1;
    for (QQuickItem *child : item->childItems())
        count += itemsUnder(child);
    return count;
}

bool stillLoading(QQuickItem *item)
{
    if (item->inherits("QQuickLoader") && item->property("status").toInt() == 2 /* Loader.Loading */)
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), stillLoading);
}

// Counts the windows shown while it lives.
class ShowWatch : public QObject
{
public:
    ShowWatch() { qApp->installEventFilter(this); }
    ~ShowWatch() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWindowType())
            shown << static_cast<QWindow *>(watched)->title();
        return false;
    }
};

} // namespace

class WindowsMadeAheadTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // As the app draws its windows where OpenGL runs on the processor.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Made at once where no test drives the time.
        RestGate::shared().quiet = 0;
    }

    void everyWindowIsMadeAheadOrSaysWhyNot()
    {
        static const QRegularExpression makes(R"((make_unique<\w*(QQuickView|PanelView)>|new\s+(QQuickView|PanelView)\b))");
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"}))
            if (file.code.contains(makes))
                found << file.name;
        const QString mismatch =
            SourceFiles::tableMismatch(found, windowMakers, QStringLiteral("files that make a window the table does not list:"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));

        // Every host declared in the sources is one of WindowHost::all().
        static const QRegularExpression declared(R"(WindowHost\s+\w+\s*\{)");
        qsizetype hosts = 0;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".h", ".cpp"}))
            hosts += file.code.count(declared);
        QCOMPARE(hosts, WindowHost::all().size());
        for (WindowHost *host : WindowHost::all())
            QVERIFY2(WindowHost::madeAtRest().contains(host) != hostsLeftOut.contains(host->title),
                     qPrintable(host->title + ": made ahead, or left out with a reason, not both"));
    }

    void aWindowMadeAheadShowsAtOnceWhatWasMade()
    {
        TestSupport::TempHome home;
        TestSupport::WiredLibrary wired;
        for (WindowHost *host : WindowHost::madeAtRest()) {
            ShowWatch watch;
            QSignalSpy focus(qApp, &QGuiApplication::focusWindowChanged);
            bool made = false;
            host->makeAhead([&] { made = true; });
            QQuickView *window = host->window();
            QVERIFY2(window, qPrintable(host->title));
            QSignalSpy drawn(window, &QQuickWindow::afterRendering);
            QTRY_VERIFY_WITH_TIMEOUT(made, 30000);
            QVERIFY2(watch.shown.isEmpty(), qPrintable(host->title + " showed " + watch.shown.join(", ")));
            QVERIFY2(focus.isEmpty(), qPrintable(host->title));
            QVERIFY2(!window->isVisible(), qPrintable(host->title));
            // Its display window and its first drawing are made.
            QVERIFY2(window->handle(), qPrintable(host->title));
            QVERIFY2(!drawn.isEmpty(), qPrintable(host->title + " was not drawn ahead"));
            QQuickItem *root = host->rootItem();
            QVERIFY2(root, qPrintable(host->title));
            // Nothing the view does when it appears is done before it shows.
            if (host == &LibraryWindowController::shared().host)
                QVERIFY(!wired.selected);
            QTRY_VERIFY_WITH_TIMEOUT(!stillLoading(root), 30000);
            const int items = itemsUnder(root);

            host->show();
            QVERIFY2(window->isVisible(), qPrintable(host->title + " waited to be made"));
            QCOMPARE(host->window(), window);
            QCOMPARE(host->rootItem(), root);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(itemsUnder(root), items);
            if (host == &LibraryWindowController::shared().host)
                QCOMPARE(wired.selected, SidebarItem::page(SidebarItem::Kind::today));
            host->close();
            QVERIFY(!window->isVisible());
        }
    }

    void theGateWaitsForQuietAfterEachKindOfActivity_data()
    {
        QTest::addColumn<int>("kind");
        const char *kinds[] = {"key press", "key release", "mouse press", "mouse move", "wheel",
                               "a window shown", "the pill changing", "busy (recording or dictating)"};
        for (int kind = 0; kind < int(std::size(kinds)); ++kind)
            QTest::newRow(kinds[kind]) << kind;
    }
    void theGateWaitsForQuietAfterEachKindOfActivity()
    {
        QFETCH(int, kind);
        qint64 now = 0;
        RestGate gate(2000, [&] { return now; });
        bool busy = false;
        gate.busy = [&] { return busy; };
        QStringList ran;
        gate.whenAtRest(this, [&] { ran << "first"; });
        gate.whenAtRest(this, [&] { ran << "second"; });
        QWindow window;
        now = 2500;
        const QPointF at(5, 5);
        switch (kind) {
        case 0:
        case 1: {
            QKeyEvent key(kind == 0 ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
            QCoreApplication::sendEvent(&window, &key);
            break;
        }
        case 2: {
            QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &press);
            break;
        }
        case 3: {
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &move);
            break;
        }
        case 4: {
            QWheelEvent wheel(at, at, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &wheel);
            break;
        }
        case 5: window.show(); break;
        case 6: gate.stir(); break;
        case 7: busy = true; break;
        }
        gate.check();
        QVERIFY(ran.isEmpty());
        busy = false;
        now = 4499;
        gate.check();
        QVERIFY(ran.isEmpty());
        QVERIFY(!gate.atRest());
        // At rest: one piece per turn.
        now = 4500;
        QVERIFY(gate.atRest());
        gate.check();
        QCOMPARE(ran, QStringList{"first"});
        gate.check();
        QCOMPARE(ran, (QStringList{"first", "second"}));
    }

    // A window is begun only at rest, and input while its root is made puts
    // off its taking the root and its drawing to the rest after.
    void inputWhileAWindowIsMadePutsItOff()
    {
        TestSupport::TempHome home;
        TestSupport::WiredLibrary wired;
        RestGate &gate = RestGate::shared();
        qint64 now = 0;
        gate.setClock([&] { return now; });
        gate.quiet = 2000;
        const auto restore = qScopeGuard([&] {
            gate.setClock({});
            gate.quiet = 0;
        });
        WindowHost host{QStringLiteral("Made at rest"), QSize(620, 620), false, false,
                        QUrl(QStringLiteral("qrc:/qml/SettingsWindow.qml"))};
        QWindow other;
        WindowHost::makeAhead(QList<WindowHost *>{&host});
        now = 1000;
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QCoreApplication::sendEvent(&other, &key);
        now = 2999;
        gate.check();
        QVERIFY(!host.exists());
        now = 3000;
        gate.check();
        QVERIFY(host.exists());
        QSignalSpy drawn(host.window(), &QQuickWindow::afterRendering);

        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&other, &move);
        QTRY_VERIFY_WITH_TIMEOUT(host.incubated(), 30000);
        QCoreApplication::processEvents();
        now = 4999;
        gate.check();
        QVERIFY(!host.rootItem());
        QVERIFY(!host.window()->handle());
        QVERIFY(drawn.isEmpty());
        // At rest the window takes its root, and at the next turn draws it.
        now = 5000;
        gate.check();
        QVERIFY(host.rootItem());
        QVERIFY(!host.window()->handle());
        gate.check();
        QVERIFY(host.window()->handle());
        QVERIFY(!drawn.isEmpty());
        QVERIFY(!host.window()->isVisible());

        // Asked for while its root waits for a rest: it takes it and shows at once.
        WindowHost asked{QStringLiteral("Asked for meanwhile"), QSize(620, 620), false, false,
                         QUrl(QStringLiteral("qrc:/qml/SettingsWindow.qml"))};
        asked.makeAhead();
        QCoreApplication::sendEvent(&other, &key);
        QTRY_VERIFY_WITH_TIMEOUT(asked.incubated(), 30000);
        QCoreApplication::processEvents();
        QVERIFY(!asked.rootItem());
        asked.show();
        QVERIFY(asked.rootItem());
        QVERIFY(asked.window()->isVisible());
        asked.close();
    }
};

QTEST_MAIN(WindowsMadeAheadTest)
#include "test_windows_made_ahead.moc"
