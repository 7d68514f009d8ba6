#include "platform/x11_panel.h"

#include "library/app_log.h"
#include "platform/x11_display.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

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

// Puts one top-level window back above the others whenever the stacking of
// the screen's top-level windows changes: a window mapped (with no window
// manager, the Library window opens over everything), or raised by a window
// manager. It goes just above the highest window a window manager handles,
// so menus and tooltips stay over it. Its own connection hears the changes.
class StackKeeper : public QObject
{
public:
    StackKeeper(Window window, QObject *parent) : QObject(parent), window_(window) {}
    ~StackKeeper() override
    {
        delete notifier_;
        if (display_)
            XCloseDisplay(display_);
    }

    bool start()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return false;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XFlush(display_);
        notifier_ = new QSocketNotifier(ConnectionNumber(display_), QSocketNotifier::Read);
        connect(notifier_, &QSocketNotifier::activated, this, &StackKeeper::read);
        return true;
    }

private:
    void read()
    {
        bool changed = false;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            switch (event.type) {
            case MapNotify:
            case ConfigureNotify:
            case CirculateNotify:
            case ReparentNotify: changed = true; break;
            default: break;
            }
        }
        // Restacking makes events of its own: one look per batch.
        if (changed && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                restack();
            });
        }
    }

    void restack()
    {
        X11::ErrorTrap trap(display_);  // a window may go while it is looked at
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count))
            return;
        Window highest = None;
        bool above = false;  // children run from the bottom of the stack to its top
        for (unsigned i = 0; i < count; ++i) {
            if (children[i] == window_) {
                above = true;
                continue;
            }
            XWindowAttributes a;
            if (above && XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable
                && !a.override_redirect)
                highest = children[i];
        }
        if (children)
            XFree(children);
        if (!above || highest == None)
            return;
        if (!restackAllowed()) {
            if (!pending_) {
                pending_ = true;
                QTimer::singleShot(1000, this, [this] {
                    pending_ = false;
                    restack();
                });
            }
            return;
        }
        XWindowChanges changes;
        changes.sibling = highest;
        changes.stack_mode = Above;
        XConfigureWindow(display_, window_, CWSibling | CWStackMode, &changes);
        if (trap.failed())
            return;
        X11::readQueuedLater(display_, this, [this] { read(); });
    }

    // Another program that keeps its own window on top the same way would
    // have the two take turns without end: after 20 restacks within a second
    // the keeper waits a second.
    bool restackAllowed()
    {
        if (!clock_.isValid())
            clock_.start();
        const qint64 now = clock_.elapsed();
        while (!restacks_.isEmpty() && restacks_.first() < now - 1000)
            restacks_.removeFirst();
        if (restacks_.size() >= 20)
            return false;
        restacks_.append(now);
        return true;
    }

    Window window_;
    Display *display_ = nullptr;
    QSocketNotifier *notifier_ = nullptr;
    bool pending_ = false;
    QElapsedTimer clock_;
    QList<qint64> restacks_;
};

} // namespace

namespace X11Panel {

bool available()
{
    return X11::displayAvailable() && QGuiApplication::platformName() == QStringLiteral("xcb");
}

void keepAbove(QWindow *window)
{
    if (!available() || !window)
        return;
    waitForQt();
    auto *keeper = new StackKeeper(Window(window->winId()), window);
    if (!keeper->start())
        delete keeper;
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
    const X11::RawInput input = X11::openRawInput({XI_RawButtonPress, XI_RawMotion});
    if (input.failure != X11::RawInput::Failure::none) {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("pill"),
                      input.failure == X11::RawInput::Failure::noExtension
                          ? QStringLiteral("no XInput2: clicks in other apps do not close the pill's home page")
                          : QStringLiteral("no raw button events: clicks in other apps do not close the pill's home page"));
        return false;
    }
    Display *d = input.display;
    opcode_ = input.opcode;
    display_ = d;
    notifier_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read);
    connect(notifier_, &QSocketNotifier::activated, this, &X11RawButtons::readEvents);
    return true;
}

void X11RawButtons::readEvents()
{
    auto *d = static_cast<Display *>(display_);
    bool motion = false;
    X11::readRawEvents(d, opcode_, [this, &motion](const X11::RawEvent &raw) {
        if (raw.type == XI_RawMotion)
            motion = true;
        if (raw.type == XI_RawButtonPress && (raw.detail == 1 || raw.detail == 3))
            emit pressed(raw.detail, quint32(raw.time));
        return true;
    });
    if (motion)
        emit moved();
}
