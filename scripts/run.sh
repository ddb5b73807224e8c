#!/usr/bin/env bash
# Installs what is needed, builds Morvane and starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh build -DMORVANE_TESTS=OFF -DMORVANE_BENCHMARKS=OFF
exec build/processor/Morvane_artefacts/Release/Standalone/Morvane "$@"
