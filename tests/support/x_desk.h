#pragma once
// The test's own view of the X display the real app runs on: its windows,
// their hints and input shapes, and screen pixels; and xdotool for input.
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

// Xlib's own names, without its header (which must come after Qt's).
typedef struct _XDisplay Display;
typedef unsigned long Window;

namespace TestSupport {

// Why a test of the real app on the desktop cannot run here: no X display,
// no sound server, or one of the tools missing; empty when it can.
QString desktopMissing(const QStringList &tools = {"xdotool"});

// Runs xdotool with the arguments; true when it succeeded. Each absolute
// "mousemove" also makes device motion, as a real mouse would.
bool xdotool(const QStringList &args);
// Lets go of every key the desk holds down (one a test held and did not
// release), so none repeats into the next test's app.
void releaseHeldKeys();

struct Desk
{
    Display *d = nullptr;
    Desk();
    ~Desk();
    Desk(const Desk &) = delete;
    Desk &operator=(const Desk &) = delete;

    QSize size() const;
    QString name(Window w) const;
    // The window's place on the screen and its size (without a window
    // manager's frame).
    QRect geometry(Window w) const;
    bool mapped(Window w) const;
    // The part of the screen the panels leave to windows (all of it without
    // a window manager).
    QRect workArea() const;
    // Opens a plain window asking for this place (the window manager, when
    // one runs, frames it and may move it a little).
    Window openWindow(const QRect &place) const;
    // The windows in `w`, from the bottom of its stack up.
    QList<Window> children(Window w) const;
    // Mapped top-level windows with this name (and size, when given), also
    // those a window manager put in a frame.
    QList<Window> windows(const QString &name, QSize size = QSize()) const;
    // The child of the root that holds `w`: its frame, or the window itself.
    Window topLevel(Window w) const;
    // Whether a window manager put the window in a frame.
    bool framed(Window w) const;
    // Whether `a` (with its frame) is stacked over `b` (with its frame).
    bool above(Window a, Window b) const;
    // The app's pill windows: mapped top-level windows of 720 × 720 named like the app.
    QList<Window> pills() const { return windows(QStringLiteral("Corvalint Bar"), QSize(720, 720)); }
    QStringList states(Window w) const;
    bool acceptsFocus(Window w) const;
    // Whether the X input focus is on the window or inside it (with no window
    // manager, what a window asked for when it was activated).
    bool hasFocus(Window w) const;
    // Where clicks reach the window, in screen coordinates.
    QList<QRect> inputShape(Window w) const;
    QImage grab(const QRect &r) const;
    // The mean grey level (0 black … 255 white) of the `side` × `side`
    // square of the screen around `spot`; -1 when it could not be read.
    int grey(const QPoint &spot, int side) const;
    // How many pixels of an area of the screen are of a kind (a colour).
    int pixels(const QRect &area, const std::function<bool(const QColor &)> &kind) const;
    // Waits until the pixels of an area stay the same for `stillMs` (a page
    // drawn, a morph or fade ended); false when they still change at `timeoutMs`.
    bool settled(const QRect &area, int stillMs, int timeoutMs) const;
    // Waits until the pixels of an area took three different looks in a row,
    // sampled every `sampleMs`: something keeps moving there (a spinner; one
    // change alone may be a redraw). False when it did not by `timeoutMs`.
    bool moving(const QRect &area, int sampleMs, int timeoutMs) const;
};

// Runs scripts/desk.sh on the test's desk with these arguments ("tray",
// "0x202020"; see the script); true when it succeeded.
bool desk(const QStringList &args);
// The name of the desk's window manager ("openbox", "jwm"), or "none".
QString windowManager();

// The desk's window manager replaced by another one ("none": a bare desk)
// while it lives; the desk's own comes back when it goes.
class SwappedWindowManager
{
public:
    explicit SwappedWindowManager(const QString &name);
    ~SwappedWindowManager();
    SwappedWindowManager(const SwappedWindowManager &) = delete;
    SwappedWindowManager &operator=(const SwappedWindowManager &) = delete;
    bool started() const { return started_; }

private:
    bool started_;
};

} // namespace TestSupport
