#!/usr/bin/env bash
# Pictures the standalone program unattended, with a real audio thread:
#   snapshot.sh STANDALONE OUT.png [VAR=VALUE ...]
# The VAR=VALUE pairs are screenshot-mode variables (MORVANE_PAGE=2, MORVANE_KEYS=1, ...).
# A private JACK server with the dummy driver gives the program an audio device on machines
# without sound hardware; a private Xvfb gives it a display. The program starts from fresh
# settings in a private home and is stopped as soon as the picture is there (it writes it
# complete, moved into place). Exits non-zero, saying what it saw, when no window came up or no
# 3200-pixel-wide PNG was written within the deadline (MORVANE_TEST_DEADLINE seconds, default 60,
# for each of the two).
set -uo pipefail

program=$1
out=$2
shift 2
out=$(realpath -m "$out")

source "$(dirname "${BASH_SOURCE[0]}")/../../tests/standalone/private-display.sh"
fail() {
    echo "FAILED: $*"
    [ -s "$work/app.log" ] && { echo "the program's output, last lines:"; tail -n 20 "$work/app.log"; }
    if [ -s "$work/jackd.log" ]; then
        kill -0 "${jackd_pid:-}" 2>/dev/null || echo "jackd exited."
        # A sanitizer build is often late with a block: those reports are only counted.
        local late='was not finished|Process error|XRun = '
        echo "the JACK server's output, last lines ($(grep -cE "$late" "$work/jackd.log")" \
             "lines about late blocks left out):"
        grep -vE "$late" "$work/jackd.log" | tail -n 20
    fi
    exit 1
}

start_display 1920x1200x24 || fail "Xvfb did not start"

if command -v jackd >/dev/null 2>&1; then
    # Named after this script's process: no two runs share a server.
    export JACK_DEFAULT_SERVER="morvane-snapshot-$$"
    JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy \
        -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
    jackd_pid=$!
    stop_on_exit "$jackd_pid"
    jack_running() {
        kill -0 "$jackd_pid" 2>/dev/null || { echo "jackd exited"; return 2; }
        local state
        state=$(JACK_NO_START_SERVER=1 jack_wait -s "$JACK_DEFAULT_SERVER" -c 2>/dev/null)
        echo "${state:-no answer}"
        [ "$state" = "running" ]
    }
    wait_for "the JACK server" jack_running || fail "no JACK server"
fi

rm -f "$out"
env "$@" MORVANE_SNAPSHOT="$out" "$program" >"$work/app.log" 2>&1 &
app_pid=$!
# The program's window first, then the picture: each step has the whole deadline, so a machine
# slow to start the program still leaves the picture its time.
window_shown() {
    [ -s "$out" ] && { echo "the picture is there"; return 0; }
    program_running || return 2
    local found
    found=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "window $found"; return 0; }
    echo "no window yet"
    return 1
}
if command -v xdotool >/dev/null 2>&1; then
    wait_for "the program's window" window_shown || fail "no window"
fi
picture_written() {
    [ -s "$out" ] && return 0
    program_running || return 2
    echo "no picture yet"
    return 1
}
wait_for "the picture $out" picture_written || fail "no picture"
kill "$app_pid" 2>/dev/null
wait "$app_pid" 2>/dev/null
app_pid=""

python3 - "$out" <<'PY' || fail "not the picture asked for"
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", head[16:24])
assert (width, height) == (3200, 1980), f"picture is {width} x {height}"
print(f"{sys.argv[1]}: {width} x {height}")
PY
