#!/usr/bin/env bash
# Installs the packages, builds, starts the test services and runs every test.
# Set SKIP_INSTALL=1 to skip the package step; JOBS sets the build's and the
# tests' parallelism (all cores by default).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != "1" ]; then bash scripts/install-deps.sh; fi
bash scripts/build.sh
eval "$(bash scripts/test-services.sh)"
cd "${BUILD_DIR:-build}"
ctest --output-on-failure -j"${JOBS:-$(nproc)}" "$@"
