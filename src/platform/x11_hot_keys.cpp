#include "platform/x11_hot_keys.h"

#include "library/app_log.h"
#include "platform/x11_display.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace {

bool grabFailed = false;

int onXError(Display *, XErrorEvent *event)
{
    if (event->error_code == BadAccess || event->error_code == BadValue)
        grabFailed = true;
    return 0;
}

constexpr unsigned int kIgnored[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

Display *dpy(void *p)
{
    return static_cast<Display *>(p);
}

} // namespace

X11HotKeys &X11HotKeys::shared()
{
    static X11HotKeys *instance = new X11HotKeys();
    return *instance;
}

X11HotKeys::X11HotKeys() = default;

X11HotKeys::~X11HotKeys()
{
    if (display_)
        XCloseDisplay(dpy(display_));
}

bool X11HotKeys::connect()
{
    if (triedConnect_)
        return display_ != nullptr;
    triedConnect_ = true;
    if (QGuiApplication::platformName() == QStringLiteral("wayland") || qEnvironmentVariableIsEmpty("DISPLAY")) {
        AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                      QStringLiteral("global hot keys are unavailable without an X11 display"));
        return false;
    }
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        AppLog::write(QStringLiteral("ERROR"), QStringLiteral("app"),
                      QStringLiteral("global hot keys are unavailable: cannot open the X display"));
        return false;
    }
    // Xlib's default handler ends the process on any error; ours only notes
    // refused grabs (Qt itself talks to X through xcb, not Xlib).
    XSetErrorHandler(onXError);
    // A held key then repeats its press alone, and its release comes once,
    // when it is let go (the grab holds the keyboard until then).
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy(display_), True, &detectable);
    notifier_ = new QSocketNotifier(ConnectionNumber(dpy(display_)), QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { readEvents(); });
    return true;
}

bool X11HotKeys::grab(quint32 id, int keyCode, quint32 modifiers)
{
    if (!connect())
        return false;
    Display *d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    XSync(d, False);
    grabFailed = false;
    for (unsigned int extra : kIgnored)
        XGrabKey(d, keyCode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    const bool failed = grabFailed;
    if (failed) {
        for (unsigned int extra : kIgnored)
            XUngrabKey(d, keyCode, modifiers | extra, root);
        XSync(d, False);
    }
    // A hot key pressed during these round trips would otherwise wait in
    // Xlib's queue until the next one came.
    X11::readQueuedLater(d, notifier_, [this] { readEvents(); });
    if (failed)
        return false;
    grabs_[id] = Grab{keyCode, modifiers};
    return true;
}

void X11HotKeys::ungrab(quint32 id)
{
    auto it = grabs_.find(id);
    if (it == grabs_.end() || !display_)
        return;
    Display *d = dpy(display_);
    for (unsigned int extra : kIgnored)
        XUngrabKey(d, it->second.keyCode, it->second.modifiers | extra, DefaultRootWindow(d));
    XFlush(d);
    grabs_.erase(it);
}

void X11HotKeys::readEvents()
{
    Display *d = dpy(display_);
    while (XPending(d)) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == KeyRelease) {
            down_.erase(int(event.xkey.keycode));
            continue;
        }
        if (event.type != KeyPress)
            continue;
        // A hot key held down acts once: its repeats wait for a fresh press.
        if (!down_.insert(int(event.xkey.keycode)).second) {
            if (!repeatNoted_)
                AppLog::write(QStringLiteral("INFO"), QStringLiteral("app"),
                              QStringLiteral("a hot key is held; it acts again once pressed anew"));
            repeatNoted_ = true;
            continue;
        }
        repeatNoted_ = false;
        const unsigned int state = event.xkey.state & ~(LockMask | Mod2Mask);
        for (const auto &[id, g] : grabs_) {
            if (int(event.xkey.keycode) == g.keyCode && (state & 0xff) == g.modifiers) {
                if (pressed)
                    pressed(id);
                break;
            }
        }
    }
}
