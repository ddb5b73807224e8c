#!/usr/bin/env bash
# An editor test run that gets no display must fail and say why, and must not be reported as
# skipped (the test run counts a test whose output shows "[  SKIPPED ]" as not failed). Runs
# the editor test runner without DISPLAY twice: with an X server that names no display and
# stalls, first on the PATH, and with no X server on the PATH at all.
#   without-display.sh EDITOR_TEST_RUNNER
set -u

runner=${1:?usage: without-display.sh EDITOR_TEST_RUNNER}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stalling" "$work/none"
# Writes part of a display number, never the end of its line, and waits.
cat >"$work/stalling/Xvfb" <<'STUB'
#!/bin/sh
printf 4
exec sleep 600
STUB
chmod +x "$work/stalling/Xvfb"

failed=0
# check NAME PATH EXPECTED: runs the runner with that PATH and checks its exit and output.
check() {
    local output rc=0
    # A short deadline: the stalling server is given up after it.
    output=$(env -u DISPLAY PATH="$2" MORVANE_TEST_DEADLINE=2 "$runner" 2>&1) || rc=$?
    if [ "$rc" -eq 0 ]; then
        echo "FAILED: $1: the run passed"
        failed=1
    elif grep -q '\[  SKIPPED \]' <<<"$output"; then
        echo "FAILED: $1: the run reports skipped tests"
        failed=1
    elif ! grep -qF "$3" <<<"$output"; then
        echo "FAILED: $1: the run does not say \"$3\""
        failed=1
    else
        echo "$1: failed as it should (exit code $rc), saying: $(grep -F "$3" <<<"$output")"
        return
    fi
    tail -n 20 <<<"$output"
}

check "Xvfb that names no display" "$work/stalling:$PATH" "Xvfb named no display within 2 s"
check "no Xvfb" "$work/none" "Xvfb (looked for on the PATH) did not start"
exit $failed
