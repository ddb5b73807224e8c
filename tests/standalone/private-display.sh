# Sourced by the standalone tests: a work folder, a private home and a virtual display of their
# own, all gone when the test exits.
#   work      the work folder, removed on exit
#   app_pid   set it to the program's pid once started: a program still running on exit is killed
#   start_display SIZE   starts Xvfb on a free display (SIZE as WIDTHxHEIGHTxDEPTH) and exports
#                        DISPLAY; returns 1 when no display number came within 10 s

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill -KILL "$app_pid"; fi
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then kill "$xvfb_pid"; fi
    rm -rf "$work"
}
trap cleanup EXIT

# A private home, so the program's settings file (and with it any stored audio device and
# window size) is fresh, and nothing of the user's is touched.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"

start_display() {
    # Xvfb picks a free display and writes its number to the given descriptor.
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || return 1
    DISPLAY=":$(head -n1 "$work/display")"
    export DISPLAY
}
