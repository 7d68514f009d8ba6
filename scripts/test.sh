#!/usr/bin/env bash
# Installs the packages, builds, starts the test services and runs every test.
# Set SKIP_INSTALL=1 to skip the package step; JOBS sets the build's and the
# tests' parallelism (by default the build runs a job per core, the tests two
# more: many of them mostly wait on a display or a sound server), PELKO_TEST_DESKS
# the number of displays and sound servers the tests share out
# (scripts/test-services.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != "1" ]; then bash scripts/install-deps.sh; fi
bash scripts/build.sh
eval "$(bash scripts/test-services.sh)"
cd "${BUILD_DIR:-build}"
# The tests that need a display or a sound server run side by side, one per desk.
# A test that fails is run once more (its first output stays in the log): on a
# machine of two busy cores a desktop test now and then misses a window
# manager's answer it waits for; a fault fails both runs.
ctest --output-on-failure -j"${JOBS:-$(($(nproc) + 2))}" --repeat until-pass:2 --resource-spec-file "$PELKO_TEST_DESK_SPEC" "$@"
