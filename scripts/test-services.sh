#!/usr/bin/env bash
# Starts what the tests need and prints the environment to use, as
# "export NAME=value" lines: desks, each a virtual X display (Xvfb) with a
# light window manager (PELKO_TEST_WM, default openbox; "none" for bare
# displays; see scripts/desk.sh), a small tray host and a PulseAudio
# daemon with a null sink as the default output and a virtual microphone (a
# second null sink whose monitor is remapped as a source), with its own
# runtime and temporary folders.
# Desk 0 is the printed environment itself. The tests that drive a display or
# play into a sound server each take a desk of their own, so as many of them
# run at once as there are desks (PELKO_TEST_DESKS, default: one per two
# cores, at least two and at most four); the desks are listed for CTest in
# the resource file named by PELKO_TEST_DESK_SPEC.
# Safe to run twice: running services are reused.
set -u
RUNTIME=${PELKO_TEST_RUNTIME:-/tmp/pelko-test-runtime}
# PELKO_TEST_DISPLAY picks the first desk's display (default :97), so that
# several checkouts on one machine can each run their tests on their own
# displays; the other desks take the numbers after it.
FIRST_DISPLAY=${PELKO_TEST_DISPLAY:-${DISPLAY:-:97}}
if [ -n "${PELKO_TEST_DESKS:-}" ]; then
  DESKS=$PELKO_TEST_DESKS
  [ "$DESKS" -ge 1 ] 2>/dev/null || DESKS=1
else
  DESKS=$(( $(nproc) / 2 ))
  [ "$DESKS" -ge 2 ] || DESKS=2
  [ "$DESKS" -le 4 ] || DESKS=4
fi

# Starts desk $1's services in runtime folder $2 on display $3 and writes its
# environment to $2/desk.env.
start_desk() {
  local runtime=$2
  mkdir -p "$runtime" && chmod 700 "$runtime"
  # Temporary files (and the app's single-instance socket) stay in the
  # runtime folder too, so test runs of several checkouts or desks never meet.
  mkdir -p "$runtime/tmp"
  (
    export XDG_RUNTIME_DIR=$runtime TMPDIR=$runtime/tmp DISPLAY=$3
    if ! xdpyinfo >/dev/null 2>&1; then
      Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$runtime/xvfb.log" 2>&1 &
      for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    fi
    # Every desktop test runs under a window manager, as a user's desktop
    # does; a test that needs another one, or none, swaps it for its run.
    echo "${PELKO_TEST_WM:-openbox}" >"$runtime/wm.default"
    bash "$(dirname "$0")/desk.sh" wm ensure || echo "warning: no window manager on desk $1" >&2
    bash "$(dirname "$0")/desk.sh" tray

    if command -v pulseaudio >/dev/null 2>&1; then
      if ! pactl info >/dev/null 2>&1; then
        pulseaudio -D --exit-idle-time=-1 --log-target=file:"$runtime/pulse.log" >/dev/null 2>&1 || true
        for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
      fi
      if pactl info >/dev/null 2>&1; then
        if ! pactl list short sinks | grep -q pelko_out; then
          pactl load-module module-null-sink sink_name=pelko_out sink_properties=device.description=PelkoOut >/dev/null
        fi
        if ! pactl list short sinks | grep -q pelko_micsink; then
          pactl load-module module-null-sink sink_name=pelko_micsink sink_properties=device.description=PelkoMicFeed >/dev/null
        fi
        if ! pactl list short sources | grep -q pelko_virtmic; then
          pactl load-module module-remap-source master=pelko_micsink.monitor source_name=pelko_virtmic \
            source_properties=device.description=PelkoVirtualMic >/dev/null
        fi
        pactl set-default-sink pelko_out
        pactl set-default-source pelko_virtmic
      else
        echo "warning: PulseAudio could not start on desk $1; audio tests will skip" >&2
      fi
    fi
    printf 'export XDG_RUNTIME_DIR=%s\nexport TMPDIR=%s\nexport DISPLAY=%s\n' "$XDG_RUNTIME_DIR" "$TMPDIR" "$DISPLAY" \
      >"$runtime/desk.env"
  )
}

number=${FIRST_DISPLAY#*:}
number=${number%%.*}
spec=""
for desk in $(seq 0 $((DESKS - 1))); do
  if [ "$desk" -eq 0 ]; then
    start_desk 0 "$RUNTIME" "$FIRST_DISPLAY"
  else
    start_desk "$desk" "$RUNTIME/desk$desk" ":$((number + desk))"
  fi
  spec+="${spec:+,}{\"id\":\"$desk\",\"slots\":1}"
done
printf '{"version":{"major":1,"minor":0},"local":[{"desk":[%s]}]}\n' "$spec" >"$RUNTIME/desks.json"

cat "$RUNTIME/desk.env"
echo "export PELKO_TEST_DESK_SPEC=$RUNTIME/desks.json"
