#!/usr/bin/env bash
# pages_by_mouse.py starts an X server of its own: one that stalls before naming its display,
# or ends without naming it, must fail the run at the deadline with the reason, not hang it
# until the test run's own time-out, and the server must not be left running.
#   pages-without-display.sh STANDALONE_PROGRAM
set -u

program=${1:?usage: pages-without-display.sh STANDALONE_PROGRAM}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/poll.sh"

work=$(mktemp -d)
trap 'for f in "$work"/*/pid; do [ -f "$f" ] && kill -9 "$(cat "$f")" 2>/dev/null; done; rm -rf "$work"' EXIT

# stub NAME BODY: a stand-in Xvfb in $work/NAME that notes its process id there, then runs BODY.
stub() {
    mkdir "$work/$1"
    printf '#!/bin/sh\necho $$ >"${0%%/*}/pid"\n%s\n' "$2" >"$work/$1/Xvfb"
    chmod +x "$work/$1/Xvfb"
}
stub stalling 'exec sleep 600'
stub ending 'exit 1'

failed=0
check() {
    local output rc=0 problem="" pid
    output=$(PATH="$work/$1:$PATH" MORVANE_TEST_DEADLINE=2 python3 "$here/pages_by_mouse.py" \
        "$program" 2>&1) || rc=$?
    if [ "$rc" -ne 1 ]; then
        problem="the run ended with exit code $rc, not 1"
    elif ! grep -qF "$2" <<<"$output"; then
        problem="the run does not say \"$2\""
    fi
    pid=$(cat "$work/$1/pid" 2>/dev/null)
    if [ -n "$pid" ] && ! wait_for "the X server (pid $pid) to end" process_ended "$pid" >/dev/null; then
        problem="${problem:+$problem; }the X server it started (pid $pid) is still running"
    fi
    if [ -z "$problem" ]; then
        echo "$1: failed as it should, saying: $(grep -F "$2" <<<"$output")"
    else
        echo "FAILED: $1: $problem"
        tail -n 20 <<<"$output"
        failed=1
    fi
}

check stalling "gave up waiting for Xvfb to name its display after 2 s"
check ending "Xvfb ended without naming a display"
exit $failed
