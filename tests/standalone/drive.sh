#!/usr/bin/env bash
# Drives the real standalone program the way a person would, with synthetic X input on a
# virtual display: presses the front panel's PART + button, clicks the Voice tab, drags the
# Algorithm field up, then closes the window with its close button. Checks what a person would
# see (the Voice tab lit in a screenshot) and what the program kept (the plug-in state it saves
# into its settings file on closing: program 2 loaded, its algorithm raised by the drag).
#   drive.sh STANDALONE_EXECUTABLE SOURCE_DIR
set -u

app=${1:?usage: drive.sh STANDALONE_EXECUTABLE SOURCE_DIR}
source_dir=${2:?usage: drive.sh STANDALONE_EXECUTABLE SOURCE_DIR}

for tool in Xvfb xdotool import convert python3; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "$tool is not installed"
        exit 1
    fi
done

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
fail() {
    echo "FAILED: $*"
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log"
    exit 1
}

# An empty user preset folder beside the private home (fresh settings, so the window opens at
# the editor's own size).
export MORVANE_PRESET_DIR="$work/presets"
mkdir -p "$MORVANE_PRESET_DIR"

start_display 1920x1200x24 || fail "Xvfb did not start"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --onlyvisible --name '^Morvane$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited during start-up"
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"

# The editor opens at 1280 x 792 (its 1600 x 990 canvas at 0.8) inside the window's border,
# below the title bar; the border is as wide at the sides as at the bottom.
editor_width=1280
editor_height=792
[ "$WIDTH" -ge "$editor_width" ] || fail "window is only $WIDTH wide"
border=$(((WIDTH - editor_width) / 2))
left=$((X + border))
top=$((Y + HEIGHT - editor_height - border))
# Canvas units to screen pixels.
at() { echo "$((left + $1 * 4 / 5)) $((top + $2 * 4 / 5))"; }

# Whether the tab at canvas x is lit in the highlight colour (away from its text), waiting up
# to 10 s for the window to show it: a slow machine may paint late.
tab_lit() {
    local x y colour
    read -r x y <<<"$(at "$1" 160)"
    for _ in $(seq 1 20); do
        import -window root "$work/screen.png" 2>/dev/null &&
            colour=$(convert "$work/screen.png" -format "%[pixel:p{$x,$y}]" info:)
        case "$colour" in
            "srgb(58,95,208)" | "rgb(58,95,208)") return 0 ;;
        esac
        sleep 0.5
    done
    echo "tab at $1: $colour"
    return 1
}

# The Play tab lit: the editor is up and painted.
tab_lit 24 || fail "the editor did not show its Play page"

# PART + on the front panel (button centre in canvas units): loads program 2.
read -r px py <<<"$(at 837 45)"
xdotool mousemove "$px" "$py" click 1
sleep 0.7
# The Voice tab.
read -r tx ty <<<"$(at 176 168)"
xdotool mousemove "$tx" "$ty" click 1
sleep 0.7
# The Algorithm field's box on the Voice page, dragged 60 pixels up.
read -r fx fy <<<"$(at 81 877)"
xdotool mousemove "$fx" "$fy" mousedown 1
for step in $(seq 1 12); do
    xdotool mousemove "$fx" "$((fy - 5 * step))"
    sleep 0.03
done
xdotool mouseup 1
sleep 0.7

# What the window shows: the Voice tab lit, the Play tab no more.
tab_lit 132 || fail "the Voice tab is not lit"
read -r ox oy <<<"$(at 24 160)"
off=$(convert "$work/screen.png" -format "%[pixel:p{$ox,$oy}]" info:)
case "$off" in
    "srgb(58,95,208)" | "rgb(58,95,208)") fail "the Play tab is still lit" ;;
esac

# The close button at the right end of the title bar: the program saves its state and quits.
xdotool mousemove "$((X + WIDTH - border - 13))" "$((Y + border + 13))" click 1
for _ in $(seq 1 200); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the program did not quit from its close button"
app_pid=""

python3 - "$XDG_CONFIG_HOME/Morvane.settings" "$source_dir" <<'PY' || fail "saved state"
import glob, json, re, sys
import xml.etree.ElementTree as ET

settings = open(sys.argv[1], encoding="utf-8").read()
found = re.search(r'name="filterState" val="([^"]*)"', settings)
assert found, "no plug-in state in the settings file"
# The framework's own base-64 form: "<byte count>.<characters>", 6 bits per character,
# least significant bits first.
size, chars = found.group(1).split(".", 1)
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
value = 0
for i, c in enumerate(chars):
    value |= table.index(c) << (6 * i)
data = value.to_bytes((6 * len(chars) + 7) // 8, "little")[: int(size)]
# The framework's binary XML: magic, byte count, text.
length = int.from_bytes(data[4:8], "little")
state = ET.fromstring(data[8 : 8 + length].rstrip(b"\0").decode("utf-8"))

preset = json.load(open(sorted(glob.glob(sys.argv[2] + "/resources/p02_*.json"))[0]))
voice = json.loads(state.get("voice"))
print("program", state.get("program"), "preset", state.get("presetName"),
      "algorithm", voice["algorithm"], "was", preset["voice"]["algorithm"])
assert state.get("program") == "1", "PART + did not load program 2"
assert state.get("presetName") == preset["name"]
assert voice["algorithm"] > preset["voice"]["algorithm"], "the drag did not raise the algorithm"
PY
echo "the window took the clicks, the drag and the close"
