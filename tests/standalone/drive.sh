#!/usr/bin/env bash
# Drives the real standalone program the way a person would, with synthetic X input on a
# virtual display: presses the front panel's PART + button, clicks the Voice tab, drags the
# Algorithm field up, then closes the window with its close button, each step once the window
# shows the one before. Checks what a person would see (program 2 chosen in the Play page's list,
# the Voice tab lit, the field changed) and what the program kept (the plug-in state it saves
# into its settings file on closing: program 2 loaded, its algorithm raised by the drag).
#   drive.sh STANDALONE_EXECUTABLE SOURCE_DIR
set -u

app=${1:?usage: drive.sh STANDALONE_EXECUTABLE SOURCE_DIR}
source_dir=${2:?usage: drive.sh STANDALONE_EXECUTABLE SOURCE_DIR}

source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"
require_tools Xvfb xdotool import python3
fail() {
    echo "FAILED: $*"
    [ -f "$work/app.log" ] && tail -n 20 "$work/app.log"
    exit 1
}

start_display 1920x1200x24 || fail "Xvfb did not start"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

wait_for "the program's window" program_window Morvane || fail "no window appeared"
window=$seen

# The editor opens at 1280 x 792 (its 1600 x 990 canvas at 0.8) inside the window's border,
# below the title bar; the border is as wide at the sides as at the bottom. Sets left and top,
# the canvas origin on the screen, and X Y WIDTH HEIGHT, the window's.
editor_width=1280
editor_height=792
locate() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -ge "$editor_width" ] || { echo "window is only $WIDTH wide"; return 1; }
    border=$(((WIDTH - editor_width) / 2))
    left=$((X + border))
    top=$((Y + HEIGHT - editor_height - border))
}
# Canvas units to screen pixels.
at() { echo "$((left + $1 * 4 / 5)) $((top + $2 * 4 / 5))"; }

# The screen's colour at canvas x, y, as "R G B".
colour_at() {
    local x y
    read -r x y <<<"$(at "$1" "$2")"
    import -window root -crop "1x1+$x+$y" -depth 8 txt:- 2>/dev/null |
        sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}
# Whether the colour "R G B" is within 16 steps of R2 G2 B2 in each channel (a lit tab under the
# pointer is a shade lighter than one without it).
near() {
    local r g b
    read -r r g b <<<"$1"
    [ -n "$b" ] && (((r - $2) ** 2 <= 256 && (g - $3) ** 2 <= 256 && (b - $4) ** 2 <= 256))
}
lit_tab="58 95 208"
chosen_row="43 66 133"

# Whether canvas point x1 y1 shows the colour and x2 y2 (if given) does not. Prints what it saw.
shows() {
    program_running || return 2
    locate || return 1
    local colour=$1 first second=""
    first=$(colour_at "$2" "$3")
    [ $# -ge 5 ] && second=$(colour_at "$4" "$5")
    echo "at $2,$3: ${first:-no colour}${second:+; at $4,$5: $second}"
    near "$first" $colour && ! near "$second" $colour
}

# What the program shows around screen point x y and on its help line (the editor's help for
# whatever is under the pointer), as one checksum.
around() {
    local hx hy
    read -r hx hy <<<"$(at 0 910)"
    {
        import -window root -crop "40x24+$(($1 - 20))+$(($2 - 12))" -depth 8 rgb:- 2>/dev/null
        import -window root -crop "800x16+$hx+$hy" -depth 8 rgb:- 2>/dev/null
    } | md5sum
}
# Moves the pointer to screen point x y and waits until the program shows it there (the thing
# under it lit or its help shown), nudging the pointer while it does not: a program still busy
# starting may miss a move, and a click it takes before it has seen the pointer arrive goes to
# whatever it saw last. Clicks wait likewise for what they do before the pointer moves on, since
# the framework also asks where the pointer is now when it takes a click.
point_at() {
    pointed_x=$1 pointed_y=$2
    pointed_before=$(around "$1" "$2")
    xdotool mousemove "$1" "$2"
    wait_for "the program to see the pointer at $1,$2" pointer_seen
}
pointer_seen() {
    program_running || return 2
    [ "$(around "$pointed_x" "$pointed_y")" != "$pointed_before" ] && return 0
    xdotool mousemove "$((pointed_x + 2))" "$pointed_y" mousemove "$pointed_x" "$pointed_y"
    echo "nothing changed under the pointer"
    return 1
}

# The Play tab lit: the editor is up and painted, and the window has its size.
wait_for "the editor's Play page" shows "$lit_tab" 24 160 || fail "the editor did not show its Play page"
locate

# PART + on the front panel (button centre in canvas units) loads program 2, which the Play
# page's list shows chosen instead of program 1.
point_at $(at 837 45) || fail "PART + did not respond to the pointer"
xdotool click 1
wait_for "program 2 chosen in the list" shows "$chosen_row" 250 367 250 342 ||
    fail "PART + did not load program 2"
# The Voice tab: it lights and the Play tab goes dark.
point_at $(at 176 168) || fail "the Voice tab did not respond to the pointer"
xdotool click 1
wait_for "the Voice page" shows "$lit_tab" 132 160 24 160 || fail "the Voice tab did not light"
# The Algorithm field's box on the Voice page, dragged 60 pixels up: its number changes.
read -r fx fy <<<"$(at 81 877)"
point_at "$fx" "$fy" || fail "the Algorithm field did not respond to the pointer"
field_picture() {
    local x y
    read -r x y <<<"$(at 20 866)"
    import -window root -crop "100x16+$x+$y" -depth 8 rgb:- 2>/dev/null | md5sum
}
# The field as it looks before the drag, once painted with the pointer over it (the same in two
# looks in a row).
settled_field() {
    local first
    first=$(field_picture)
    sleep 0.2
    [ "$(field_picture)" = "$first" ] && { echo "$first"; return 0; }
    echo "the field still changing"
    return 1
}
wait_for "the Algorithm field under the pointer" settled_field || fail "the field kept changing"
before=$seen
xdotool mousedown 1
for step in $(seq 1 12); do
    xdotool mousemove "$fx" "$((fy - 5 * step))"
    sleep 0.03 # a person's pace
done
xdotool mouseup 1
field_changed() {
    program_running || return 2
    [ "$(field_picture)" != "$before" ] && return 0
    echo "the Algorithm field as before the drag"
    return 1
}
wait_for "the Algorithm field to change" field_changed || fail "the drag did not change the field"

# The close button at the right end of the title bar: the program saves its state and quits.
point_at "$((X + WIDTH - border - 13))" "$((Y + border + 13))" ||
    fail "the close button did not respond to the pointer"
xdotool click 1
wait_for "the program to quit" program_gone || fail "the program did not quit from its close button"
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
