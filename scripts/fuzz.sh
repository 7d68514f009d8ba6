#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang under ASan and UBSan (in
# build-fuzz, or FUZZ_BUILD_DIR) and runs each for a bounded time on a corpus
# seeded from tests/fixtures. Usage: scripts/fuzz.sh [seconds per target, 60]
# [target names...]. Exits non-zero when a target crashes or breaks a
# property; the input that did it is kept in <build>/fuzz-findings/.
# FUZZ_JOBS targets run at once (default: one per core); JOBS sets the
# build's parallelism. FUZZ_SEED (default 1) fixes the mutation sequence so a
# run can be repeated exactly; FUZZ_SEED=0 lets each run pick its own for
# longer exploration.
set -euo pipefail
cd "$(dirname "$0")/.."
FUZZ_SECONDS=${1:-60}
shift || true
BUILD=${FUZZ_BUILD_DIR:-build-fuzz}
JOBS=${JOBS:-$(nproc)}
SEED=${FUZZ_SEED:-1}

mkdir -p "$BUILD"
# Line tables are all the debug information a finding's trace needs (its
# functions, files and lines), and they build faster than full -g.
flags="-O2 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELKO_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" >"$BUILD/configure.log" 2>&1 \
  || { cat "$BUILD/configure.log"; exit 1; }
cmake --build "$BUILD" --target fuzzers -j"$JOBS" >"$BUILD/build.log" 2>&1 || { tail -50 "$BUILD/build.log"; exit 1; }

# The fixtures each target starts from.
seeds() {
  case "$1" in
    engine_file) find src/resources/Engines tests/fixtures -name '*.md' ;;
    memory_lines) find tests/fixtures -path '*memory*' -name '*.md' ;;
    librarian_reply) find tests/fixtures/librarian -maxdepth 1 -type f ;;
    meta_json) find tests/fixtures -name 'meta.json' ;;
    transcript_json) find tests/fixtures -name 'transcript.json' ;;
    action_items) find tests/fixtures -path '*handoffs*' -name '*.md'; find tests/fixtures -name 'notes.md' ;;
    result_line) find tests/fixtures/actions -type f ;;
    agent_streams) find tests/fixtures/agents tests/fixtures/actions -name '*.json*' ;;
    desktop_entry) find tests/fixtures/desktop -name '*.desktop' ;;
    calendar) find tests/fixtures -name '*.ics' ;;
    redact) find tests/fixtures/chats -name '*.jsonl' ;;
  esac
}

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp | sed 's/^fuzz_//')"); done
fi

findings="$BUILD/fuzz-findings"
mkdir -p "$findings"

# Runs one target for its full time; its verdict goes to <build>/fuzz-<name>.result.
run_target() {
  local target=$1 corpus log
  corpus=$(mktemp -d)
  seeds "$target" | while read -r f; do cp "$f" "$corpus/$(echo "$f" | tr '/' '_')"; done
  log="$BUILD/fuzz-$target.log"
  if "$BUILD/fuzz/fuzz_$target" "$corpus" -max_total_time="$FUZZ_SECONDS" -seed="$SEED" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$findings/$target-" >"$log" 2>&1; then
    echo "fuzz_$target: clean for ${FUZZ_SECONDS}s ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?') runs)" \
      >"$BUILD/fuzz-$target.result"
  else
    echo "FAILED" >"$BUILD/fuzz-$target.result"
  fi
  rm -rf "$corpus"
}

# The targets run side by side, one per core ($FUZZ_JOBS), each for its own
# full time; their verdicts are printed in order once all have finished.
FUZZ_JOBS=${FUZZ_JOBS:-$(nproc)}
for target in "${targets[@]}"; do
  rm -f "$BUILD/fuzz-$target.result"
  while [ "$(jobs -rp | wc -l)" -ge "$FUZZ_JOBS" ]; do wait -n || true; done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  result=$(cat "$BUILD/fuzz-$target.result" 2>/dev/null || echo FAILED)
  if [ "$result" = "FAILED" ]; then
    echo "fuzz_$target: FAILED (input kept in $findings)"
    tail -60 "$BUILD/fuzz-$target.log"
    failed=$((failed + 1))
  else
    echo "$result"
  fi
done
[ "$failed" -eq 0 ]
