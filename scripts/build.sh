#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR), with $JOBS jobs (all
# cores by default). Under CI=true the debug info is trimmed to -g1: crash
# traces still name functions, files and lines, without local variables,
# and compiling and linking the test executables gets much cheaper.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
config=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
# clang builds the tests about a third faster than GCC: its precompiled
# headers load only what a source uses. CC and CXX pick another compiler for
# a new build folder; a configured one keeps its own.
if [ -z "${CC:-}${CXX:-}" ] && command -v clang++ >/dev/null 2>&1; then
  export CC=clang CXX=clang++
fi
if [ "${CI:-}" = "true" ]; then
  config+=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
fi
cmake -S . -B "$BUILD_DIR" "${config[@]}" >/dev/null
cmake --build "$BUILD_DIR" -j"$JOBS"
