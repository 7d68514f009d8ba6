#pragma once
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The primary selection (the text highlighted in any app) on X11, read over
// a connection of its own on a thread of its own: the app that holds the
// selection answers when it gets to it (a busy one takes hundreds of
// milliseconds, a hung one never), and the main thread goes on drawing
// meanwhile.
namespace X11Selection {

// How long the holder of the selection is given to hand it over.
inline constexpr int kAnswerWithinMs = 3000;

// Reads the selection and calls `done` with it on the main thread (not when
// `context` is gone by then): no text when nothing is selected, the
// holder does not answer in time or offers no text. Without an X display it
// reads through Qt's clipboard, at once.
void read(QObject *context, std::function<void(std::optional<QString>)> done, int answerWithinMs = kAnswerWithinMs);

} // namespace X11Selection
