#!/usr/bin/env bash
# Installs the packages, builds and starts the app.
# Set SKIP_INSTALL=1 to skip the package step.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${SKIP_INSTALL:-0}" != "1" ]; then bash scripts/install-deps.sh; fi
bash scripts/build.sh
exec "${BUILD_DIR:-build}/src/corvalint-bar" "$@"
