#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# Editor tests and the standalone program need an X display: a private Xvfb unless one is set.
if [ -z "${DISPLAY:-}" ]; then
    display=":$((90 + RANDOM % 100))"
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
    export DISPLAY=$display
    sleep 1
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
