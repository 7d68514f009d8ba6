#pragma once
#include "agents/action_run.h"

#include <QString>

#include <functional>
#include <optional>

// How every run view shows a run's status, and the texts they share.
namespace RunLooks {

// "Waiting", "Working", "Done", "Not confirmed", "Failed", "Stopped", "Interrupted".
QString word(ActionRun::Status status);
// The symbol of a finished run; empty while it is active (a spinner shows).
QString symbol(ActionRun::Status status);
// "ready" (green), "record" (red), "orange", or empty while active.
QString tint(ActionRun::Status status);
// How long a finished run took: "59s", "1m 0s", "2m 5s"; none while active.
std::optional<QString> duration(const ActionRun &run);
// The title of the confirmation before running a finished run again.
QString retryTitle(const ActionRun &run);

} // namespace RunLooks

// Where the run views send the user back to; the app fills these in.
struct ActionViewHooks
{
    // The hand-off page of a capture in the Library window.
    std::function<void(const QString &captureID)> openNote;
    // An Ask thread on the Ask page of the Library window.
    std::function<void(const QString &thread)> openChat;

    static ActionViewHooks &shared();
};
