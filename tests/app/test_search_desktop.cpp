// uses-x-display
// The Library window in a real window on the test display: Ctrl+K and a word
// typed with xdotool show the search page, and a click on a transcript hit
// opens the capture at the moment the line was said.
#include "testsupport.h"
#include "x_desk.h"

#include "app/navigation.h"
#include "app/pill_state.h"
#include "library/context_library.h"
#include "ui/core/library_state.h"
#include "ui/library_window/library_view_model.h"
#include "ui/pagekit/page_actions.h"
#include "ui/windows/qml_runtime.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

namespace {

QQuickItem *find(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name && root->isVisible())
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = find(child, name))
            return found;
    return nullptr;
}

// Where a visible item is on the screen as the window shows it. An item
// just made (a result row) has its place only once the window laid it out
// for a frame, and a newer pass of the search may make it anew: the place
// counts once two frames in a row drew it there. Nothing when it did not
// stay put.
std::optional<QPoint> shownAt(QQuickView &window, const QString &name)
{
    std::optional<QPoint> last;
    for (int frame = 0; frame < 40; ++frame) {
        QSignalSpy drawn(&window, &QQuickWindow::frameSwapped);
        window.update();
        if (!drawn.wait(5000))
            return std::nullopt;
        QQuickItem *item = find(window.rootObject(), name);
        const std::optional<QPoint> at =
            item ? std::optional(window.mapToGlobal(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint()))
                 : std::nullopt;
        if (at && at == last)
            return at;
        last = at;
    }
    return std::nullopt;
}

bool clickAt(const QPoint &at)
{
    return TestSupport::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())}) &&
           TestSupport::xdotool({"click", "1"});
}

} // namespace

class SearchDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void searchAndOpenTheMoment()
    {
        if (const QString missing = TestSupport::desktopMissing(); !missing.isEmpty())
            QSKIP(qPrintable(missing));
        TestSupport::TempHome home;
        ContextLibrary::shared().bootstrap();
        auto record = ContextLibrary::shared().createCapture(CaptureKind::meeting, "Budget review", {"mic"},
                                                            QDateTime::currentDateTime().addSecs(-600));
        ContextLibrary::shared().writeTranscript({TestSupport::segment(Speaker::me, 3, "Good morning"),
                                                  TestSupport::segment(Speaker::them, 65.5, "The walrus budget is late")},
                                                 record);

        // The app's navigation, as the app wires it.
        ShellHooks hooks;
        QtScheduler scheduler;
        PillState pill(scheduler, hooks, [] { return false; });
        Navigation navigation(pill, hooks);
        LibraryState &state = LibraryState::shared();
        state.selection = [&] { return navigation.selection(); };
        state.select = [&](const std::optional<SidebarItem> &item) { navigation.setSelection(item); };
        QObject::connect(&navigation, &Navigation::selectionChanged, &LibraryViewModel::shared(),
                         [] { LibraryViewModel::shared().selectionChanged(); });
        LibraryViewModel::shared().hooks.navigate = [&](const SidebarItem &item, LibraryTab tab) {
            navigation.navigate(item, tab);
        };
        PageActions::shared().navigate = [&](const SidebarItem &item, LibraryTab tab, std::optional<double> time) {
            navigation.navigate(item, tab, time);
        };

        // The pointer starts away from where the window opens: a test before
        // this one may have left it anywhere.
        QVERIFY(TestSupport::xdotool({"mousemove", "5", "5"}));
        QQuickView window(&QmlRuntime::engine(), nullptr);
        window.setSource(QUrl("qrc:/qml/LibraryView.qml"));
        QVERIFY(window.rootObject());
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.setPosition(60, 60);
        window.resize(1180, 760);
        window.show();
        window.requestActivate();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.isActive());
        QTRY_VERIFY(find(window.rootObject(), "todayView"));

        // Keys go where the pointer is on a desktop without a window manager.
        const QPoint middle = window.mapToGlobal(QPoint(600, 400));
        QVERIFY(TestSupport::xdotool({"mousemove", QString::number(middle.x()), QString::number(middle.y())}));
        QSignalSpy asked(&LibraryViewModel::shared(), &LibraryViewModel::searchRequested);
        // The meeting's page takes the moment as soon as its transcript shows it,
        // so keep every moment asked for rather than reading the state afterwards.
        QList<TranscriptFocus> asks;
        QObject::connect(&state, &LibraryState::focusChanged, &window, [&] {
            if (state.focus())
                asks.append(*state.focus());
        });
        QVERIFY(TestSupport::xdotool({"key", "ctrl+k"}));
        QTRY_COMPARE(asked.size(), 1);
        QTRY_VERIFY(find(window.rootObject(), "searchField"));
        QVERIFY(TestSupport::xdotool({"type", "--delay", "40", "walrus"}));
        QTRY_COMPARE(state.search(), QString("walrus"));
        QTRY_VERIFY(find(window.rootObject(), "searchResults"));
        QTRY_VERIFY_WITH_TIMEOUT(find(window.rootObject(), "hit-0-0"), 10000);

        // The hit where the window drew it: read before the results were laid
        // out, the place is where the ask row lies, and a click there asks
        // instead. A click that lands as a newer search pass makes the rows
        // anew can be lost: while the results still show, click again.
        const auto opened = [&] { return navigation.selection() == SidebarItem::capture(record.id()); };
        for (int attempt = 0; attempt < 3 && !opened() && state.showResults(); ++attempt) {
            const std::optional<QPoint> hit = shownAt(window, "hit-0-0");
            QVERIFY(hit);
            QVERIFY(clickAt(*hit));
            if (QTest::qWaitFor(opened, 5000))
                break;
        }
        QVERIFY(opened());
        QVERIFY(!state.showResults());
        QTRY_VERIFY(!asks.isEmpty());
        QCOMPARE(asks.last().captureID, record.id());
        QCOMPARE(asks.last().time, 65.5);

        state.selection = nullptr;
        state.select = nullptr;
        LibraryViewModel::shared().hooks.navigate = {};
        PageActions::shared().navigate = {};
    }
};

int main(int argc, char **argv)
{
    // A real window on the test display when there is one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    SearchDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_search_desktop.moc"
