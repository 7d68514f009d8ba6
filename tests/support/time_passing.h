#pragma once
// The one place a test lets a fixed time go by. Everywhere else a test waits
// for the event or the state itself (QSignalSpy::wait, QTRY_, qWaitFor, a
// log line, a file): a fixed wait long enough on a quiet machine is too short
// on a busy one. A fixed time is right only where the time itself is the
// point, and each call says which it is and what for.

namespace TestSupport {

// An absence check: lets `ms` go by, events handled, for a test that then
// shows that `what` did not happen within it (a retry that must not come, a
// state that must hold). The span is how long the thing would take to come
// if it were coming.
void absenceFor(int ms, const char *what);

// Lets `ms` go by, events handled, where the passing of time is itself the
// behaviour under test or the way it is looked at (times kept at whole
// seconds, a kill a moment after a start, looks this far apart that show a
// screen standing still, a pace a fake keeps); `why` names it.
void letTimePass(int ms, const char *why);

} // namespace TestSupport
