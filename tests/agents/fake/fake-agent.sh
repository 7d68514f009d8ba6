#!/bin/sh
# A stand-in for the Claude Code and Codex command-line agents, for tests and
# benchmarks. Run through the wrappers "claude" and "codex" beside it (point
# the setting "claudeExecutablePath" / "codexExecutablePath" at them, or put
# them where the executable search looks). Without any variable set it
# behaves like the real agents do on a machine where nobody is signed in,
# printing their recorded output from tests/fixtures/agents:
#   claude …                    the "Not logged in" result object (json, or the
#                               init event, message and result with stream-json), exit 1
#   codex login status          "Not logged in" on standard error, exit 1
#   codex exec --help           the real help text, exit 0
#   codex exec …                codex-answer.jsonl (an event stream with one
#                               agent message; exec reaches the network, so it
#                               was written from the event format, not recorded), exit 0
#
# Variables:
#   FAKE_AGENT_RECORD=dir     write dir/argv (each argument followed by a NUL byte),
#                             dir/env (env -0), dir/stdin, dir/cwd and dir/pid of
#                             the latest run, and append every run's argv and
#                             stdin to dir/argv-all and dir/stdin-all (several
#                             runs may share the folder)
#   FAKE_AGENT_STDOUT=file    print this file on standard output instead
#   FAKE_AGENT_STDERR=file    print this file on standard error
#   FAKE_AGENT_EXIT=n         exit status (default: the real agent's)
#   FAKE_AGENT_DELAY=secs     wait before printing anything
#   FAKE_AGENT_HOLD=secs      wait after printing standard output, before exiting
#   FAKE_AGENT_IGNORE_TERM=1  ignore SIGTERM (so does everything it waits on)
#   FAKE_AGENT_HELPER=secs    leave a helper process (like an MCP server) that
#                             holds standard output and error open for secs;
#                             its pid goes to dir/helper-pid when recording
#   FAKE_AGENT_KILL_SELF=SIG  end by sending itself this signal after printing
#   FAKE_CODEX_SIGNED_IN=1    "codex login status" exits 0
#   FAKE_AGENT_REPLIES=dir    one reply per request, for runs side by side: the
#                             first "fake-reply:NAME" in standard input picks
#                             dir/NAME.N (N counts the runs of NAME, from 1) when
#                             that file exists, else dir/NAME, exit 0; it waits
#                             the seconds in dir/NAME.delay first, if that
#                             exists; when recording, it records into dir/NAME
#                             under the record folder
# First, so that as little as can be runs before SIGTERM is ignored.
[ "${FAKE_AGENT_IGNORE_TERM:-}" = 1 ] && trap '' TERM
kind=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$here/../../fixtures/agents"

rec=${FAKE_AGENT_RECORD:-}
replies=${FAKE_AGENT_REPLIES:-}
reply=""
if [ -n "$replies" ]; then
    input="$replies/stdin.$$"
    cat > "$input"
    reply=$(grep -o 'fake-reply:[A-Za-z0-9_-]*' "$input" | head -n 1 | cut -d: -f2)
    [ -n "$rec" ] && [ -n "$reply" ] && rec="$rec/$reply"
fi
if [ -n "$rec" ]; then
    mkdir -p "$rec"
    : > "$rec/argv.$$"
    for arg in "$@"; do printf '%s\0' "$arg" >> "$rec/argv.$$"; done
    cat "$rec/argv.$$" >> "$rec/argv-all"
    mv "$rec/argv.$$" "$rec/argv"
    env -0 > "$rec/env"
    pwd > "$rec/cwd"
    echo $$ > "$rec/pid"
    if [ -n "$replies" ]; then mv "$input" "$rec/stdin.$$"; else cat > "$rec/stdin.$$"; fi
    cat "$rec/stdin.$$" >> "$rec/stdin-all"
    mv "$rec/stdin.$$" "$rec/stdin"
elif [ -n "$replies" ]; then
    rm -f "$input"
else
    cat > /dev/null
fi

out=""
err=""
status=0
case "$kind $1 $2" in
    "codex login status")
        if [ "${FAKE_CODEX_SIGNED_IN:-}" = 1 ]; then status=0; else err="$fixtures/codex-login-status.stderr.txt"; status=1; fi ;;
    "codex exec --help")
        out="$fixtures/codex-exec-help.txt" ;;
    codex*)
        out="$fixtures/codex-answer.jsonl" ;;
    claude*)
        status=1
        out="$fixtures/claude-not-logged-in.json"
        for arg in "$@"; do
            [ "$arg" = stream-json ] && out="$fixtures/claude-not-logged-in.stream.jsonl"
        done ;;
esac
[ -n "${FAKE_AGENT_STDOUT:-}" ] && out=$FAKE_AGENT_STDOUT
if [ -n "$reply" ]; then
    n=$(( $(cat "$replies/$reply.count" 2>/dev/null || echo 0) + 1 ))
    echo "$n" > "$replies/$reply.count"
    out="$replies/$reply"
    [ -f "$replies/$reply.$n" ] && out="$replies/$reply.$n"
    status=0
    [ -f "$replies/$reply.delay" ] && FAKE_AGENT_DELAY=$(cat "$replies/$reply.delay")
fi
[ -n "${FAKE_AGENT_STDERR:-}" ] && err=$FAKE_AGENT_STDERR
[ -n "${FAKE_AGENT_EXIT:-}" ] && status=$FAKE_AGENT_EXIT

if [ -n "${FAKE_AGENT_HELPER:-}" ]; then
    sleep "$FAKE_AGENT_HELPER" &
    [ -n "$rec" ] && echo $! > "$rec/helper-pid"
fi
[ -n "${FAKE_AGENT_DELAY:-}" ] && sleep "$FAKE_AGENT_DELAY"
[ -n "$err" ] && cat "$err" >&2
[ -n "$out" ] && cat "$out"
[ -n "${FAKE_AGENT_HOLD:-}" ] && sleep "$FAKE_AGENT_HOLD"
[ -n "${FAKE_AGENT_KILL_SELF:-}" ] && kill -s "$FAKE_AGENT_KILL_SELF" $$
exit "$status"
