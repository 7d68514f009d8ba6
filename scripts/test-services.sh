#!/usr/bin/env bash
# Starts what the tests need and prints the environment to use, as
# "export NAME=value" lines: a virtual X display (Xvfb) with a small tray host,
# and a PulseAudio daemon with a null sink as the default output and a
# virtual microphone (a second null sink whose monitor is remapped as a source).
# Safe to run twice: running services are reused.
set -u
RUNTIME=${PELKO_TEST_RUNTIME:-/tmp/pelko-test-runtime}
mkdir -p "$RUNTIME" && chmod 700 "$RUNTIME"
export XDG_RUNTIME_DIR="$RUNTIME"
# Temporary files (and the app's single-instance socket) stay in the runtime
# folder too, so test runs of several checkouts never meet.
mkdir -p "$RUNTIME/tmp"
export TMPDIR="$RUNTIME/tmp"

# PELKO_TEST_DISPLAY picks the display (default :97), so that several
# checkouts on one machine can each run their tests on their own display.
export DISPLAY=${PELKO_TEST_DISPLAY:-${DISPLAY:-:97}}
if ! xdpyinfo >/dev/null 2>&1; then
  Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >"$RUNTIME/xvfb.log" 2>&1 &
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi
if command -v trayer >/dev/null 2>&1; then
  if ! { [ -f "$RUNTIME/trayer.pid" ] && kill -0 "$(cat "$RUNTIME/trayer.pid")" 2>/dev/null; }; then
    trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 24 >"$RUNTIME/trayer.log" 2>&1 &
    echo $! >"$RUNTIME/trayer.pid"
  fi
fi

if command -v pulseaudio >/dev/null 2>&1; then
  if ! pactl info >/dev/null 2>&1; then
    pulseaudio -D --exit-idle-time=-1 --log-target=file:"$RUNTIME/pulse.log" >/dev/null 2>&1 || true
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
      pactl load-module module-remap-source master=pelko_micsink.monitor source_name=pelko_virtmic source_properties=device.description=PelkoVirtualMic >/dev/null
    fi
    pactl set-default-sink pelko_out
    pactl set-default-source pelko_virtmic
  else
    echo "warning: PulseAudio could not start; audio tests will skip" >&2
  fi
fi

echo "export XDG_RUNTIME_DIR=$RUNTIME"
echo "export TMPDIR=$TMPDIR"
echo "export DISPLAY=$DISPLAY"
