/*
 * Watches the dictation keys and mouse buttons through raw events and hands them on as
 * TriggerEvents. start() opens a connection, resolves the key codes and attaches a socket
 * notifier; from then on readEvents() classifies what arrives and calls the receiver. The grab
 * methods work on the same connection, and since their round trips can pull events off the socket,
 * they schedule an extra read. display_ doubles as the running flag: it is null before start(),
 * after stop() and after a lost connection, and the entry points check it first.
 */
#include "platform/x11_dictation_input.h"

#include "library/app_log.h"
#include "platform/x11_display.h"

#include <QSocketNotifier>

#include <algorithm>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <sys/socket.h>

namespace {

// The connection is stored as a void pointer, which keeps Xlib's types out of the header.
Display *dpy(void *p)
{
    return static_cast<Display *>(p);
}

// A grab matches the modifier state exactly, so each one is repeated with Caps Lock and Num Lock
// on and off. For ControlMask (4) that makes the masks 4, 6, 20 and 22.
constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// Every key code that produces `keysym` in the first column of the keymap.
std::vector<int> keyCodesOf(Display *d, KeySym keysym)
{
    std::vector<int> codes;
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    for (int code = min; code <= max; ++code)
        if (XkbKeycodeToKeysym(d, KeyCode(code), 0, 0) == keysym)
            codes.push_back(code);
    // Only a keysym outside the first column gets here, for example one reached with Shift; Xlib
    // then picks one code, or 0 for none.
    if (codes.empty())
        if (const KeyCode code = XKeysymToKeycode(d, keysym))
            codes.push_back(code);
    return codes;
}

// The modifier mask the key sets while held (ControlMask for Control_R), or 0.
unsigned int modifierOf(Display *d, const std::vector<int> &codes)
{
    // The map holds eight rows of max_keypermod key codes, one row per modifier. With four codes
    // per row, Control (row 2) fills entries 8 to 11, and a match there sets 1 << 2 = 4, which is
    // ControlMask. Unused entries are 0, which is no valid key code.
    XModifierKeymap *map = XGetModifierMapping(d);
    unsigned int mask = 0;
    if (!map)
        return 0;
    for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k)
            for (int code : codes)
                if (map->modifiermap[mod * map->max_keypermod + k] == code)
                    mask |= 1u << mod;
    XFreeModifiermap(map);
    return mask;
}

void note(const QString &message)
{
    AppLog::write(QStringLiteral("INFO"), QStringLiteral("dictation"), message);
}

} // namespace

X11DictationInput::X11DictationInput(const QString &holdKey, QObject *parent) : QObject(parent), holdKey_(holdKey)
{
}

X11DictationInput::~X11DictationInput()
{
    stop();
}

// While already running, this returns true and keeps the earlier callbacks; the new ones are
// dropped. On failure nothing stays open and running() remains false, so the call can be repeated.
bool X11DictationInput::start(Events events)
{
    if (display_)
        return true;
    if (!X11::displayAvailable()) {
        // warned_ stays set for the object's lifetime, so repeated attempts do not fill the log.
        if (!warned_)
            note(QStringLiteral("the dictation key cannot be watched without an X11 display"));
        warned_ = true;
        return false;
    }
    const X11::RawInput input =
        X11::openRawInput({XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease}, 2);
    if (input.failure == X11::RawInput::Failure::noExtension) {
        if (!warned_)
            note(QStringLiteral("the dictation key cannot be watched: the display lacks XInput 2.2"));  // words: log only
        warned_ = true;
        return false;
    }
    if (input.failure == X11::RawInput::Failure::refused) {
        note(QStringLiteral("the dictation key cannot be watched: raw input events were refused"));
        return false;
    }
    Display *d = input.display;
    opcode_ = input.opcode;
    const KeySym hold = XStringToKeysym(holdKey_.toLatin1().constData());
    if (hold == NoSymbol) {
        if (!warned_)
            note("the dictation key \"" + holdKey_ + "\" is no key name");
        warned_ = true;
        // Until display_ is set below, the connection is owned by this function alone and has to
        // be closed here.
        XCloseDisplay(d);
        return false;
    }
    // The codes are looked up once per start; a keymap changed later counts from the next start.
    holdCodes_ = keyCodesOf(d, hold);
    spaceCodes_ = keyCodesOf(d, XK_space);
    escapeCodes_ = keyCodesOf(d, XK_Escape);
    holdModifier_ = modifierOf(d, holdCodes_);

    display_ = d;
    events_ = std::move(events);
    // A new connection holds no grabs. Flags left true from an earlier run would make the next
    // grab call return early without grabbing.
    spaceGrabbed_ = escapeGrabbed_ = buttonGrabbed_ = false;
    notifier_ = new QSocketNotifier(ConnectionNumber(d), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11DictationInput::readEvents);
    // The requests made since the events were selected may already have moved some into Xlib's
    // queue.
    readQueuedLater();
    return true;
}

void X11DictationInput::stop()
{
    // The notifier watches the connection's socket, so it goes before the connection closes. A
    // second call finds both pointers null and does nothing.
    delete notifier_;
    notifier_ = nullptr;
    if (display_)
        XCloseDisplay(dpy(display_));  // its grabs go with it
    display_ = nullptr;
}

// Sends one request per key code and lock variant, so a single code makes four. Ungrabbing must
// use the same modifiers as grabbing, or the grab stays.
void X11DictationInput::grabKeys(const std::vector<int> &keyCodes, unsigned int modifiers, bool on)
{
    Display *d = dpy(display_);
    X11::ErrorTrap trap(d);  // a key another program holds gives BadAccess: it just stays theirs
    for (int code : keyCodes) {
        for (unsigned int extra : kLockVariants) {
            if (on)
                XGrabKey(d, code, modifiers | extra, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
            else
                XUngrabKey(d, code, modifiers | extra, DefaultRootWindow(d));
        }
    }
    // Called for its round trip; the result is dropped, so the variants that were granted stay
    // even when others were refused.
    trap.failed();
    readQueuedLater();
}

// The grabs end with a round trip (the error check): a key let go just before
// one would otherwise wait in Xlib's queue until the next key came.
void X11DictationInput::readQueuedLater()
{
    X11::readQueuedLater(dpy(display_), this, [this] { readEvents(); });
}

// Space is pressed while the hold key is down, so the grab carries that key's modifier. The flag
// records what was asked for, not what the server granted.
void X11DictationInput::grabSpace(bool on)
{
    if (!display_ || spaceGrabbed_ == on)
        return;
    spaceGrabbed_ = on;
    grabKeys(spaceCodes_, holdModifier_, on);
}

void X11DictationInput::grabEscape(bool on)
{
    if (!display_ || escapeGrabbed_ == on)
        return;
    escapeGrabbed_ = on;
    // With no modifier, only a plain Escape is taken; Ctrl+Escape, say, still reaches other
    // programs.
    grabKeys(escapeCodes_, 0, on);
}

void X11DictationInput::grabMiddleButton(bool on)
{
    if (!display_ || buttonGrabbed_ == on)
        return;
    buttonGrabbed_ = on;
    Display *d = dpy(display_);
    X11::ErrorTrap trap(d);
    if (on)
        XGrabButton(d, Button2, AnyModifier, DefaultRootWindow(d), False, ButtonPressMask | ButtonReleaseMask,
                    GrabModeAsync, GrabModeAsync, None, None);
    else
        XUngrabButton(d, Button2, AnyModifier, DefaultRootWindow(d));
    trap.failed();
    readQueuedLater();
}

// The order decides when a code is in two lists: a hold key that is also Space counts as hold.
TriggerEvent::Key X11DictationInput::classify(int keyCode) const
{
    auto in = [keyCode](const std::vector<int> &codes) {
        return std::find(codes.begin(), codes.end(), keyCode) != codes.end();
    };
    if (in(holdCodes_))
        return TriggerEvent::Key::hold;
    if (in(spaceCodes_))
        return TriggerEvent::Key::space;
    if (in(escapeCodes_))
        return TriggerEvent::Key::escape;
    return TriggerEvent::Key::other;
}

void X11DictationInput::readEvents()
{
    Display *d = dpy(display_);
    // A read queued for the event loop can arrive after stop() has closed the connection.
    if (!d)
        return;
    // A closed connection would end the process inside Xlib: look first.
    char peek;
    // 0 means that the server closed its end; an empty socket gives -1 and goes on. MSG_PEEK
    // leaves the byte in place for Xlib.
    if (::recv(ConnectionNumber(d), &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) {
        notifier_->setEnabled(false);
        // This may be running inside the notifier's own signal, so deletion waits for the event
        // loop.
        notifier_->deleteLater();
        notifier_ = nullptr;
        display_ = nullptr;  // left open: closing a dead connection goes through Xlib's fatal handler
        note(QStringLiteral("the display connection of the dictation key was lost"));
        // Called from a copy: the receiver may start watching again, which
        // replaces the callbacks.
        if (auto lost = events_.lost)
            lost();
        return;
    }
    X11::readRawEvents(d, opcode_, [this](const X11::RawEvent &raw) {
        TriggerEvent trigger;
        switch (raw.type) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            trigger.kind = raw.type == XI_RawKeyPress ? TriggerEvent::Kind::keyDown : TriggerEvent::Kind::keyUp;
            // The detail field is a key code for key events and a button number for button events.
            trigger.key = classify(raw.detail);
            trigger.repeat = (raw.flags & XIKeyRepeat) != 0;
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
            trigger.kind = raw.type == XI_RawButtonPress ? TriggerEvent::Kind::buttonDown : TriggerEvent::Kind::buttonUp;
            trigger.button = raw.detail;
            break;
        default:
            // Other raw types are passed over and reading goes on.
            return true;
        }
        if (events_.event)
            events_.event(trigger);
        return display_ != nullptr;  // the receiver may have stopped watching
    });
}
