/*
 * Finds, checks and activates other programs' windows over the shared X connection. The public
 * methods wrap their requests in an ErrorTrap, because a window of another program can vanish
 * between two requests. The helpers read window properties and leave error checks to their
 * callers, so they must run under such a trap. A WindowInfo carries the X window id from active()
 * to the later isAlive() and activate() calls.
 */
#include "platform/x11_active_windows.h"

#include "platform/x11_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// One property of a window as raw bytes (items of `format` bits); empty when
// the window lacks it.
QByteArray property(Display *d, Window w, const char *name, Atom type, int *format = nullptr, unsigned long *items = nullptr)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom atom = XInternAtom(d, name, False);
    QByteArray bytes;
    // The length counts 32-bit units, so at most 65536 * 4 = 262144 bytes are read and a longer
    // value is cut. A property of another type than asked for yields no items.
    if (XGetWindowProperty(d, w, atom, 0, 1 << 16, False, type, &actualType, &actualFormat, &count, &after, &data)
            == Success
        && data && actualType != None) {
        // Xlib hands 32-bit items as longs.
        const int itemSize = actualFormat == 32 ? int(sizeof(long)) : actualFormat / 8;
        // Copies the data, since Xlib's buffer is freed below. With 8-byte longs, three 32-bit
        // items take 24 bytes here, not 12.
        bytes = QByteArray(reinterpret_cast<const char *>(data), int(count) * itemSize);
        if (format)
            *format = actualFormat;
        if (items)
            *items = count;
    }
    if (data)
        XFree(data);
    return bytes;
}

// Takes the first item of a 32-bit property, which arrives as a long. A missing or empty property
// gives nullopt, which is distinct from a stored 0.
std::optional<long> cardinal(Display *d, Window w, const char *name, Atom type)
{
    unsigned long items = 0;
    const QByteArray bytes = property(d, w, name, type, nullptr, &items);
    if (items < 1 || bytes.size() < int(sizeof(long)))
        return std::nullopt;
    return *reinterpret_cast<const long *>(bytes.constData());
}

// Climbs parent by parent until the next step would be the root. The root itself has no parent and
// is returned as is; a failed query gives None.
Window topLevel(Display *d, Window w)
{
    const Window root = DefaultRootWindow(d);
    for (;;) {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, w, &rootReturn, &parent, &children, &count))
            return None;
        // The child list is not used, but Xlib allocates it on each turn of the loop.
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return w;
        w = parent;
    }
}

// Parts the window does not offer keep their defaults. The caller's trap decides whether the
// result can be used, as the window may go away halfway through.
WindowInfo describe(Display *d, Window w)
{
    WindowInfo info;
    info.id = w;
    if (const auto pid = cardinal(d, w, "_NET_WM_PID", XA_CARDINAL))
        info.pid = *pid;
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        info.instance = QString::fromLocal8Bit(hint.res_name);
        info.appClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    // The UTF-8 title is preferred; WM_NAME is read only when that one is missing or empty.
    const QByteArray title = property(d, w, "_NET_WM_NAME", XInternAtom(d, "UTF8_STRING", False));
    info.title = title.isEmpty() ? QString::fromLocal8Bit(property(d, w, "WM_NAME", XA_STRING)) : QString::fromUtf8(title);
    return info;
}

// Searches the list of atoms the window manager publishes on the root window. Without that list
// the answer is false, which sends activate() down its direct path.
bool managerSupports(Display *d, const char *name)
{
    unsigned long items = 0;
    const QByteArray bytes = property(d, DefaultRootWindow(d), "_NET_SUPPORTED", XA_ATOM, nullptr, &items);
    const Atom wanted = XInternAtom(d, name, False);
    const auto *atoms = reinterpret_cast<const long *>(bytes.constData());
    for (unsigned long i = 0; i < items && (i + 1) * sizeof(long) <= size_t(bytes.size()); ++i)
        if (Atom(atoms[i]) == wanted)
            return true;
    return false;
}

// A window that names no machine, or a failing gethostname, counts as local. The names are
// compared exactly, so "box" and "box.lan" differ.
bool isLocal(Display *d, Window w)
{
    const QByteArray machine = property(d, w, "WM_CLIENT_MACHINE", XA_STRING);
    if (machine.isEmpty())
        return true;
    char host[256] = {};
    // One byte less than the buffer, which starts zeroed, so a name that is cut still ends in a
    // null.
    if (gethostname(host, sizeof host - 1) != 0)
        return true;
    return machine == QByteArray(host);
}

} // namespace

std::optional<WindowInfo> X11ActiveWindows::active()
{
    Display *d = X11::sharedDisplay();
    if (!d)
        return std::nullopt;
    X11::ErrorTrap trap(d);
    Window w = None;
    if (const auto net = cardinal(d, DefaultRootWindow(d), "_NET_ACTIVE_WINDOW", XA_WINDOW))
        w = Window(*net);
    // Reached when the property is missing and also when it holds None.
    if (w == None) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        // None, PointerRoot and the root window are focus states that point to no program's
        // window.
        if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(d))
            return std::nullopt;
        // The focus may sit on a child window deep inside the program's own.
        w = topLevel(d, focus);
    }
    if (w == None)
        return std::nullopt;
    WindowInfo info = describe(d, w);
    // An error in any request above, such as a window closed meanwhile, discards the partly filled
    // info.
    if (trap.failed())
        return std::nullopt;
    return info;
}

// The window must still exist, and a known local process must too. Signal 0 delivers nothing and
// only tests the pid; only ESRCH counts as gone, so a process of another user (EPERM) still
// passes.
bool X11ActiveWindows::isAlive(const WindowInfo &window)
{
    Display *d = X11::sharedDisplay();
    if (!d || window.id == 0)
        return false;
    bool local = true;
    {
        X11::ErrorTrap trap(d);
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d, Window(window.id), &attributes) || trap.failed())
            return false;
        local = isLocal(d, Window(window.id));
    }
    // A process id only means something on this machine.
    if (window.pid > 0 && local && ::kill(pid_t(window.pid), 0) != 0 && errno == ESRCH)
        return false;
    return true;
}

// True means that the server reported no error, not that the window became active: a window
// manager may ignore the request.
bool X11ActiveWindows::activate(const WindowInfo &window)
{
    Display *d = X11::sharedDisplay();
    if (!d || window.id == 0)
        return false;
    X11::ErrorTrap trap(d);
    const Window w = Window(window.id);
    if (managerSupports(d, "_NET_ACTIVE_WINDOW")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;  // a request on the user's behalf
        event.xclient.data.l[1] = CurrentTime;
        // The message goes to the root with the substructure masks, because the window manager is
        // the client that selects those there.
        XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XRaiseWindow(d, w);
        // The server refuses the focus for a window that is not viewable; the trap turns that into
        // false.
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    }
    return !trap.failed();
}
