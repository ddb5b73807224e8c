#!/usr/bin/env bash
# Starts the standalone program on a virtual display, checks that it comes up and keeps
# running, then asks it to quit (SIGINT, which the framework turns into a normal quit) and
# checks that it exits cleanly.
#   smoke.sh PATH_TO_STANDALONE_EXECUTABLE
set -u

app=${1:?usage: smoke.sh STANDALONE_EXECUTABLE}
startup_seconds=${MORVANE_SMOKE_STARTUP:-4}
quit_seconds=20

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "Xvfb is not installed"
    exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"

if ! start_display 1600x1200x24; then
    echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1
fi

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
sleep "$startup_seconds"
if ! kill -0 "$app_pid" 2>/dev/null; then
    wait "$app_pid"; rc=$?
    echo "the program exited during start-up with code $rc"; cat "$work/app.log"; exit 1
fi

kill -INT "$app_pid"
for _ in $(seq 1 $((quit_seconds * 10))); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
    echo "the program did not quit within $quit_seconds s"; cat "$work/app.log"; exit 1
fi
wait "$app_pid"; rc=$?
app_pid=""
if [ "$rc" -ne 0 ]; then
    echo "the program quit with code $rc"; cat "$work/app.log"; exit 1
fi
echo "standalone start and quit: passed"
