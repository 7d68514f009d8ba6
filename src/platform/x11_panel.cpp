#include "platform/x11_panel.h"

#include "library/app_log.h"
#include "platform/x11_display.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Waits until the X server has handled every request Qt made so far, so the
// windows Qt created exist for our connection too.
void waitForQt()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr)
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

Atom atom(Display *d, const char *name)
{
    return XInternAtom(d, name, False);
}

} // namespace

namespace X11Panel {

bool available()
{
    return X11::displayAvailable() && QGuiApplication::platformName() == QStringLiteral("xcb");
}

void prepareFloating(QWindow *window)
{
    Display *d = available() ? X11::sharedDisplay() : nullptr;
    if (!d || !window)
        return;
    waitForQt();
    X11::ErrorTrap trap(d);
    const Window w = Window(window->winId());
    // Keep what the window already says (Qt merges its own states into it).
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom netState = atom(d, "_NET_WM_STATE");
    if (XGetWindowProperty(d, w, netState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success
        && data) {
        if (type == XA_ATOM && format == 32)
            states.assign(reinterpret_cast<Atom *>(data), reinterpret_cast<Atom *>(data) + count);
        XFree(data);
    }
    for (const char *name : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        const Atom state = atom(d, name);
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    XChangeProperty(d, w, netState, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char *>(states.data()),
                    int(states.size()));
    const long allDesktops = 0xFFFFFFFF;
    XChangeProperty(d, w, atom(d, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    if (trap.failed())
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("pill"),
                      QStringLiteral("cannot keep the pill on every desktop (X error %1)").arg(trap.errorCode()));
}

void setInputRegion(QWindow *window, const QRect &rect)
{
    Display *d = available() ? X11::sharedDisplay() : nullptr;
    if (!d || !window)
        return;
    waitForQt();
    X11::ErrorTrap trap(d);
    XRectangle r{short(rect.x()), short(rect.y()), static_cast<unsigned short>(std::max(0, rect.width())),
                 static_cast<unsigned short>(std::max(0, rect.height()))};
    XShapeCombineRectangles(d, Window(window->winId()), ShapeInput, 0, 0, &r, 1, ShapeSet, Unsorted);
    if (trap.failed())
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("pill"),
                      QStringLiteral("cannot let clicks through the pill (X error %1)").arg(trap.errorCode()));
}

bool compositing()
{
    Display *d = available() ? X11::sharedDisplay() : nullptr;
    if (!d)
        return true;  // nothing to cut without X
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
    return XGetSelectionOwner(d, atom(d, name.constData())) != None;
}

} // namespace X11Panel

X11RawButtons::X11RawButtons(QObject *parent)
    : QObject(parent)
{
}

X11RawButtons::~X11RawButtons()
{
    delete notifier_;
    if (display_)
        XCloseDisplay(static_cast<Display *>(display_));
}

bool X11RawButtons::start()
{
    if (display_)
        return true;
    if (!X11Panel::available())
        return false;
    // A connection of its own: the raw events arrive on it.
    auto *d = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 2, minor = 2;
    if (!d || !XQueryExtension(d, "XInputExtension", &opcode_, &event, &error)
        || XIQueryVersion(d, &major, &minor) != Success) {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("pill"),
                      QStringLiteral("no XInput2: clicks in other apps do not close the pill's home page"));
        if (d)
            XCloseDisplay(d);
        return false;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    bool selected = false;
    {
        X11::ErrorTrap trap(d);
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        selected = !trap.failed();
    }
    if (!selected) {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("pill"),
                      QStringLiteral("no raw button events: clicks in other apps do not close the pill's home page"));
        XCloseDisplay(d);
        return false;
    }
    display_ = d;
    notifier_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &X11RawButtons::readEvents);
    return true;
}

void X11RawButtons::readEvents()
{
    auto *d = static_cast<Display *>(display_);
    bool motion = false;
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode_ || !XGetEventData(d, cookie))
            continue;
        if (cookie->evtype == XI_RawMotion)
            motion = true;
        if (cookie->evtype == XI_RawButtonPress) {
            const auto *raw = static_cast<XIRawEvent *>(cookie->data);
            if (raw->detail == 1 || raw->detail == 3)
                emit pressed(raw->detail, quint32(raw->time));
        }
        XFreeEventData(d, cookie);
    }
    if (motion)
        emit moved();
}
