# Sourced by the scripts that run the program on a screen of their own (the standalone tests,
# the snapshot tool and the validators): a work folder, a private home, an empty preset folder and
# a virtual display, none shared with another test running at the same time, all gone when the
# script exits. Brings in wait_for (poll.sh).
#   work            the work folder, removed on exit
#   app_pid         set it to the program's pid once started: a program still running on exit
#                   is killed
#   stop_on_exit PID        a server (display, audio) stopped on exit, after the program
#   start_display SIZE      starts Xvfb on a display number no one else holds (SIZE as
#                           WIDTHxHEIGHTxDEPTH) and exports DISPLAY; returns 1 when it did not
#                           come up (the reason is printed)
#   require_tools TOOL...   exits with a message when one of the programs is not installed
# and the checks of program-checks.sh about the program started as app_pid.

source "$(dirname "${BASH_SOURCE[0]}")/poll.sh"
source "$(dirname "${BASH_SOURCE[0]}")/program-checks.sh"

work=$(mktemp -d)
app_pid=""
servers=()
stop_on_exit() { servers+=("$1"); }
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid"; fi
    local pid
    for pid in "${servers[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# A private home, so the program's settings file (and with it any stored audio device and
# window size) is fresh, and nothing of the user's is touched; an empty user preset folder, so
# the program list is the factory list.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
export MORVANE_PRESET_DIR="$work/presets"
mkdir -p "$XDG_CONFIG_HOME" "$MORVANE_PRESET_DIR"

start_display() {
    # Xvfb takes the first display number that no other server holds (it claims the number's
    # lock file itself, so two tests starting at once never pick the same one) and writes it to
    # the given descriptor.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    stop_on_exit "$xvfb_pid"
    wait_for "Xvfb to report its display" display_reported || return 1
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}

display_reported() {
    [ -s "$work/display" ] && return 0
    kill -0 "$xvfb_pid" 2>/dev/null || { tail -n 5 "$work/xvfb.log"; return 2; }
    echo "no display number yet"
    return 1
}

require_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 1; }
    done
}
