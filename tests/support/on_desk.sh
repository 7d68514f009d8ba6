#!/usr/bin/env bash
# Runs one test that drives an X display or plays into a sound server on a
# desk of its own (see scripts/test-services.sh): the desk CTest gave it, or,
# when CTest hands out no desks (run without the desk resource file), desk 0,
# the environment's own. Either way the desk is held under a lock for the
# test's run, so that two such tests never share one.
set -euo pipefail
desk=0
if [ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]; then
  desk=$(printf '%s' "${CTEST_RESOURCE_GROUP_0_DESK:-}" | sed -n 's/^id:\([0-9]*\),.*/\1/p')
fi
runtime=${XDG_RUNTIME_DIR:?run the tests in the environment scripts/test-services.sh prints}
if [ -n "$desk" ] && [ "$desk" != 0 ]; then
  # shellcheck source=/dev/null
  . "$runtime/desk$desk/desk.env"
fi
# The lock is not passed on (-o): an app the test leaves running must not
# keep the desk. Under it the desk gets its own window manager back, when a
# test before that swapped it ended without putting it back.
here=$(cd "$(dirname "$0")" && pwd)
exec flock -o "$XDG_RUNTIME_DIR/desk.lock" bash -c 'bash "$0" wm ensure >/dev/null; exec "$@"' "$here/../../scripts/desk.sh" "$@"
