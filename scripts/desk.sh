#!/usr/bin/env bash
# The window manager and the tray host of one test desk (the desk of
# $DISPLAY, whose runtime folder is $XDG_RUNTIME_DIR), as on a user's light
# desktop:
#   desk.sh wm start [NAME]   NAME, else the desk's own, runs: another one is
#                             stopped first; "none" leaves the desk bare.
#   desk.sh wm ensure         the desk's own runs (after a test that swapped
#                             it ended without putting it back).
#   desk.sh wm name           prints the name of the one running, or "none".
#   desk.sh tray [COLOUR]     the tray host (trayer, a 200 × 24 panel at the
#                             top right) runs; with a colour (0xRRGGBB) it is
#                             started anew painted in it, with "default" anew
#                             in its own look.
# The desk's own window manager is the one named by PELKO_TEST_WM when the
# desk was started (default openbox; "none" for bare desks). Each runs with
# the system's configuration, not the user's, so that every desk looks the
# same; the panels they bring leave the tray to the desk's tray host.
set -u
runtime=${XDG_RUNTIME_DIR:?run on a desk of scripts/test-services.sh}
here=$(cd "$(dirname "$0")" && pwd)

# The name the running manager gives itself (the first word of its check
# window's _NET_WM_NAME, lower-cased), "none" when no manager runs.
running() {
  local check name
  check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$check" ] || { echo none; return; }
  name=$(xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p')
  name=${name%% *}
  [ -n "$name" ] && echo "$name" | tr '[:upper:]' '[:lower:]' || echo none
}

# Ends the process of pid file $1, if it runs.
end() {
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$pid" 2>/dev/null
  fi
  rm -f "$1"
}

wm_stop() {
  end "$runtime/wm.pid"
  for _ in $(seq 1 100); do [ "$(running)" = none ] && return 0; sleep 0.05; done
  echo "desk: a window manager still runs on $DISPLAY: $(running)" >&2
  return 1
}

wm_start() {
  local name=$1
  wm_stop || return 1
  [ "$name" = none ] && return 0
  command -v "$name" >/dev/null 2>&1 || { echo "desk: $name is not installed" >&2; return 1; }
  case "$name" in
    openbox) set -- openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml ;;
    jwm) set -- jwm -f "$here/desk/jwmrc" ;;
    icewm) set -- env ICEWM_PRIVCFG="$here/desk/icewm" icewm ;;
    *) set -- "$name" ;;
  esac
  # A session of its own, so that it outlives the shell or test that started it.
  setsid "$@" >"$runtime/wm.log" 2>&1 </dev/null &
  echo $! >"$runtime/wm.pid"
  for _ in $(seq 1 100); do
    [ "$(running)" = "$name" ] && return 0
    sleep 0.05
  done
  echo "desk: $name did not start on $DISPLAY (see $runtime/wm.log)" >&2
  return 1
}

own() {
  cat "$runtime/wm.default" 2>/dev/null || echo openbox
}

tray() {
  local colour=${1:-}
  command -v trayer >/dev/null 2>&1 || return 0
  if [ -z "$colour" ] && [ -f "$runtime/trayer.pid" ] && kill -0 "$(cat "$runtime/trayer.pid")" 2>/dev/null; then
    return 0
  fi
  end "$runtime/trayer.pid"
  local look=()
  [ -n "$colour" ] && [ "$colour" != default ] && look=(--transparent true --alpha 0 --tint "$colour")
  setsid trayer --edge top --align right --widthtype pixel --width 200 --heighttype pixel --height 24 "${look[@]}" \
    >"$runtime/trayer.log" 2>&1 </dev/null &
  echo $! >"$runtime/trayer.pid"
  # Ready once its panel is there.
  for _ in $(seq 1 100); do
    xdotool search --classname trayer >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "desk: the tray host did not start on $DISPLAY (see $runtime/trayer.log)" >&2
  return 1
}

case "${1:-} ${2:-}" in
  "wm start") wm_start "${3:-$(own)}" ;;
  "wm ensure")
    want=$(own)
    if [ "$want" = none ]; then [ "$(running)" = none ] || wm_start none
    elif [ "$(running)" != "$want" ]; then wm_start "$want"; fi ;;
  "wm name") running ;;
  tray*) tray "${2:-}" ;;
  *) echo "usage: desk.sh wm start [NAME|none] | wm ensure | wm name | tray [COLOUR|default]" >&2; exit 2 ;;
esac
