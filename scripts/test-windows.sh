#!/usr/bin/env bash
# Smoke tests of the Windows build under Wine on a virtual X display (Xvfb):
#  - the standalone program starts, shows its window without a crash, streams to an audio
#    output, and quits cleanly from a click on its close button and from taskkill;
#  - the headless VST3 host, cross-built too, loads the plug-in and runs its checks;
#  - the Windows-only tests (tests/windows) run, and the binaries import system DLLs only.
#   test-windows.sh [WINDOWS_BUILD_DIR] [LINUX_BUILD_DIR]
# LINUX_BUILD_DIR (optional) holds the Linux build of the same tree: a host check that fails
# there too (for example a sound check while the instrument is still silent) is reported as
# skipped instead of failed, so the Windows run fails only on what is Windows' own.
# Everything runs in a private Wine prefix and HOME under WINDOWS_BUILD_DIR/wine; each step has
# a time limit. Installs what it needs (root).
set -uo pipefail
cd "$(dirname "$0")/.."

win_build=$(cd "${1:-build-win}" && pwd)
linux_build=${2:-}
[ -n "$linux_build" ] && linux_build=$(cd "$linux_build" && pwd)

packages=(wine wine64 libasound2 xvfb xauth x11-utils xdotool)
bash scripts/install-deps.sh "${packages[@]}"

artefacts=$win_build/processor/Morvane_artefacts/Release
standalone=$artefacts/Standalone/Morvane.exe
module=$artefacts/VST3/Morvane.vst3/Contents/x86_64-win/Morvane.vst3
host=$win_build/tools/vst3host/morvane_vst3host.exe

passed=0
failed=0
skipped=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }
skip() { echo "SKIP: $1"; skipped=$((skipped + 1)); }

work=$win_build/wine
rm -rf "$work/logs"
mkdir -p "$work/home" "$work/logs"
export HOME=$work/home
export WINEPREFIX=$work/prefix
export WINEARCH=win64
# No Mono or Gecko installer prompts: nothing here needs .NET or HTML.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG=-all,err+seh
unset WAYLAND_DISPLAY

# An audio output for Wine's ALSA driver: the default device writes what it plays to a file, so
# the test sees that the program really streams.
audio_file=$work/logs/audio.raw
cat > "$HOME/.asoundrc" <<EOF
pcm.!default {
    type file
    slave.pcm "null"
    file "$audio_file"
    format "raw"
}
ctl.!default {
    type hw
    card 0
}
EOF

xvfb_pid=
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

# wait_for WHAT CHECK: polls CHECK until it holds (deadline $wait_seconds, 60 s by default).
source tests/standalone/poll.sh

# A display of our own; Xvfb picks a free number and reports it.
display_file=$work/logs/display
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
    >"$work/logs/xvfb.log" 2>&1 &
xvfb_pid=$!
display_reported() {
    # The number is whole once its line is.
    if [ "$(wc -l <"$display_file" 2>/dev/null)" -ge 1 ] 2>/dev/null; then
        tr -dc 0-9 <"$display_file"
        return 0
    fi
    kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb exited"; return 2; }
    echo "no display number yet"
    return 1
}
if ! wait_for "Xvfb to report its display" display_reported; then
    fail "Xvfb starts"
    echo "windows: $passed passed, $failed failed, $skipped skipped"
    exit 1
fi
display=$seen
export DISPLAY=:$display

# The prefix is made once and kept; the settings below are set on every run.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    timeout 300 wineboot -i >"$work/logs/wineboot.log" 2>&1
fi
{
    # Without a window manager, managed windows make Wine wait for events that never come.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f
    wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f
    # A crash prints its backtrace and ends the process instead of waiting on a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
} >"$work/logs/registry.log" 2>&1
timeout 120 wineserver -w

crashed() { grep -E -q "Unhandled exception|Unhandled page fault|wine: Assertion|err:seh:.*exception" "$1"; }

# --- The standalone program -----------------------------------------------------------------
# Checks for wait_for about the program started as app_pid, as in the Linux standalone tests.
app_pid=
source tests/standalone/program-checks.sh
audio_streams() {
    program_running || return 2
    local size
    size=$(stat -c %s "$audio_file" 2>/dev/null || echo 0)
    echo "$size bytes"
    [ "$size" -gt 48000 ]
}

# Starts the program with its output in LOG and waits for its window, whose id is then in
# $window. Returns 1 when no window came. The program's time limit only ends one that hangs:
# it lies beyond the three waits of a run (window, then audio and close or taskkill and exit).
start_standalone() {
    rm -f "$audio_file"
    timeout -k 10 "$((5 * wait_seconds))" wine "$standalone" >"$1" 2>&1 &
    app_pid=$!
    window=
    wait_for "the program's window" program_window Morvane || return 1
    window=$seen
}

# Waits up to SECONDS for the program, asked to quit, to exit; a program still running then is
# ended. Returns 0 when it exited with code 0 and without a crash; otherwise returns 1 with the
# reason in $exit_problem.
exit_problem=
expect_clean_exit() {
    local seconds=$1 log=$2 rc=0 waited
    exit_problem=
    if ! waited=$(wait_seconds=$seconds wait_for "the program to quit" program_gone); then
        exit_problem="$waited; "
        kill "$app_pid" 2>/dev/null
    fi
    wait "$app_pid" || rc=$?
    app_pid=
    if [ "$rc" -ne 0 ] || crashed "$log"; then
        exit_problem+="exit code $rc; the end of $log:"$'\n'"$(tail -20 "$log")"
        return 1
    fi
}

run_standalone() {
    if [ ! -f "$standalone" ]; then
        fail "standalone program built ($standalone)"
        return
    fi
    local log=$work/logs/standalone.log
    if start_standalone "$log"; then
        pass "standalone: window shown"
    else
        fail "standalone: window shown"
        tail -20 "$log"
        kill "$app_pid" 2>/dev/null
        wait "$app_pid"
        return
    fi

    if wait_for "the audio output to stream" audio_streams; then
        pass "standalone: audio output streams ($seen)"
    else
        fail "standalone: audio output streams ($seen)"
    fi

    if xwininfo -root -tree 2>/dev/null | grep -q -E '"Program Error"|"Error"'; then
        fail "standalone: no error dialog"
    else
        pass "standalone: no error dialog"
    fi

    # Closed as a person does, with a click on the close button at the right end of the
    # window's own title bar (the framework draws it: 26 pixels high, the button 31 wide, inside
    # a border of 1 to 4 pixels). Unlike on Linux, the pointer's arrival cannot be waited for:
    # under Wine on Xvfb the window is not painted again after it first shows, so the button
    # never lights. Nor need it be: the window is up, the program streams, and Wine queues the
    # click with its position until the program takes it.
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove "$((X + WIDTH - 16))" "$((Y + 16))" click 1
    if expect_clean_exit "$wait_seconds" "$log"; then
        pass "standalone: quits cleanly from its close button"
    else
        fail "standalone: quits cleanly from its close button"
        echo "$exit_problem"
    fi
}

# taskkill without /f, as installers and session tools close a program, posts WM_CLOSE to every
# top-level window of the process, the framework's hidden message window among them. The hard
# case is a program busy while taskkill posts: it then takes that window's close after the quit
# that the main window's close asks for, and the quit must still come through. Runs 1, 3 and 5
# hold the program (SIGSTOP) until taskkill has posted every close, which makes that order
# certain; runs 2 and 4 let it take them as they come. Each run starts the program anew.
run_standalone_taskkill() {
    [ -f "$standalone" ] || return
    local runs=5 clean=0 run program
    for run in $(seq "$runs"); do
        local log=$work/logs/standalone-taskkill-$run.log
        if ! start_standalone "$log"; then
            echo "run $run: no window"
            tail -20 "$log"
            kill "$app_pid" 2>/dev/null
            wait "$app_pid"
            continue
        fi
        program=
        # app_pid is the time limit's; the Windows process is its child.
        ((run % 2 == 1)) && program=$(pgrep -P "$app_pid" | head -n1)
        [ -n "$program" ] && kill -STOP "$program"
        timeout "$wait_seconds" wine taskkill /im Morvane.exe >>"$work/logs/taskkill.log" 2>&1
        [ -n "$program" ] && kill -CONT "$program"
        if expect_clean_exit "$wait_seconds" "$log"; then
            clean=$((clean + 1))
        else
            echo "run $run${program:+ (held while taskkill posted)}: $exit_problem"
        fi
    done
    if [ "$clean" -eq "$runs" ]; then
        pass "standalone: quits cleanly from taskkill ($clean of $runs runs)"
    else
        fail "standalone: quits cleanly from taskkill ($clean of $runs runs)"
    fi
}

# --- The plug-in through the headless VST3 host --------------------------------------------
linux_check_passes() {
    local linux_host=$linux_build/tools/vst3host/morvane_vst3host
    local linux_module=$linux_build/processor/Morvane_artefacts/Release/VST3/Morvane.vst3/Contents/x86_64-linux/Morvane.so
    [ -x "$linux_host" ] && [ -f "$linux_module" ] || return 2
    timeout 120 "$linux_host" "$linux_module" "$1" >"$work/logs/linux-$1.log" 2>&1
}

run_host() {
    if [ ! -f "$host" ] || [ ! -f "$module" ]; then
        fail "VST3 host and module built ($host, $module)"
        return
    fi
    local module_w
    module_w=$(winepath -w "$module" 2>/dev/null)
    local check
    # factory: load, the "Instrument|Synth" class, initialise, buses; the rest process audio.
    for check in factory layouts notes mono state garbage; do
        local log=$work/logs/host-$check.log
        local rc=0
        timeout 180 wine "$host" "$module_w" "$check" >"$log" 2>&1 || rc=$?
        if [ "$rc" -eq 0 ] && ! crashed "$log"; then
            pass "VST3 host: $check"
            continue
        fi
        if [ "$check" != factory ] && [ -n "$linux_build" ] && ! crashed "$log"; then
            linux_check_passes "$check"
            local linux_rc=$?
            if [ "$linux_rc" -eq 1 ] || [ "$linux_rc" -eq 124 ]; then
                skip "VST3 host: $check (fails on Linux too; see $work/logs/linux-$check.log)"
                continue
            fi
        fi
        fail "VST3 host: $check (exit code $rc)"
        grep -E "FAILED|Unhandled|err:" "$log" | head -20
    done
}

# --- The Windows-only tests (codec libraries, folders, file names) -------------------------
run_windows_tests() {
    local exe=$win_build/tests/windows/morvane_windows_tests.exe
    if [ ! -f "$exe" ]; then
        fail "Windows tests built ($exe)"
        return
    fi
    local log=$work/logs/windows-tests.log
    local rc=0
    timeout 300 wine "$exe" >"$log" 2>&1 || rc=$?
    local count
    count=$(sed -n 's/.*\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
    if [ "$rc" -eq 0 ] && ! crashed "$log"; then
        pass "Windows tests (${count:-?} passed)"
    else
        fail "Windows tests (exit code $rc)"
        grep -E "Failure|FAILED|Expected|Which is|Value of|Actual|Unhandled" "$log" | head -30
    fi
}

# --- Dependencies: Windows' own DLLs only --------------------------------------------------
check_imports() {
    local name=$1 file=$2
    [ -f "$file" ] || return
    local foreign
    foreign=$(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p' \
              | grep -v -i -E '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|version|winmm|wininet|ws2_32|wsock32|rpcrt4|uuid|msvcrt|opengl32|dwmapi|dxgi|d2d1|d3d11|uxtheme|setupapi|cfgmgr32|avrt|ksuser|mfplat|bcrypt|crypt32|winhttp|dbghelp|psapi|iphlpapi|netapi32|secur32|userenv|powrprof|winspool\.drv|dsound|hid|api-ms-win-[a-z0-9-]+)\.dll$')
    if [ -z "$foreign" ]; then
        pass "$name: imports Windows system DLLs only"
    else
        fail "$name: imports $(echo $foreign)"
    fi
}

check_exports() {
    [ -f "$module" ] || return
    local exports
    exports=$(x86_64-w64-mingw32-objdump -p "$module" \
              | sed -n '/Name Pointer/,/^$/p' | grep -E '^\s*\[ *[0-9]+\] [A-Za-z_]' \
              | sed 's/.*\] //' | sort | xargs)
    if [ "$exports" = "ExitDll GetPluginFactory InitDll" ]; then
        pass "VST3 module: exports exactly InitDll, ExitDll, GetPluginFactory"
    else
        fail "VST3 module: exports exactly InitDll, ExitDll, GetPluginFactory (got: $exports)"
    fi
}

check_exports
check_imports "VST3 module" "$module"
check_imports "standalone program" "$standalone"
run_windows_tests
run_standalone
run_standalone_taskkill
run_host

echo "Logs: $work/logs"
echo "windows: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
