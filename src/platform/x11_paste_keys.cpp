/*
 * Fakes a paste keystroke over the shared X connection. post() checks for XTest itself, so it can
 * be called alone, and isTerminal() settles which chord it sends. The key events take effect in
 * the order they are queued, and a true result means only that they were sent.
 */
#include "platform/x11_paste_keys.h"

#include "platform/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace X11PasteKeys {

bool available()
{
    Display *d = X11::sharedDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    return d && XTestQueryExtension(d, &event, &error, &major, &minor);
}

// Either name may match, whole or up to a hyphen: "xterm-256color" counts as xterm, "footnote"
// does not count as foot.
bool isTerminal(const WindowInfo &window)
{
    static const char *const terminals[] = {
        "xterm", "uxterm", "urxvt", "rxvt", "gnome-terminal", "konsole", "xfce4-terminal", "mate-terminal",
        "lxterminal", "qterminal", "terminator", "tilix", "alacritty", "kitty", "st-256color", "sakura",
        "terminology", "guake", "tilda", "yakuake", "wezterm", "foot", "x-terminal-emulator", "org.wezfurlong.wezterm",
        "com.mitchellh.ghostty", "ghostty", "cool-retro-term", "eterm", "kgx", "org.gnome.console", "ptyxis",
    };
    for (const QString &name : {window.appClass.toLower(), window.instance.toLower()}) {
        if (name.isEmpty())
            continue;
        for (const char *terminal : terminals)
            if (name == QLatin1String(terminal) || name.startsWith(QLatin1String(terminal) + QLatin1Char('-')))
                return true;
    }
    return false;
}

bool post(const WindowInfo &target)
{
    if (!available())
        return false;
    Display *d = X11::sharedDisplay();
    // Let go of every modifier still down, or the target would see Ctrl+Alt+V
    // and the like.
    char keys[32];
    XQueryKeymap(d, keys);
    if (XModifierKeymap *map = XGetModifierMapping(d)) {
        // The map has eight modifiers with max_keypermod slots each, and unused slots hold 0. The
        // key state has one bit per keycode: code 37 is bit 5 of byte 4.
        for (int i = 0; i < 8 * map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[i];
            if (code && (keys[code / 8] & (1 << (code % 8))))
                XTestFakeKeyEvent(d, code, False, CurrentTime);
        }
        XFreeModifiermap(map);
    }
    const KeyCode control = XKeysymToKeycode(d, XK_Control_L);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    const KeyCode v = XKeysymToKeycode(d, XK_v);
    if (!control || !v)
        return false;
    // Without a keycode for Shift, a terminal gets plain Ctrl+V.
    const bool terminal = isTerminal(target) && shift;
    XTestFakeKeyEvent(d, control, True, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, v, True, CurrentTime);
    XTestFakeKeyEvent(d, v, False, CurrentTime);
    if (terminal)
        XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XTestFakeKeyEvent(d, control, False, CurrentTime);
    // Xlib buffers the requests and no reply is awaited here, so without this they could sit
    // unsent.
    XFlush(d);
    return true;
}

} // namespace X11PasteKeys
