#!/usr/bin/env bash
# Builds the libraries JUCE expects from the system (libpng, libjpeg, FLAC, Ogg, Vorbis) as static
# Windows libraries: Debian's JUCE has its bundled copies removed and Debian ships only zlib for
# mingw-w64. Sources come from Debian's source packages, through an apt configuration kept in
# the work folder so the machine's own apt setup is left alone.
#   windows-deps.sh WORK_DIR PREFIX
# A finished PREFIX is reused as long as the recipe below and the toolchain are unchanged.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
prefix=$2
toolchain=$here/cmake/mingw-w64-x86_64.cmake
packages=(libogg libvorbis flac libpng1.6 libjpeg-turbo)

stamp_text=$( (cat "$0" "$toolchain"; x86_64-w64-mingw32-gcc-posix --version | head -1) \
              | sha256sum | cut -c1-16)
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp_text" ]; then
    echo "windows-deps: using $prefix"
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$prefix"

# apt, pointed at Debian's source indexes of the suites this machine installs from.
apt_dir=$work/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/parts"
: > "$apt_dir/parts/deb-src.sources"
for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sed 's/^Types:.*$/Types: deb-src/' "$f" >> "$apt_dir/parts/deb-src.sources"
    echo >> "$apt_dir/parts/deb-src.sources"
done
if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
        > "$apt_dir/parts/deb-src.list" || true
fi
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt_dir/parts"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "APT::Sandbox::User=root" -q)
apt-get "${apt_opts[@]}" update >/dev/null

src=$work/src
rm -rf "$src"
mkdir -p "$src"

# The newest source is tried first; a mirror that lacks it (security uploads lag behind at
# times) falls back to the next version it lists.
fetch() {
    local pkg=$1 v
    for v in $(apt-cache "${apt_opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' \
               | sort -r -V -u); do
        if (cd "$src" && apt-get "${apt_opts[@]}" source "$pkg=$v" >"$src/$pkg.log" 2>&1); then
            return 0
        fi
        echo "windows-deps: $pkg $v unavailable, trying an older version"
    done
    echo "windows-deps: no source of $pkg could be fetched" >&2
    cat "$src/$pkg.log" >&2
    return 1
}
for p in "${packages[@]}"; do fetch "$p"; done
dir_of() { find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1; }

launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build() {
    local name=$1 dir=$2
    shift 2
    echo "windows-deps: building $name"
    cmake -S "$dir" -B "$work/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DMORVANE_WIN_DEPS="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "${launcher[@]}" "$@" \
        >"$work/build-$name.log" 2>&1 \
    && cmake --build "$work/build/$name" --target install >>"$work/build-$name.log" 2>&1 \
    || { tail -40 "$work/build-$name.log" >&2; return 1; }
}

# JUCE reads libjpeg with JPEG_INTERNALS (so it needs jpegint.h) and includes it inside its own
# namespace after <windows.h>: the boolean type must be declared there too, so the guard that
# skips it once rpcndr.h has been read goes.
jpeg=$(dir_of libjpeg-turbo)
sed -i '/#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
    "$jpeg/win/jconfig.h.in"
if grep -q '__RPCNDR_H__' "$jpeg/win/jconfig.h.in"; then
    echo "windows-deps: libjpeg's jconfig.h.in has changed; update the boolean fix" >&2
    exit 1
fi

# Independent libraries build side by side; Vorbis needs Ogg first.
pids=()
( build ogg "$(dir_of libogg)" -DINSTALL_DOCS=OFF && build vorbis "$(dir_of libvorbis)" ) &
pids+=($!)
# FLAC's stack protector needs libssp, which mingw links only as a DLL.
build flac "$(dir_of flac)" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_OGG=OFF &
pids+=($!)
build png "$(dir_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_EXECUTABLES=ON &
pids+=($!)
build jpeg "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
    -DWITH_JPEG8=OFF &
pids+=($!)
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
if [ "$status" -ne 0 ]; then
    echo "windows-deps: a library failed to build (logs in $work)" >&2
    exit 1
fi
cp "$jpeg/jpegint.h" "$prefix/include/"

echo "$stamp_text" > "$prefix/.stamp"
echo "windows-deps: ready in $prefix"
