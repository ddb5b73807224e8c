#!/usr/bin/env bash
# Runs one of the third-party plug-in validators that hosts' makers use on the built VST3 bundle,
# the way the validators folder's own run.sh runs it, on a display, home and preset folder of its
# own (so it can run beside other tests):
#   validate.sh VALIDATORS_DIR BUNDLE default|shuffled|extensive LOG
#     default    pluginval at strictness 10, its tests in their own order
#     shuffled   pluginval at strictness 10, five rounds in an order shuffled from a fixed seed
#     extensive  the VST3 SDK validator's extensive tests
# The whole output goes to LOG; what failed is printed. Exits 77 (which the test run reports
# as skipped, never as passed) when the validator is not there, as on a user's machine.
set -u

dir=${1:?usage: validate.sh VALIDATORS_DIR BUNDLE default|shuffled|extensive LOG}
bundle=${2:?usage: validate.sh VALIDATORS_DIR BUNDLE default|shuffled|extensive LOG}
run=${3:?usage: validate.sh VALIDATORS_DIR BUNDLE default|shuffled|extensive LOG}
log=${4:?usage: validate.sh VALIDATORS_DIR BUNDLE default|shuffled|extensive LOG}
skipped=77

case $run in
    default)
        tool=pluginval
        arguments=(--strictness-level 10 --validate-in-process --validate "$bundle") ;;
    shuffled)
        tool=pluginval
        arguments=(--strictness-level 10 --repeat 5 --randomise --random-seed 0x1b3719d
                   --validate "$bundle") ;;
    extensive)
        tool=validator
        arguments=(-e "$bundle") ;;
    *)
        echo "unknown run: $run"
        exit 1 ;;
esac

if [ ! -x "$dir/$tool" ]; then
    echo "no $tool in $dir: skipped"
    exit $skipped
fi
[ -d "$bundle" ] || { echo "FAILED: no bundle at $bundle"; exit 1; }

source "$(dirname "${BASH_SOURCE[0]}")/../standalone/private-display.sh"
# pluginval opens the editor.
start_display 1280x1024x24 || { echo "FAILED: Xvfb did not start"; exit 1; }

mkdir -p "$(dirname "$log")"
start=$SECONDS
"$dir/$tool" "${arguments[@]}" >"$log" 2>&1
status=$?
echo "$tool $run: exit code $status after $((SECONDS - start)) s; the whole output is in $log"
# Both validators also report failed checks in their output (the same patterns as run.sh's).
failures=$(grep -E '^!!!|FAILED|tests failed, *[1-9]|[1-9][0-9]* tests failed' "$log")
if [ "$status" -ne 0 ] || [ -n "$failures" ]; then
    echo "FAILED:"
    if [ -n "$failures" ]; then
        echo "$failures" | head -n 20
    else
        tail -n 20 "$log"
    fi
    exit 1
fi
grep -E '^TOTALS:|^Result:' "$log" | tail -n 1
echo "passed"
