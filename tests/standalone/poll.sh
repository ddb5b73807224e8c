# Sourced by the GUI and live-audio test scripts: a check waits for the state it expects instead
# of sleeping a fixed time and looking once, so a slow or busy machine makes a test slower, never
# wrong. (pages_by_mouse.py does the same through polling.py, with the same deadline.)
#   wait_for WHAT COMMAND [ARGS...]
#       Runs COMMAND a fifth of a second apart until it succeeds; what it printed last is then in
#       $seen. COMMAND prints what it saw and returns 0 when the state is there, 1 while it is
#       not yet, 2 when it never will be (the program died): then waiting stops at once. After
#       $wait_seconds (MORVANE_TEST_DEADLINE, default 60) it prints "gave up waiting for WHAT
#       after N s; last seen: ..." and returns 1.
#   process_ended PID
#       A COMMAND for wait_for: whether process PID has ended. A zombie has: it only waits for
#       whoever adopted it to collect its status.

wait_seconds=${MORVANE_TEST_DEADLINE:-60}
seen=""

wait_for() {
    local what=$1 start=$SECONDS status
    shift
    while :; do
        seen=$("$@" 2>&1) && return 0
        status=$?
        if [ "$status" -eq 2 ]; then
            echo "stopped waiting for $what: ${seen:-nothing to show}"
            return 1
        fi
        if ((SECONDS - start >= wait_seconds)); then
            echo "gave up waiting for $what after $wait_seconds s; last seen: ${seen:-nothing}"
            return 1
        fi
        sleep 0.2
    done
}

process_ended() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 0
    [ "$state" = Z ] && return 0
    echo "process $1 is running (state $state)"
    return 1
}
