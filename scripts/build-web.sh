#!/bin/sh
# Builds the web page into BUILD/web: libopenmpt to WebAssembly first (once;
# its folder is the cache), then the program with emscripten, then the page
# and the content the desktop build made (BUILD/content).
#
# usage: build-web.sh BUILD
set -eu
build=${1:-build}
mkdir -p "$build"
build=$(cd "$build" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

# This emscripten (3.1.6) and Node 20: its node steps need the system's
# modules and no built-in fetch.
export NODE_PATH=/usr/share/nodejs
export NODE_OPTIONS="--no-experimental-fetch"

for f in gltexture.mdf globject.mdf TARVO.XM dialog_picture.bmp; do
    [ -f "$build/content/$f" ] || { echo "build-web: $build/content/$f is missing (make demo makes it)" >&2; exit 1; }
done

start=$(date +%s)
"$root/scripts/build-libopenmpt-wasm.sh" "$build/libopenmpt-wasm"
mid=$(date +%s)
emcmake cmake -S "$root" -B "$build/web-build" -DCMAKE_BUILD_TYPE=Release \
    -DOMBRIXAL_OPENMPT_WASM="$build/libopenmpt-wasm/prefix" \
    -DOMBRIXAL_CONTENT_FROM="$build/content" -DOMBRIXAL_WEB_OUT="$build/web" >/dev/null
cmake --build "$build/web-build" -j"$(nproc)"
end=$(date +%s)
echo "build-web: the page is in $build/web (libopenmpt $((mid - start)) s, the program $((end - mid)) s)"
