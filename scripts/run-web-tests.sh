#!/bin/sh
# The page in a real, headless Chromium (tests/web/page.test.mjs): the
# desktop's pictures through the ES renderer and its sound come first, from
# ombrixal-capture, as the reference the page must agree with.
#
# usage: run-web-tests.sh BUILD
# BUILD/web is the page (make web), BUILD/bin/ombrixal-capture the desktop's
# capture tool, BUILD/content its content.
set -eu
build=${1:-build}
build=$(cd "$build" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/web-tests"

for f in "$build/web/index.html" "$build/web/index.wasm" "$build/bin/ombrixal-capture"; do
    [ -f "$f" ] || { echo "run-web-tests: $f is missing (make web, make build)" >&2; exit 1; }
done

# The frames the page is asked for: two in each scene, and the tunnel's wall
# through the eye's plane at 3800 (scene 0: frames
# 1..461, 1: ..2909, 2: ..4183, 3: ..4977, 4: ..6396).
FRAMES="${WEB_TEST_FRAMES:-200 400 1200 2600 3200 3800 4000 4400 4900 5300 6200}"
SIZE=320x240
rm -rf "$work"
mkdir -p "$work/native" "$work/site"

echo "run-web-tests: the desktop's pictures and sound through the ES renderer at $SIZE"
last=0
for n in $FRAMES; do [ "$n" -gt "$last" ] && last=$n; done
(cd "$build/content" && "$root/scripts/with-display.sh" "$build/bin/ombrixal-capture" --renderer es2 \
    --size "$SIZE" --from 100 --every 100 --to "$last" --frames "$work/native" \
    --wav "$work/native/sound.wav" --seconds 6 >"$work/native/capture.log" 2>&1) || {
    cat "$work/native/capture.log" >&2
    exit 1
}
# Smooth motion: the pictures halfway through those frames' updates, as the
# desktop's --fps 60 draws them (picture 2N-1 is halfway into frame N's).
mkdir -p "$work/native/halfway"
(cd "$build/content" && "$root/scripts/with-display.sh" "$build/bin/ombrixal-capture" --renderer es2 \
    --size "$SIZE" --fps 60 --from 199 --every 200 --to $((2 * last - 1)) --frames "$work/native/halfway" \
    >"$work/native/halfway/capture.log" 2>&1) || {
    cat "$work/native/halfway/capture.log" >&2
    exit 1
}
for n in $FRAMES; do
    png=$(printf '%s/halfway/frame-%06d.png' "$work/native" $((2 * n - 1)))
    [ -f "$png" ] || { echo "run-web-tests: the capture wrote no $png" >&2; exit 1; }
    ffmpeg -v error -y -i "$png" -f rawvideo -pix_fmt rgb24 "$(printf '%s/halfway-%06d.rgb' "$work/native" "$n")"
done
for n in $FRAMES; do
    png=$(printf '%s/frame-%06d.png' "$work/native" "$n")
    [ -f "$png" ] || { echo "run-web-tests: the capture wrote no $png" >&2; exit 1; }
    ffmpeg -v error -y -i "$png" -f rawvideo -pix_fmt rgb24 "${png%.png}.rgb"
done

# The page served as it is, beside copies whose content is missing or damaged.
cp -r "$build/web/." "$work/site/"
mkdir -p "$work/site/missing" "$work/site/damaged"
cp "$build/web/globject.mdf" "$build/web/TARVO.XM" "$work/site/missing/"
cp "$build/web/globject.mdf" "$build/web/TARVO.XM" "$work/site/damaged/"
head -c 40000 "$build/web/gltexture.mdf" >"$work/site/damaged/gltexture.mdf"

export NODE_PATH=/usr/share/nodejs
cd "$root/tests/web"
# Both software WebGLs a browser without a usable GPU gets: ANGLE on Mesa,
# and Chromium's own SwiftShader (WEB_TEST_GL names one alone).
status=0
for webgl in ${WEB_TEST_GL:-mesa swiftshader}; do
    echo "run-web-tests: WebGL through $webgl"
    OMBRIXAL_WEB_GL=$webgl OMBRIXAL_WEB_SITE="$work/site" OMBRIXAL_WEB_NATIVE="$work/native" \
    OMBRIXAL_WEB_FRAMES="$FRAMES" OMBRIXAL_WEB_SIZE="$SIZE" OMBRIXAL_WEB_SERVER="$root/scripts/web-serve.mjs" \
        node --test --test-reporter=spec page.test.mjs || status=1
done
exit $status
