#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QObject;

// The selections another app holds (the text highlighted in it, what it
// copied), read over an X connection of their own on a thread of their own:
// the app that holds a selection answers when it gets to it (a busy one
// takes hundreds of milliseconds, a hung one never), and the main thread
// goes on drawing meanwhile. Nothing else in the app reads another app's
// selection or clipboard.
namespace X11Selection {

// How long the holder of a selection is given for each answer.
inline constexpr int kAnswerWithinMs = 3000;
// How long a whole read of the clipboard may take, however many formats the
// holder offers.
inline constexpr int kClipboardWithinMs = 10000;

// Reads the primary selection and calls `done` with it on the main thread
// (not when `context` is gone by then): no text when nothing is selected, the
// holder does not answer in time or offers no text. Without an X display it
// reads through Qt's clipboard, at once.
void read(QObject *context, std::function<void(std::optional<QString>)> done, int answerWithinMs = kAnswerWithinMs);

// The formats of what is on the clipboard, in the order its holder offers
// them, each with its data: the MIME types (a name with a "/", or one
// starting with "x-") as they are, and the text as "text/plain" in UTF-8
// (UTF8_STRING, else a "text/plain" the holder offers, else Latin-1 STRING).
// The protocol's own targets and the other names of the text are left out:
// whoever offers "text/plain" offers those again.
using Formats = QList<QPair<QString, QByteArray>>;

// Reads every format of the CLIPBOARD (the list of them first, then each)
// and calls `done` with them on the main thread (not when `context` is gone
// by then): an empty list when nobody holds the clipboard; none when the
// holder does not answer within `answerWithinMs` each time or
// `wholeWithinMs` in all, or refuses a format it offered. Large data comes
// in pieces (INCR). Where Qt does not talk to X (no display, Wayland, the
// offscreen platform) Qt's clipboard is the app's own and is read at once.
void readClipboard(QObject *context, std::function<void(std::optional<Formats>)> done,
                   int answerWithinMs = kAnswerWithinMs, int wholeWithinMs = kClipboardWithinMs);

// Keeps Qt's editable text items from waiting for another app on the main
// thread. Called once, at the start, before any text item is made.
// - Qt's text items look at the clipboard each time any app copies something
//   (to know whether they could paste), asking the app that copied for its
//   formats: a slow app holds a frame at every copy, a hung one holds the app
//   for Qt's 5 s per look. That look is stopped for every text item, made
//   before or after; nothing of the app follows the notice it takes away
//   (QClipboard::dataChanged).
// - The paste keys in an editable text item read another app's clipboard
//   over X11Selection and put its text in once it is in (in place of the
//   text selected then, at the cursor then); a clipboard of our own is
//   pasted by Qt at once.
void keepTextItemsFromWaiting();

} // namespace X11Selection
