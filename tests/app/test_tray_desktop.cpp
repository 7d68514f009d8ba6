// uses-x-display
// The real app's tray icon, on a light panel and on a dark one: its glyph
// stands out on each, as measured on the screen; a left click shows its
// menu; and the keys the menu shows beside its items work in the Library.
#include "desktop_fixture.h"
#include "running_app.h"
#include "ui/kit/theme.h"

#include <QScopeGuard>
#include <QtTest>

#include <X11/Xlib.h>

using namespace TestSupport;

namespace {

// The desk's tray host: a 200 × 24 panel at the top right of the screen.
QRect trayPanel(const Desk &desk)
{
    return QRect(desk.size().width() - 200, 0, 200, 24);
}

// The panel's own colour (its most common) and where the icon's glyph is
// drawn on it: the pixels of another colour, with the one that stands out
// the most.
struct TrayLook
{
    QColor panel;
    QRect glyph;
    double contrast = 1;
};

TrayLook look(const QImage &image, const QPoint &origin)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb panel = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(panel))
            panel = it.key();
    TrayLook found{QColor(panel), {}, 1};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == panel)
                continue;
            found.glyph |= QRect(origin + QPoint(x, y), QSize(1, 1));
            found.contrast = std::max(found.contrast, Theme::contrast(image.pixelColor(x, y), found.panel));
        }
    }
    return found;
}

// Mapped windows of the screen that no window manager handles and that are
// big enough to be a menu.
QList<Window> popups(const Desk &desk)
{
    QList<Window> found;
    for (Window w : desk.children(DefaultRootWindow(desk.d))) {
        XWindowAttributes a;
        if (XGetWindowAttributes(desk.d, w, &a) && a.map_state == IsViewable && a.override_redirect && a.width >= 80
            && a.height >= 80 && a.width < 720)
            found << w;
    }
    return found;
}

} // namespace

class TrayDesktopTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (const QString missing = desktopMissing({"xdotool", "trayer"}); !missing.isEmpty())
            QSKIP(qPrintable(missing));
    }

    void glyphStandsOutOnThePanel_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("ink");
        QTest::newRow("light panel") << "0xf0f0f0" << "dark";
        QTest::newRow("dark panel") << "0x202020" << "light";
    }
    void glyphStandsOutOnThePanel()
    {
        QFETCH(QString, colour);
        QFETCH(QString, ink);
        QVERIFY(desk({"tray", colour}));
        const auto restore = qScopeGuard([] { desk({"tray", "default"}); });
        DesktopFixture fixture;
        const Desk &screen = fixture.screen;
        QVERIFY2(fixture.start(), fixture.tail());
        QTRY_VERIFY_WITH_TIMEOUT(fixture.count("tray icon drawn " + ink + " for the panel") == 1, 15000);
        const QRect panel = trayPanel(screen);
        QVERIFY(screen.settled(panel, 200, 5000));
        const TrayLook seen = look(screen.grab(panel), panel.topLeft());
        QVERIFY2(seen.glyph.width() >= 4 && seen.glyph.height() >= 4, qPrintable(colour));
        // Graphics a user must see stand out 3:1 or more.
        qInfo("the glyph on the %s panel: %.1f:1", qPrintable(colour), seen.contrast);
        QVERIFY2(seen.contrast >= 3.0, qPrintable(QString::number(seen.contrast)));

        // A left click shows the menu; Escape closes it.
        QVERIFY(popups(screen).isEmpty());
        QVERIFY(clickAt(seen.glyph.center()));
        QTRY_VERIFY_WITH_TIMEOUT(popups(screen).size() == 1, 10000);
        QVERIFY(xdotool({"key", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(popups(screen).isEmpty(), 10000);
    }

    // The keys the menu shows, pressed in the Library window: Today,
    // Settings… and Quit.
    void menuKeysWorkInTheLibrary()
    {
        DesktopFixture fixture;
        const TempHome &home = fixture.home;
        const Desk &screen = fixture.screen;
        QVERIFY2(fixture.startWithLibrary(), fixture.tail());
        const QString library = QString::number(fixture.libraryWindow());
        QCOMPARE(fixture.again({"--open", "ask"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("ask"), 15000);

        const auto press = [&](const QString &keys) {
            xdotool({"windowactivate", "--sync", library});
            return xdotool({"key", "--clearmodifiers", keys});
        };
        QVERIFY(press("ctrl+shift+h"));
        QTRY_COMPARE_WITH_TIMEOUT(lastLibraryPage(home), QString("today"), 15000);
        QVERIFY(press("ctrl+comma"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.windows("Corvalint Bar Settings").isEmpty(), 15000);
        QVERIFY(press("ctrl+q"));
        QVERIFY(fixture.app->process.waitForFinished(15000));
    }
};

QTEST_MAIN(TrayDesktopTest)
#include "test_tray_desktop.moc"
