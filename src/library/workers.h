#pragma once

class QThreadPool;

// The pool the app's own background work runs on: scans of the library,
// parses of memory files, packing of tracks, reads for the views.
//
// Not Qt's global pool: Qt's painting splits large fills and image
// conversions over the global pool and waits for the pieces on the main
// thread, so a scan of every capture queued there held a frame for as long
// as the scan ran (seconds on a big library, on a machine of two cores).
// Tests wait for the app's work with Workers::pool()->waitForDone().
namespace Workers {

QThreadPool *pool();

} // namespace Workers
