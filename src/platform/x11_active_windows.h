#pragma once
#include "dictation/active_window.h"

// The active window on X11: the window manager's _NET_ACTIVE_WINDOW, else
// (no window manager, as on a bare Xvfb) the top-level window holding the
// input focus. Activation asks the window manager with a _NET_ACTIVE_WINDOW
// message, else raises the window and gives it the input focus.
class X11ActiveWindows : public ActiveWindows
{
public:
    std::optional<WindowInfo> active() override;
    bool isAlive(const WindowInfo &window) override;
    bool activate(const WindowInfo &window) override;
};
