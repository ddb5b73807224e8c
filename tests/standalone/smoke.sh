#!/usr/bin/env bash
# Starts the standalone program on a virtual display, waits for its window and checks that it
# is still running, then asks it to quit (SIGINT, which the framework turns into a normal quit)
# and checks that it exits cleanly.
#   smoke.sh PATH_TO_STANDALONE_EXECUTABLE
set -u

app=${1:?usage: smoke.sh STANDALONE_EXECUTABLE}

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
require_tools Xvfb xdotool
fail() {
    echo "FAILED: $*"
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        echo "the program's exit code: $?"
    fi
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log"
    exit 1
}

start_display 1600x1200x24 || fail "Xvfb did not start"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

wait_for "the program's window" program_window Morvane || fail "the program did not come up"
program_running >/dev/null || fail "the program exited after showing its window"

kill -INT "$app_pid"
wait_for "the program to quit" program_gone || fail "the program did not quit"
wait "$app_pid"
rc=$?
app_pid=""
[ "$rc" -eq 0 ] || fail "the program quit with code $rc"
echo "standalone start and quit: passed"
