#pragma once
#include <QtGlobal>

#include <functional>

// Where hot keys are registered: the X server on Linux desktops, a fake in
// tests. A backend calls pressed(id) on the main thread.
class HotKeyBackend
{
public:
    virtual ~HotKeyBackend() = default;
    // Grabs the key (an X key code, i.e. a physical key position) with the
    // modifier mask; false when the combination is taken or unavailable.
    virtual bool grab(quint32 id, int keyCode, quint32 modifiers) = 0;
    virtual void ungrab(quint32 id) = 0;
    std::function<void(quint32 id)> pressed;
};
