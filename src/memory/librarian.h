#pragma once
#include "library/capture_record.h"

#include <QFuture>

// Keeps the memory up to date from what the user records: for one capture it
// hands the capture's content, its attendees and the MEMORY INDEX to the
// chosen agent, reads one JSON update from the answer and applies it to the
// memory files. Main thread only; it waits for the agent without blocking.
namespace Librarian {

// Memorises one capture. Prep captures and captures of fewer than 15 words
// are skipped; chat-session captures are read one batch of unread entries
// at a time. The future finishes when the run has ended, whatever the outcome.
QFuture<void> run(const CaptureRecord &record);

// Memorises, oldest first and one after another, every finished capture that
// was never memorised (prep and chat-session captures aside).
QFuture<void> catchUp();

// The words of a text: the non-empty pieces between blanks (U+0020 only).
int wordCount(const QString &text);

} // namespace Librarian
