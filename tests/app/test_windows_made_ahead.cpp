// The windows opened from the pill, the tray and the hot keys are made ahead
// at rest, so that their first opening only puts on screen what is made.
// Every window of the app (each place in src/ that makes a QQuickView, and
// each WindowHost) is in the table below, made ahead or with why it is not;
// each window made ahead is made without showing or taking the keyboard,
// drawn once unseen, and its first show then makes nothing: the window is on
// screen at once, with the root and items it had. The making waits for the app to be at
// rest (RestGate): input of each kind, being busy, or a window shown starts
// the quiet time over, and input while a window is made puts its drawing off.
#include "app/meeting_notes_window.h"
#include "app/rest_gate.h"
#include "app/window_host.h"
#include "dictation/text_action_state.h"
#include "library/context_library.h"
#include "ui/windows/text_action_window.h"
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
    {"app/meeting_notes_window.cpp", "the meeting's notepad: made ahead at rest after the window hosts"},
    {"ui/windows/text_action_window.cpp", "the rewrite panel: made ahead at rest after the meeting's notepad"},
};

// The windows made ahead that are not window hosts, by the file that makes
// each, and the call that has the app make it ahead at rest.
const QHash<QString, QString> madeAheadBy = {
    {"app/meeting_notes_window.cpp", "MeetingNotesWindow::shared().makeAhead("},
    {"ui/windows/text_action_window.cpp", "textWindow->makeAhead("},
};

// What a view may draw off screen first (a layer, a shader effect, a mask):
// where the windows are drawn by the processor each of those is drawn into
// an image of its own every frame it changes, and again at a window's first
// show, so that a window opened over other apps would stall on it. By file
// and what it uses, with why it may stay.
const QHash<QString, QString> drawnOffscreen = {
    {"ui/pill/qml/PillView.qml: layer.enabled",
     "only while the pill fades (opacity under 1), so that its surface and content fade as one; "
     "the pill is on screen from the start, never first shown over another app"},
};

// A window the app makes ahead, as the test drives it.
struct MadeAhead
{
    QString name;
    std::function<void(std::function<void()> done)> make;
    std::function<QQuickView *()> window;
    std::function<QQuickItem *()> root;
    std::function<void()> show;
    std::function<void()> close;
};

// The window hosts not made ahead, by title, and why.
const QHash<QString, QString> hostsLeftOut = {
    {"Set up Corvalint Bar", "shown at the first start before anything is at rest, later only from Settings"},
};

// The items of a window that show what it is shown for (the chips of the
// capture the notepad shows): made at the show, from that data, not ahead.
const QStringList madeForWhatIsShown = {"chips"};

int itemsUnder(QQuickItem *item)
{
    int count = 1;
    if (madeForWhatIsShown.contains(item->objectName()))
        return count;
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

        // The windows made ahead outside the hosts are, by the app.
        QString application;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".cpp"}))
            if (file.name == QLatin1String("app/application.cpp"))
                application = file.code;
        for (auto it = madeAheadBy.cbegin(); it != madeAheadBy.cend(); ++it) {
            QVERIFY2(windowMakers.value(it.key()).contains(QLatin1String("made ahead at rest")), qPrintable(it.key()));
            QVERIFY2(application.contains(it.value()), qPrintable(it.key() + ": the app does not call " + it.value()));
        }
    }

    // The making ahead (a root made a piece per frame, taken at a rest, the
    // window drawn once unseen, a show meanwhile taking what is made) is
    // written once, in ViewAhead: every window of the app made ahead, the
    // window hosts too, goes through it.
    void theMakingAheadIsWrittenOnce()
    {
        static const QRegularExpression flow(R"(\b(QQmlIncubator|RootIncubator|forceCompletion|incubationController)\b)");
        QStringList found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".h", ".cpp"}))
            if (file.code.contains(flow))
                found << file.name;
        found.sort();
        QCOMPARE(found, (QStringList{"ui/windows/view_ahead.cpp", "ui/windows/view_ahead.h"}));
    }

    // No view draws through a layer or an effect but those listed: each is
    // drawn into an image of its own, at a window's first show too.
    void everyLayerOrEffectIsListed()
    {
        static const QRegularExpression offscreen(
            R"(\b(layer\.enabled|layer\.effect|ShaderEffectSource|ShaderEffect|OpacityMask|MultiEffect|FastBlur|GaussianBlur|DropShadow)\b)");
        QList<SourceFiles::Found> found;
        for (const SourceFiles::File &file : SourceFiles::files(SourceFiles::srcRoot(), {".qml"})) {
            for (auto it = offscreen.globalMatch(file.code); it.hasNext();) {
                const auto match = it.next();
                found << SourceFiles::Found{file.name + ": " + match.captured(1),
                                            file.name + ":" + QString::number(SourceFiles::lineAt(file.text, match.capturedStart()))
                                                + ": " + match.captured(1)};
            }
        }
        const QString mismatch = SourceFiles::tableMismatch(
            found, drawnOffscreen, QStringLiteral("layers or effects drawn off screen (draw the look with plain items instead, or list why not):"));
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }

    void aWindowMadeAheadShowsAtOnceWhatWasMade()
    {
        TestSupport::TempHome home;
        TestSupport::WiredLibrary wired;
        WindowHost *library = &LibraryWindowController::shared().host;
        QList<MadeAhead> windows;
        for (WindowHost *host : WindowHost::madeAtRest())
            windows << MadeAhead{host->title, [host](std::function<void()> done) { host->makeAhead(std::move(done)); },
                                 [host] { return host->window(); }, [host] { return host->rootItem(); },
                                 [host] { host->show(); }, [host] { host->close(); }};
        const ViewAhead::AtRest atRest = [](QObject *context, std::function<void()> work) {
            RestGate::shared().whenAtRest(context, std::move(work));
        };
        MeetingNotesWindow &notes = MeetingNotesWindow::shared();
        // Shown as a meeting shows it: with the capture that starts.
        const QString meeting =
            ContextLibrary::shared().createCapture(CaptureKind::meeting, "Made ahead", {}, QDateTime::currentDateTime()).id();
        windows << MadeAhead{"the meeting's notepad",
                             [&](std::function<void()> done) { notes.makeAhead(atRest, std::move(done)); },
                             [&] { return notes.window(); }, [&] { return notes.rootItem(); },
                             [&] { notes.show(meeting, MeetingNotesTab::mine, false); }, [&] { notes.close(meeting); }};
        TextActionState action;
        TextActionWindow panel(action);
        windows << MadeAhead{"the rewrite panel", [&](std::function<void()> done) { panel.makeAhead(atRest, std::move(done)); },
                             [&] { return panel.window(); }, [&] { return panel.rootItem(); },
                             [&] { panel.present(true); }, [&] { panel.close(); }};

        for (const MadeAhead &made : windows) {
            ShowWatch watch;
            QSignalSpy focus(qApp, &QGuiApplication::focusWindowChanged);
            bool done = false;
            made.make([&] { done = true; });
            QQuickView *window = made.window();
            QVERIFY2(window, qPrintable(made.name));
            QSignalSpy drawn(window, &QQuickWindow::afterRendering);
            QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
            QVERIFY2(watch.shown.isEmpty(), qPrintable(made.name + " showed " + watch.shown.join(", ")));
            QVERIFY2(focus.isEmpty(), qPrintable(made.name));
            QVERIFY2(!window->isVisible(), qPrintable(made.name));
            // Its display window and its first drawing are made.
            QVERIFY2(window->handle(), qPrintable(made.name));
            QVERIFY2(!drawn.isEmpty(), qPrintable(made.name + " was not drawn ahead"));
            QQuickItem *root = made.root();
            QVERIFY2(root, qPrintable(made.name));
            // Nothing the view does when it appears is done before it shows.
            if (made.name == library->title)
                QVERIFY(!wired.selected);
            QTRY_VERIFY_WITH_TIMEOUT(!stillLoading(root), 30000);
            const int items = itemsUnder(root);

            made.show();
            // What the show itself made (a window may make more at rest after).
            const int shownWith = itemsUnder(root);
            QVERIFY2(window->isVisible(), qPrintable(made.name + " waited to be made"));
            QCOMPARE(made.window(), window);
            QCOMPARE(made.root(), root);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            QCOMPARE(shownWith, items);
            if (made.name == library->title)
                QCOMPARE(wired.selected, SidebarItem::page(SidebarItem::Kind::today));
            made.close();
            QVERIFY(!window->isVisible());
        }
    }

    // Asked for while it is made ahead, a window shows at once with its
    // root, made now what was left; the making ahead still ends.
    void aWindowAskedForWhileMadeAheadShowsAtOnce()
    {
        TestSupport::TempHome home;
        TextActionState action;
        TextActionWindow panel(action);
        bool done = false;
        panel.makeAhead([](QObject *context, std::function<void()> work) {
            RestGate::shared().whenAtRest(context, std::move(work));
        }, [&] { done = true; });
        panel.present(false);
        QVERIFY(panel.isVisible());
        QQuickItem *root = panel.rootItem();
        QVERIFY(root);
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        QCOMPARE(panel.rootItem(), root);
        QVERIFY(panel.isVisible());
        // Its close button still closes it.
        QVERIFY(QMetaObject::invokeMethod(root, "closeRequested"));
        QVERIFY(!panel.isVisible());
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
