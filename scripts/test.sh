#!/usr/bin/env bash
# Installs what is needed, builds every configuration and runs all tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)

# The release build: plug-in, standalone program, tests and benchmarks.
bash scripts/build.sh build
(cd build && ctest --output-on-failure --parallel "$jobs")

# The sanitizer build: engine and model with address and undefined-behaviour checks.
bash scripts/build.sh build-asan -DMORVANE_PLUGIN=OFF -DMORVANE_BENCHMARKS=OFF -DMORVANE_SANITIZE=ON
(cd build-asan && ctest --output-on-failure --parallel "$jobs")
