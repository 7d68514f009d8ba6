#include "x_desk.h"

#include "child_process.h"
#include "time_passing.h"

#include <QProcess>
#include <functional>
#include <QTest>
#include <QStandardPaths>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/XTest.h>

namespace TestSupport {

QString desktopMissing(const QStringList &tools)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("no X display (run the tests through scripts/test.sh, which starts Xvfb)");
    if (!Desk().d)
        return QStringLiteral("cannot open the X display");
    for (const QString &tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool + QStringLiteral(" is missing");
    }
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return QStringLiteral("no sound server (run the tests through scripts/test.sh)");
    return {};
}

namespace {
// "mousemove X Y" warps the pointer, which makes no device motion, and the
// app's pill follows the pointer on device motion as a real mouse makes it.
// Every absolute move is followed by a one-pixel move there and back through
// XTest, the way a device moves it, ending where the move asked.
QStringList withDeviceMotion(const QStringList &args)
{
    const QStringList optionsWithValue = {QStringLiteral("--window"), QStringLiteral("--screen"),
                                          QStringLiteral("--delay")};
    QStringList out;
    for (qsizetype i = 0; i < args.size();) {
        if (args.at(i) != QLatin1String("mousemove")) {
            out << args.at(i++);
            continue;
        }
        out << args.at(i++);
        while (i < args.size() && args.at(i).startsWith(QLatin1String("--"))) {
            if (optionsWithValue.contains(args.at(i)) && i + 1 < args.size())
                out << args.at(i++);
            out << args.at(i++);
        }
        int x = -1;
        if (i < args.size() && args.at(i) == QLatin1String("restore")) {
            out << args.at(i++);
        } else {
            if (i < args.size())
                x = args.at(i).toInt();
            for (int n = 0; n < 2 && i < args.size(); ++n)
                out << args.at(i++);
        }
        // Towards the inside first, so a screen edge does not swallow a step.
        const QString first = x == 0 ? QStringLiteral("1") : QStringLiteral("-1");
        const QString back = x == 0 ? QStringLiteral("-1") : QStringLiteral("1");
        out << QStringLiteral("mousemove_relative") << QStringLiteral("--") << first << QStringLiteral("0")
            << QStringLiteral("mousemove_relative") << QStringLiteral("--") << back << QStringLiteral("0");
    }
    return out;
}
} // namespace

namespace {
// The keys the X server holds down now.
QList<int> keysDown(Display *d)
{
    char map[32] = {};
    XQueryKeymap(d, map);
    QList<int> down;
    for (int code = 8; code < 256; ++code) {
        if (map[code / 8] & (1 << (code % 8)))
            down << code;
    }
    return down;
}

// A command that presses keys ("key", "type") leaves none of them down.
// xdotool sends each press and release to a named window (--window) through
// the server when that window has the focus and straight to the window when
// it has not: a press that moved the focus (Return finishing a step that
// closes the window) has its release go past the server, which then holds
// the key and repeats it into whatever window comes next, the next test's
// app among them. Keys a "keydown" holds are the test's and stay down.
bool pressesAndReleases(const QStringList &args)
{
    bool presses = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("keydown"))
            return false;
        presses = presses || arg == QLatin1String("key") || arg == QLatin1String("type");
    }
    return presses;
}
} // namespace

void releaseHeldKeys()
{
    Display *d = XOpenDisplay(nullptr);
    if (!d)
        return;
    for (int code : keysDown(d))
        XTestFakeKeyEvent(d, unsigned(code), False, CurrentTime);
    XSync(d, False);
    XCloseDisplay(d);
}

bool xdotool(const QStringList &args)
{
    if (!pressesAndReleases(args))
        return runFor(QStringLiteral("xdotool"), withDeviceMotion(args)) == 0;
    Display *d = XOpenDisplay(nullptr);
    const QList<int> before = d ? keysDown(d) : QList<int>();
    const bool ran = runFor(QStringLiteral("xdotool"), withDeviceMotion(args)) == 0;
    if (d) {
        for (int code : keysDown(d)) {
            if (!before.contains(code))
                XTestFakeKeyEvent(d, unsigned(code), False, CurrentTime);
        }
        XSync(d, False);
        XCloseDisplay(d);
    }
    return ran;
}

namespace {
// Windows come and go while the test looks at them: a request about one that
// just vanished fails, and Xlib's default handler would end the test.
int ignoreXError(Display *, XErrorEvent *)
{
    return 0;
}
} // namespace

Desk::Desk()
    : d(XOpenDisplay(nullptr))
{
    XSetErrorHandler(ignoreXError);
}

Desk::~Desk()
{
    if (d)
        XCloseDisplay(d);
}

QSize Desk::size() const
{
    return {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
}

QString Desk::name(Window w) const
{
    char *text = nullptr;
    QString result;
    if (XFetchName(d, w, &text) && text)
        result = QString::fromUtf8(text);
    if (text)
        XFree(text);
    return result;
}

QRect Desk::geometry(Window w) const
{
    // Under a window manager a window sits in its frame: its place is
    // counted from the screen's corner, not the frame's.
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(d, w, &a) || !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child))
        return {};
    return QRect(x, y, a.width, a.height);
}

bool Desk::mapped(Window w) const
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

QList<Window> Desk::children(Window w) const
{
    QList<Window> list;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &count))
        return list;
    for (unsigned int i = 0; i < count; ++i)
        list << kids[i];
    if (kids)
        XFree(kids);
    return list;
}

QList<Window> Desk::windows(const QString &wanted, QSize size) const
{
    // A top-level window is a child of the root, or, under a window manager,
    // inside the frame that is.
    QList<Window> found;
    std::function<void(Window, int)> look = [&](Window w, int depth) {
        if (!mapped(w))
            return;
        if (name(w) == wanted && (!size.isValid() || geometry(w).size() == size)) {
            found << w;
            return;
        }
        if (depth < 3)
            for (Window child : children(w))
                look(child, depth + 1);
    };
    for (Window top : children(DefaultRootWindow(d)))
        look(top, 0);
    return found;
}

QRect Desk::workArea() const
{
    QRect area(QPoint(0, 0), size());
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_WORKAREA", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
        if (format == 32 && count >= 4) {
            const long *v = reinterpret_cast<long *>(data);
            area = QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
        }
        XFree(data);
    }
    return area;
}

Window Desk::openWindow(const QRect &place) const
{
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), place.x(), place.y(), place.width(),
                                         place.height(), 0, 0, 0xffffff);
    XStoreName(d, w, "test window");
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = place.x();
    hints.y = place.y();
    hints.width = place.width();
    hints.height = place.height();
    XSetWMNormalHints(d, w, &hints);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

Window Desk::topLevel(Window w) const
{
    const Window rootWindow = DefaultRootWindow(d);
    for (;;) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &count))
            return 0;
        if (kids)
            XFree(kids);
        if (parent == rootWindow || parent == 0)
            return w;
        w = parent;
    }
}

bool Desk::above(Window a, Window b) const
{
    const QList<Window> stack = children(DefaultRootWindow(d));  // from the bottom up
    return stack.indexOf(topLevel(a)) > stack.indexOf(topLevel(b));
}

bool Desk::framed(Window w) const
{
    return topLevel(w) != w;
}

QStringList Desk::states(Window w) const
{
    QStringList names;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success && data) {
        for (unsigned long i = 0; i < count; ++i) {
            char *n = XGetAtomName(d, reinterpret_cast<Atom *>(data)[i]);
            names << QString::fromLatin1(n);
            XFree(n);
        }
        XFree(data);
    }
    return names;
}

bool Desk::acceptsFocus(Window w) const
{
    XWMHints *hints = XGetWMHints(d, w);
    const bool accepts = !hints || !(hints->flags & InputHint) || hints->input;
    if (hints)
        XFree(hints);
    return accepts;
}

bool Desk::hasFocus(Window w) const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    const Window rootWindow = DefaultRootWindow(d);
    // None and PointerRoot are no window of the app.
    while (focus != None && focus != PointerRoot && focus != rootWindow) {
        if (focus == w)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

QList<QRect> Desk::inputShape(Window w) const
{
    QList<QRect> list;
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(d, w, ShapeInput, &count, &ordering);
    const QPoint origin = geometry(w).topLeft();
    for (int i = 0; i < count; ++i)
        list << QRect(origin.x() + rects[i].x, origin.y() + rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return list;
}

QImage Desk::grab(const QRect &r) const
{
    XImage *image = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), r.width(), r.height(), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage copy(r.size(), QImage::Format_RGB32);
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
            copy.setPixel(x, y, uint(XGetPixel(image, x, y)));
    XDestroyImage(image);
    return copy;
}

int Desk::pixels(const QRect &area, const std::function<bool(const QColor &)> &kind) const
{
    const QImage image = grab(area);
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += kind(image.pixelColor(x, y));
    return n;
}

int Desk::grey(const QPoint &spot, int side) const
{
    const QImage image = grab(QRect(spot - QPoint(side / 2, side / 2), QSize(side, side)));
    if (image.isNull())
        return -1;
    int sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

bool Desk::settled(const QRect &area, int stillMs, int timeoutMs) const
{
    QImage last;
    return QTest::qWaitFor([&] {
        letTimePass(stillMs, "two grabs this far apart, the same, show the area standing still");
        const QImage now = grab(area);
        const bool same = now == last;
        last = now;
        return same;
    }, timeoutMs);
}

bool Desk::moving(const QRect &area, int sampleMs, int timeoutMs) const
{
    QList<QImage> looks{grab(area)};
    return QTest::qWaitFor([&] {
        letTimePass(sampleMs, "grabs this far apart, different, show the area moving");
        const QImage now = grab(area);
        if (now != looks.last())
            looks << now;
        return looks.size() >= 3;
    }, timeoutMs);
}

QString deskScript()
{
    return QStringLiteral(PELKO_TEST_FIXTURES "/../../scripts/desk.sh");
}

bool desk(const QStringList &args)
{
    return runFor(QStringLiteral("bash"), QStringList{deskScript()} + args) == 0;
}

QString windowManager()
{
    QProcess script;
    script.start(QStringLiteral("bash"), {deskScript(), QStringLiteral("wm"), QStringLiteral("name")});
    script.waitForFinished(10000);
    return QString::fromUtf8(script.readAllStandardOutput()).trimmed();
}

SwappedWindowManager::SwappedWindowManager(const QString &name)
    : started_(desk({QStringLiteral("wm"), QStringLiteral("start"), name}))
{
}

SwappedWindowManager::~SwappedWindowManager()
{
    desk({QStringLiteral("wm"), QStringLiteral("ensure")});
}

} // namespace TestSupport
