# Sourced by the scripts that start the program on a display (the standalone tests, the
# snapshot tool, the Windows checks): checks for wait_for (poll.sh) about the program started
# as app_pid.
#   program_running         holds while it runs, and never again once it has exited
#   program_window NAME     prints the id of its visible window of that name
#   program_gone            holds once it has exited

program_running() {
    kill -0 "$app_pid" 2>/dev/null && return 0
    echo "the program exited"
    return 2
}

program_window() {
    program_running || return 2
    local found
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    echo "no window"
    return 1
}

program_gone() {
    kill -0 "$app_pid" 2>/dev/null || return 0
    echo "still running"
    return 1
}
