#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables with mingw-w64: the VST3 bundle and the standalone
# program, plus the headless VST3 host and the Windows-only tests that the Wine smoke tests run.
# Installs what it needs (root).
#   build-windows.sh [BUILD_DIR] [cmake options...]      (BUILD_DIR defaults to build-win)
# The static Windows libraries are kept in MORVANE_WIN_DEPS (default: ~/.cache/morvane/win-deps)
# and rebuilt only when their recipe changes.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=${1:-build-win}
shift || true

packages=(
    cmake ninja-build pkg-config ccache dpkg-dev juce-modules-source juce-tools
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev googletest
)
bash scripts/install-deps.sh "${packages[@]}"

deps=${MORVANE_WIN_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/morvane/win-deps}
mkdir -p "$dir"
bash scripts/windows-deps.sh "$dir/deps-work" "$deps"
deps=$(cd "$deps" && pwd)

# pkg-config sees only the Windows libraries: ours and mingw-w64's zlib.
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig:/usr/x86_64-w64-mingw32/lib/pkgconfig
export PKG_CONFIG_PATH=
export MORVANE_WIN_DEPS=$deps

# JUCE's CMake package is a host tool (juceaide runs here); the find root paths of a cross-build
# would hide it.
juce_config=$(ls -d /usr/lib/*/cmake/JUCE-* | sort -V | tail -1)

# pkg-config's findings are cached: a build folder made with another library prefix starts anew.
if [ -f "$dir/CMakeCache.txt" ] && ! grep -q "^MORVANE_WIN_DEPS:PATH=$deps\$" "$dir/CMakeCache.txt"; then
    rm -f "$dir/CMakeCache.txt"
fi

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths inside the tree are hashed relative to it, so another clone reuses the cache.
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DMORVANE_WIN_DEPS="$deps" \
    -DJUCE_DIR="$juce_config" -DMORVANE_TESTS=OFF -DMORVANE_BENCHMARKS=OFF "${launcher[@]}" "$@"

targets=(Morvane_VST3 Morvane_Standalone)
for t in morvane_vst3host morvane_windows_tests; do
    if cmake --build "$dir" --target help | grep -q "^$t:"; then
        targets+=("$t")
    fi
done
cmake --build "$dir" --parallel "${MORVANE_JOBS:-$(nproc)}" --target "${targets[@]}"

artefacts=$dir/processor/Morvane_artefacts/Release
echo "Windows VST3:       $artefacts/VST3/Morvane.vst3"
echo "Windows standalone: $artefacts/Standalone/Morvane.exe"
