#!/usr/bin/env bash
# Pictures the standalone program unattended, with a real audio thread:
#   snapshot.sh STANDALONE OUT.png [VAR=VALUE ...]
# The VAR=VALUE pairs are screenshot-mode variables (MORVANE_PAGE=2, MORVANE_KEYS=1, ...).
# A private JACK server with the dummy driver gives the program an audio device on machines
# without sound hardware; Xvfb gives it a display. Both are stopped before the script ends.
# Exits non-zero when no 3200-pixel-wide PNG was written.
set -euo pipefail

program=$1
out=$2
shift 2

out=$(realpath -m "$out")
server="morvane-snapshot-$$"
jack_pid=
# A private home: the program starts from fresh settings and touches nothing of the user's.
home=$(mktemp -d)
cleanup() {
    if [ -n "$jack_pid" ]; then
        kill "$jack_pid" 2>/dev/null || true
        wait "$jack_pid" 2>/dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config"

if command -v jackd >/dev/null 2>&1; then
    JACK_NO_AUDIO_RESERVATION=1 jackd --no-realtime -n "$server" -d dummy -r 48000 -p 256 \
        >/dev/null 2>&1 &
    jack_pid=$!
    sleep 1
fi

rm -f "$out"
# The program writes the picture 3.2 s after its window opens and then keeps running: it is
# stopped as soon as the picture is there (the file appears complete, moved into place), or
# after 20 s.
env JACK_DEFAULT_SERVER="$server" MORVANE_SNAPSHOT="$out" "$@" \
    xvfb-run -a -s "-screen 0 1920x1200x24" sh -c '
        "$1" >/dev/null 2>&1 &
        pid=$!
        n=0
        while [ ! -s "$2" ] && [ $n -lt 200 ] && kill -0 $pid 2>/dev/null; do
            sleep 0.1
            n=$((n + 1))
        done
        kill $pid 2>/dev/null
        wait $pid 2>/dev/null
        exit 0' snapshot "$program" "$out" || true

python3 - "$out" <<'PY'
import struct, sys
with open(sys.argv[1], "rb") as f:
    head = f.read(24)
assert head[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height = struct.unpack(">II", head[16:24])
assert (width, height) == (3200, 1980), f"picture is {width} x {height}"
print(f"{sys.argv[1]}: {width} x {height}")
PY
