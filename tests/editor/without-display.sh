#!/usr/bin/env bash
# A GUI test run that gets no display must fail and say why, must not be reported as skipped
# (the test run counts a test whose output shows "[  SKIPPED ]" as not failed), must end as a
# plain failure rather than a crash, and must not leave running an X server it started. Runs a
# GUI test runner without DISPLAY, once for each way its X server can fail it: a stand-in
# server first on the PATH that stalls, ends, names no number, or names a display that cannot
# be opened and stays up as a real server would; and no X server on the PATH at all.
#   without-display.sh GUI_TEST_RUNNER
set -u

runner=${1:?usage: without-display.sh GUI_TEST_RUNNER}
source "$(dirname "$0")/../standalone/poll.sh"

work=$(mktemp -d)
cleanup() {
    # A stand-in server the runner left behind would otherwise run on after this test.
    local pidFile
    for pidFile in "$work"/*/pid; do
        [ -f "$pidFile" ] && kill -9 "$(cat "$pidFile")" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A display number no server holds: no X socket (path or abstract) and no lock file for it,
# and nothing listening on its TCP port, which the X library tries when the socket fails.
unheldDisplay() {
    local number port
    for number in $(seq 59000 59500); do
        port=$(printf ':%04X ' $((6000 + number)))
        if ! grep -q "/tmp/.X11-unix/X$number\$" /proc/net/unix \
            && [ ! -e "/tmp/.X$number-lock" ] \
            && ! cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '{print $2}' \
                | grep -q "$port\$"; then
            echo "$number"
            return
        fi
    done
    echo "no free display number between 59000 and 59500" >&2
    exit 1
}
display=$(unheldDisplay)

# stub NAME BODY: a stand-in Xvfb in $work/NAME that notes its process id there, then runs
# BODY. The runner asks for the display's number on standard output (-displayfd 1).
stub() {
    mkdir "$work/$1"
    printf '#!/bin/sh\necho $$ >"${0%%/*}/pid"\n%s\n' "$2" >"$work/$1/Xvfb"
    chmod +x "$work/$1/Xvfb"
}
stub stalling 'printf 4; exec sleep 600'
stub ending 'printf 4; exit 1'
stub unnumbered 'printf "screen 0\n"; exec sleep 600'
stub unopenable "printf '$display\\n'; exec sleep 600"
mkdir "$work/none"

failed=0
# check CASE EXPECTED: runs the runner with the stand-in server of CASE first on the PATH (the
# PATH is that folder alone for "none") and checks how it ended and what it left running.
check() {
    local path="$work/$1:$PATH" output rc=0 problem="" pid
    [ "$1" = none ] && path="$work/none"
    # A short deadline: the stalling server is given up after it.
    output=$(env -u DISPLAY PATH="$path" MORVANE_TEST_DEADLINE=2 "$runner" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ]; then
        problem="the run passed"
    elif [ "$rc" -gt 128 ]; then
        problem="the run crashed (signal $((rc - 128)))"
    elif [ "$rc" -ne 1 ]; then
        problem="the run ended with exit code $rc, not 1"
    elif grep -qE 'Segmentation fault|Sanitizer|runtime error' <<<"$output"; then
        problem="the run crashed or a sanitizer reported an error"
    elif grep -q '\[  SKIPPED \]' <<<"$output"; then
        problem="the run reports skipped tests"
    elif ! grep -qF "$2" <<<"$output"; then
        problem="the run does not say \"$2\""
    fi
    if [ -f "$work/$1/pid" ]; then
        pid=$(cat "$work/$1/pid")
        # The runner ends its server before it exits; the wait is only for the process table
        # to catch up.
        if ! wait_for "the X server it started (pid $pid) to end" process_ended "$pid" >/dev/null
        then
            problem="${problem:+$problem; }the X server it started (pid $pid) is still running"
            kill -9 "$pid" 2>/dev/null
        fi
    fi
    if [ -z "$problem" ]; then
        echo "$1: failed as it should (exit code $rc), saying: $(grep -F "$2" <<<"$output")"
        return
    fi
    echo "FAILED: $1: $problem"
    failed=1
    tail -n 20 <<<"$output"
}

check stalling "Xvfb named no display within 2 s"
check ending "Xvfb ended before naming its display"
check unnumbered "Xvfb named no display number"
check unopenable "the display \":$display\" cannot be opened"
check none "Xvfb (looked for on the PATH) did not start"
exit $failed
