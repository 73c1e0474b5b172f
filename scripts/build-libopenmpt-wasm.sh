#!/bin/sh
# Builds libopenmpt as a static WebAssembly library for the web build, from
# Debian's source package of the version the desktop build links (the same
# code renders the same samples). The source comes through apt-get source with
# a private apt configuration that lists only Debian's signed source index, so
# the system's apt setup is left alone and the download is checked against the
# archive's signatures.
#
# usage: build-libopenmpt-wasm.sh DIR
# Leaves DIR/prefix/{include,lib}; a second run with the prefix present does
# nothing (the build folder is the cache).
set -eu

dir=${1:?usage: build-libopenmpt-wasm.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
prefix="$dir/prefix"
if [ -f "$prefix/lib/libopenmpt.a" ] && [ -f "$prefix/include/libopenmpt/libopenmpt.h" ]; then
    exit 0
fi

export NODE_PATH=/usr/share/nodejs
# This emscripten predates Node 20's built-in fetch, which breaks its node steps
# (configure runs the programs it compiles).
export NODE_OPTIONS="--no-experimental-fetch"
# The desktop build's library version: the source of the same version.
version=$(dpkg-query -W -f='${source:Version}' libopenmpt-dev 2>/dev/null || true)
[ -n "$version" ] || { echo "build-libopenmpt-wasm: libopenmpt-dev is not installed" >&2; exit 1; }

apt="$dir/apt"
mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/sources.list.d"
cat > "$apt/sources.list" <<LIST
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
LIST
aptopts="-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/sources.list.d
 -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache -o Debug::NoLocking=1 -o APT::Sandbox::User=root"

src="$dir/src"
if [ ! -f "$src/.unpacked" ]; then
    echo "build-libopenmpt-wasm: fetching the source of libopenmpt $version" >&2
    # shellcheck disable=SC2086
    apt-get $aptopts -qq update
    rm -rf "$src" && mkdir -p "$src"
    # shellcheck disable=SC2086
    (cd "$src" && apt-get $aptopts -qq source "libopenmpt=$version" >/dev/null)
    touch "$src/.unpacked"
fi
tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libopenmpt-*' | head -n 1)
[ -n "$tree" ] || { echo "build-libopenmpt-wasm: no unpacked source in $src" >&2; exit 1; }

echo "build-libopenmpt-wasm: building (a few minutes)" >&2
cd "$tree"
[ -f Makefile ] && make -s distclean >/dev/null 2>&1 || true
# Only the library: no player, no examples, no optional codecs (the XM
# soundtrack needs none of them).
emconfigure ./configure --quiet --prefix="$prefix" \
    --disable-shared --enable-static --disable-openmpt123 --disable-examples --disable-tests \
    --disable-doxygen-doc --without-zlib --without-mpg123 --without-ogg --without-vorbis \
    --without-vorbisfile --without-sndfile --without-flac --without-portaudio --without-portaudiocpp \
    --without-pulseaudio --without-sdl2 \
    CXXFLAGS="-O2" CFLAGS="-O2" >/dev/null
emmake make -s -j"$(nproc)" >/dev/null
emmake make -s install >/dev/null
echo "build-libopenmpt-wasm: $prefix/lib/libopenmpt.a" >&2
