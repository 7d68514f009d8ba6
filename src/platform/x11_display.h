#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <optional>

class QObject;
typedef struct _XDisplay Display;

// Small helpers for the app's own Xlib connections (Qt talks to X through a
// connection of its own).
namespace X11 {

// False on Wayland or without DISPLAY: global input and other programs'
// windows cannot be reached there.
bool displayAvailable();

// The names of the X server's extensions, asked over a connection of its
// own (before Qt starts); none where DISPLAY is unset or its server does not
// answer.
std::optional<QStringList> serverExtensions();

// Whether OpenGL on a display with these extensions is drawn by the
// processor rather than a graphics card: the X server offers no direct
// rendering (neither DRI3 nor DRI2, nor NVIDIA's own GLX), as under Xvfb,
// Xvnc or a virtual machine without one, so Mesa falls back to its software
// rasteriser; or LIBGL_ALWAYS_SOFTWARE asks for that.
bool openGlDrawnInSoftware(const QStringList &serverExtensions);

// One connection for short synchronous requests, opened on first use on the
// main thread; null when there is no X display.
Display *sharedDisplay();

// Catches the X errors of the requests made while it lives (Xlib's default
// handler would end the process): failed() syncs and tells whether any
// request failed. Main thread only; restores the previous handler.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;
    bool failed();
    int errorCode() const;

private:
    Display *display_;
    void *previous_;
    int savedCode_;
};

// For a connection read through a socket notifier: a round trip (XSync, an
// ErrorTrap's check) reads everything the server sent before its reply and
// queues the events in Xlib, leaving the socket empty, so the notifier would
// not wake for them until more came. Call after such a request made outside
// the reading: `read` runs on the next turn of the event loop when events
// wait, in `context`'s thread.
void readQueuedLater(Display *display, QObject *context, std::function<void()> read);

// A connection of its own on which raw XInput 2 events of every master
// device arrive, the way global input is watched. `failure` says why there
// is none: the server lacks XInput 2.`minimumMinor`, or refused the events
// (the connection is then closed).
struct RawInput
{
    enum class Failure { none, noExtension, refused };
    Display *display = nullptr;
    int opcode = 0;
    Failure failure = Failure::none;
};
// Selects the raw event types `events` (XI_RawKeyPress, …) on the root window.
RawInput openRawInput(std::initializer_list<int> events, int minimumMinor = 0);

// One raw event as read: its type, key code or button, flags and time.
struct RawEvent
{
    int type = 0;
    int detail = 0;
    int flags = 0;
    unsigned long time = 0;
};
// Reads the raw events queued on a connection of openRawInput's; `each`
// returns false to stop (after it closed the connection, say).
void readRawEvents(Display *display, int opcode, const std::function<bool(const RawEvent &)> &each);

} // namespace X11
