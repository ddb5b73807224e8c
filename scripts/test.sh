#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# Editor tests and the standalone program need an X display: a private Xvfb unless one is set,
# on a display number no other server holds (Xvfb picks it and reports it).
if [ -z "${DISPLAY:-}" ]; then
    source tests/standalone/poll.sh
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT
    display_reported() {
        [ -s "$display_file" ] && return 0
        kill -0 "$xvfb_pid" 2>/dev/null || { echo "Xvfb exited"; return 2; }
        return 1
    }
    wait_for "Xvfb to report its display" display_reported
    export DISPLAY=":$(head -n1 "$display_file")"
fi

# The release build: plug-in, standalone program, tests and benchmarks.
bash scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs")

# The sanitizer build: engine and model with address and undefined-behaviour checks.
bash scripts/build.sh build-asan -DMORVANE_PLUGIN=OFF -DMORVANE_BENCHMARKS=OFF -DMORVANE_SANITIZE=ON
(cd build-asan && ctest --output-on-failure --parallel "$jobs")

# The whole plug-in under the same checks: processor, editor and hosts, including the host threads
# that restore states while the editor reads.
bash scripts/build.sh build-asan-plugin -DMORVANE_BENCHMARKS=OFF -DMORVANE_SANITIZE=ON
(cd build-asan-plugin && ctest --output-on-failure --parallel "$jobs")

# The Windows x64 cross-build and its smoke tests under Wine (checked against the Linux build).
bash scripts/build-windows.sh build-win && bash scripts/test-windows.sh build-win build
