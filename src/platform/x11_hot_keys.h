#pragma once
#include "platform/hot_key_backend.h"

#include <map>
#include <set>

class QSocketNotifier;

// Passive key grabs on the X root window through a connection of our own.
// Each combination is grabbed four times (with and without Caps Lock and Num
// Lock). Without an X display (Wayland, no display) every grab fails.
class X11HotKeys : public HotKeyBackend
{
public:
    static X11HotKeys &shared();
    ~X11HotKeys() override;

    bool grab(quint32 id, int keyCode, quint32 modifiers) override;
    void ungrab(quint32 id) override;

private:
    X11HotKeys();
    bool connect();
    void readEvents();

    struct Grab
    {
        int keyCode;
        quint32 modifiers;
    };
    void *display_ = nullptr;
    bool triedConnect_ = false;
    QSocketNotifier *notifier_ = nullptr;
    std::map<quint32, Grab> grabs_;
    // The hot keys down: a held key repeats its press without a release.
    std::set<int> down_;
    bool repeatNoted_ = false;
};
