/*
 * Holds the Xlib groundwork for code with its own X connections: opening them, trapping errors,
 * and reading raw input. Xlib reports errors through one process-wide handler, so the traps share
 * trappedCode and must end in the reverse order of their creation. For global input,
 * openRawInput() gives the caller a connection to own and close, and readRawEvents() drains it.
 */
#include "platform/x11_display.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace {

// The innermost trap's error code; 0 while no error arrived.
int trappedCode = 0;

int trapError(Display *, XErrorEvent *event)
{
    // The first error is kept, since later ones may only follow from it.
    if (trappedCode == 0)
        trappedCode = event->error_code;
    return 0;
}

} // namespace

namespace X11 {

bool displayAvailable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    // A Wayland session can set DISPLAY as well, for its X11 programs, so the variable alone does
    // not settle it.
    return QGuiApplication::platformName() != QStringLiteral("wayland");
}

std::optional<QStringList> serverExtensions()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    // A server that answers without a list gives an empty one, unlike the nullopt for no
    // connection.
    QStringList names;
    int count = 0;
    if (char **list = XListExtensions(display, &count)) {
        for (int i = 0; i < count; ++i)
            names.append(QString::fromLatin1(list[i]));
        XFreeExtensionList(list);
    }
    XCloseDisplay(display);
    return names;
}

bool openGlDrawnInSoftware(const QStringList &serverExtensions)
{
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    // "1" forces software drawing; an empty value, "0" or "false" in any case leaves the decision
    // to the extensions.
    if (!forced.isEmpty() && forced != "0" && forced.toLower() != "false")
        return true;
    for (const char *direct : {"DRI3", "DRI2", "NV-GLX"})
        if (serverExtensions.contains(QLatin1String(direct)))
            return false;
    return true;
}

Display *sharedDisplay()
{
    static bool tried = false;
    static Display *display = nullptr;
    if (!tried) {
        // Set before the attempt, so a failure is remembered too and later calls return null
        // without trying again.
        tried = true;
        if (displayAvailable())
            display = XOpenDisplay(nullptr);
    }
    return display;
}

ErrorTrap::ErrorTrap(Display *display) : display_(display), savedCode_(trappedCode)
{
    // Errors of requests sent before the trap arrive now and go to the handler that was in place.
    if (display_)
        XSync(display_, False);
    trappedCode = 0;
    previous_ = reinterpret_cast<void *>(XSetErrorHandler(trapError));
}

ErrorTrap::~ErrorTrap()
{
    // Late errors must arrive while trapError is still installed; after the next line they would
    // reach the previous handler.
    if (display_)
        XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
    trappedCode = savedCode_;
}

bool ErrorTrap::failed()
{
    // Errors come back asynchronously; without this round trip, a request just sent would seem to
    // have succeeded.
    if (display_)
        XSync(display_, False);
    return trappedCode != 0;
}

int ErrorTrap::errorCode() const
{
    // Does not sync, so call failed() first to have the latest requests counted.
    return trappedCode;
}

void readQueuedLater(Display *display, QObject *context, std::function<void()> read)
{
    // QueuedAlready looks at Xlib's own queue only and does not touch the socket.
    if (display && XEventsQueued(display, QueuedAlready) > 0)
        QMetaObject::invokeMethod(context, std::move(read), Qt::QueuedConnection);
}

RawInput openRawInput(std::initializer_list<int> events, int minimumMinor)
{
    RawInput input;
    Display *d = XOpenDisplay(nullptr);
    // The version goes in as the one wanted and comes back as the server's answer. With
    // minimumMinor 2, an answer of 2.1 is turned down and 2.2 passes.
    int event = 0, error = 0, major = 2, minor = 2;
    if (!d || !XQueryExtension(d, "XInputExtension", &input.opcode, &event, &error)
        || XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < minimumMinor)) {
        if (d)
            XCloseDisplay(d);
        input.failure = RawInput::Failure::noExtension;
        return input;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int type : events)
        XISetMask(bits, type);
    XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
    bool selected = false;
    {
        // The inner block ends the trap before the connection can be closed, because its
        // destructor still syncs on it.
        ErrorTrap trap(d);
        XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
        selected = !trap.failed();
    }
    if (!selected) {
        XCloseDisplay(d);
        input.failure = RawInput::Failure::refused;
        return input;
    }
    input.display = d;
    return input;
}

void readRawEvents(Display *display, int opcode, const std::function<bool(const RawEvent &)> &each)
{
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        // Core events, such as the key presses a grab delivers, are skipped here.
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        // The fields are copied and the event data freed before the callback, which may close the
        // display.
        const RawEvent read{cookie->evtype, raw->detail, raw->flags, raw->time};
        XFreeEventData(display, cookie);
        if (!each(read))
            return;
    }
}

} // namespace X11
