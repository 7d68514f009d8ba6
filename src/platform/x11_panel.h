#pragma once
#include <QObject>
#include <QRect>

class QSocketNotifier;
class QWindow;

// What a floating panel needs of the X server, through a connection of our
// own (Qt's own requests are waited for first, so its windows exist). On
// other platforms (Wayland, offscreen) every call does nothing.
namespace X11Panel {
// Whether the app runs on an X display.
bool available();
// Keeps a window that no window manager handles (Qt's
// BypassWindowManagerHint: no frame to take the clicks its input region lets
// through, never focused by a window manager) above the other windows by
// itself: whenever a window is mapped or raised over it, it goes back on top,
// under windows that no window manager handles either (menus, tooltips).
// Call once, on the created window before it is first shown.
void keepAbove(QWindow *window);
// Clicks reach the window only inside `rect` (window coordinates); elsewhere
// they go to whatever lies beneath.
void setInputRegion(QWindow *window, const QRect &rect);
// Whether a compositing manager draws transparent windows.
bool compositing();
} // namespace X11Panel

// Presses of the left and right buttons anywhere on the screen, whichever
// window gets them: XInput2 raw events on the root window.
class X11RawButtons : public QObject
{
    Q_OBJECT
public:
    explicit X11RawButtons(QObject *parent = nullptr);
    ~X11RawButtons() override;
    // Starts listening; false (and logged) without an X display or XInput2.
    bool start();

signals:
    void pressed(int button, quint32 serverTime);  // 1 (left) or 3 (right), and when (X server time)
    // The pointer moved; once for each batch of motion events.
    void moved();

private:
    void readEvents();
    void *display_ = nullptr;
    int opcode_ = 0;
    QSocketNotifier *notifier_ = nullptr;
};
