#pragma once
#include "library/capture_record.h"

#include <QFuture>
#include <QString>

#include <functional>

// Keeps the memory up to date from what the user records: for one capture it
// hands the capture's content, its attendees and the MEMORY INDEX to the
// chosen agent, reads one JSON update from the answer and applies it to the
// memory files. Main thread only; it waits for the agent without blocking.
namespace Librarian {

// Memorises one capture. Prep captures and captures of fewer than 15 words
// are skipped; chat-session captures are read one batch of unread entries
// at a time. The future finishes when the run has ended, whatever the outcome.
QFuture<void> run(const CaptureRecord &record);

// How a run ended: the memory took the capture's update, there was nothing
// to memorise (a prep capture, too few words), or it failed (why, for the
// user: the agent's own failure, an answer that could not be read, memory
// files that could not be written).
struct Outcome
{
    enum class Kind { memorised, skipped, failed };
    Kind kind = Kind::skipped;
    QString problem;
};
// run(), and `ended` on the main thread with the outcome once it is over.
QFuture<void> run(const CaptureRecord &record, std::function<void(const Outcome &outcome)> ended);

// Memorises, oldest first and one after another, every finished capture that
// was never memorised (prep and chat-session captures aside).
QFuture<void> catchUp();

// The words of a text: the non-empty pieces between blanks (U+0020 only).
int wordCount(const QString &text);

} // namespace Librarian
