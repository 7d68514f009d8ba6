#pragma once

class QObject;

// A key that acts (Return, Enter, Space, Escape, or any key with Ctrl, Alt or
// Meta) acts once per press, and only on what had the keyboard when it went
// down. Its repeats while held reach nothing else: a key still held from
// the step before, when a window, page or sheet comes up, does not press
// that view's button or run its shortcut; it waits for a fresh press after
// release. Nor does its release act where it was not pressed. Repeats stay
// where the press began, so a held Space (or Return in a field of many
// lines) still types into the field it was pressed in. Navigation keys
// (arrows, Tab, Page Up/Down) and plain typed characters are not held back,
// but no held key runs a shortcut again except one that moves.
namespace HeldKeys {

// Watches every key event the app receives (installed once, on the app).
void install(QObject *application);

// Whether a press of `key` with `modifiers` is one that acts.
bool acts(int key, int modifiers);

// Whether `key` only moves (the focus, a row, the text cursor, a scroll), so
// that holding it goes on moving wherever it began.
bool moves(int key);

} // namespace HeldKeys
