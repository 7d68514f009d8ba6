#pragma once
#include "dictation/active_window.h"

// The paste keys posted to the window in front through XTest, as if typed:
// modifiers still held (the dictation key, say) are released first, then
// Ctrl+V, or Ctrl+Shift+V in terminals (told by their WM_CLASS).
namespace X11PasteKeys {

// The display takes synthetic key events (it has XTest).
bool available();
bool post(const WindowInfo &target);
bool isTerminal(const WindowInfo &window);

} // namespace X11PasteKeys
