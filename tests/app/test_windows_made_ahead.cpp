// The windows opened from the pill and the tray are made ahead at rest, so
// that their first opening only puts on screen what is made. Every window of
// the app (each place in src/ that makes a QQuickView, and each WindowHost)
// is in the table below, made ahead or with why it is not; each window made
// ahead is made without showing or taking the keyboard, drawn once unseen,
// and its first show then makes nothing: the window is on screen at once,
// with the root and items it had.
#include "app/window_host.h"
#include "source_files.h"
#include "testsupport.h"
#include "wired_library.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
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
    }

    void everyWindowIsMadeAheadOrSaysWhyNot()
    {
        static const QRegularExpression makes(R"((make_unique<\w*(QQuickView|PanelView)>|new\s+(QQuickView|PanelView)\b))");
        QStringList found;
        for (const QString &path : SourceFiles::under(SourceFiles::srcRoot(), {".cpp"})) {
            if (SourceFiles::codeOf(SourceFiles::read(path)).contains(makes))
                found << path.mid(SourceFiles::srcRoot().size() + 1);
        }
        for (const QString &file : std::as_const(found))
            QVERIFY2(windowMakers.contains(file), qPrintable(file + " makes a window the table does not list"));
        for (auto it = windowMakers.begin(); it != windowMakers.end(); ++it)
            QVERIFY2(found.contains(it.key()), qPrintable(it.key() + " is listed but makes no window"));

        // Every host declared in the sources is one of WindowHost::all().
        static const QRegularExpression declared(R"(WindowHost\s+\w+\s*\{)");
        qsizetype hosts = 0;
        for (const QString &path : SourceFiles::under(SourceFiles::srcRoot(), {".h", ".cpp"}))
            hosts += SourceFiles::codeOf(SourceFiles::read(path)).count(declared);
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
};

QTEST_MAIN(WindowsMadeAheadTest)
#include "test_windows_made_ahead.moc"
