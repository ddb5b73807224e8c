#!/usr/bin/env bash
# The X server a GUI test runner starts for itself ends with the runner, also when the runner
# never gets to end it: one that crashes in a test or is killed leaves no server running. Runs
# the runner without DISPLAY, its tests repeated until it is killed, with a stand-in first on
# the PATH that notes its process id and becomes the real Xvfb; kills the runner once a test has
# started and waits for the server to end.
#   server-ends-with-runner.sh GUI_TEST_RUNNER
set -u

runner=${1:?usage: server-ends-with-runner.sh GUI_TEST_RUNNER}
source "$(dirname "$0")/../standalone/poll.sh"

xvfb=$(command -v Xvfb) || { echo "FAILED: Xvfb is not installed"; exit 1; }
work=$(mktemp -d)
runner_pid=""
cleanup() {
    [ -n "$runner_pid" ] && kill -KILL "$runner_pid" 2>/dev/null
    [ -f "$work/pid" ] && kill -KILL "$(cat "$work/pid")" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

printf '#!/bin/sh\necho $$ >"${0%%/*}/pid"\nexec "%s" "$@"\n' "$xvfb" >"$work/Xvfb"
chmod +x "$work/Xvfb"

# Its temporary folders go into the work folder, since the killed runner cannot remove them.
mkdir "$work/tmp"
env -u DISPLAY PATH="$work:$PATH" TMPDIR="$work/tmp" "$runner" --gtest_repeat=-1 \
    >"$work/output" 2>&1 &
runner_pid=$!

a_test_runs() {
    grep -q '^\[ RUN' "$work/output" && [ -f "$work/pid" ] && return 0
    kill -0 "$runner_pid" 2>/dev/null || { echo "the runner ended"; return 2; }
    echo "no test started yet"
    return 1
}
if ! wait_for "a test to start" a_test_runs; then
    echo "FAILED: the runner ran no test"
    tail -n 20 "$work/output"
    exit 1
fi
server=$(cat "$work/pid")

kill -KILL "$runner_pid"
wait "$runner_pid" 2>/dev/null
runner_pid=""

if ! wait_for "the X server (pid $server) to end with the runner" process_ended "$server"; then
    echo "FAILED: the X server the killed runner started is still running"
    exit 1
fi
echo "the X server (pid $server) ended with the killed runner"
