#pragma once
#include <QString>

#include <optional>

// A top-level window of another program, as the desktop names it: the X
// window, the process that owns it and its WM_CLASS.
struct WindowInfo
{
    quint64 id = 0;        // the window; 0 = none
    qint64 pid = 0;        // its process (_NET_WM_PID); 0 when it does not say
    QString instance;      // WM_CLASS instance, e.g. "gnome-terminal-server"
    QString appClass;      // WM_CLASS class, e.g. "Gnome-terminal"
    QString title;         // its title

    // The program's name for the user: the WM_CLASS class, else the
    // instance, else the title.
    QString appName() const;
    bool operator==(const WindowInfo &) const = default;
};

// The window in front and bringing a window to the front. Dictation notes
// the window that was active when it began and pastes only while that
// program is still the one in front; text actions activate the window they
// came from before pasting back.
class ActiveWindows
{
public:
    virtual ~ActiveWindows() = default;
    // The active window (the window manager's, else the top-level window
    // holding the input focus); none when no window is active or the display
    // cannot be reached.
    virtual std::optional<WindowInfo> active() = 0;
    // False once the window is gone or its process has ended.
    virtual bool isAlive(const WindowInfo &window) = 0;
    // Asks for the window to become the active one; false when the request
    // could not be made.
    virtual bool activate(const WindowInfo &window) = 0;
};
