#pragma once

class QQuickWindow;

// What a window of the app does for a keyboard user, in one place for every
// view: a ring the theme draws around the control that has the keyboard
// focus; a control that gets the focus inside something that scrolls is
// scrolled into view; Return, Enter and Space press the focused control (its
// clicked() signal, a button's click(), or a click on it) or the current row
// of a focused list; Up and Down move the focus to the control before or
// after it when the control does not use them itself; and Ctrl+W, and Escape
// where the window is a transient one, close the window. Keys a view handles
// itself never get here: only what no item took reaches the window's root
// (or, inside a dialog, popup or menu, that popup's own item, where Escape
// is left to close the popup).
namespace KeyboardFocus {

// Which keys close the window: none (the pill), Ctrl+W (a window of its
// own), or Escape too (a transient window such as Settings).
enum class Closing { never, ctrlW, escapeOrCtrlW };
void follow(QQuickWindow *window, Closing closing);

} // namespace KeyboardFocus
