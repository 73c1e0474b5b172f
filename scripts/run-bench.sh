#!/bin/sh
# Runs every benchmark (they draw through llvmpipe, so under a display), the
# comparison of the one-pass web video with frames encoded afterwards, then
# the live run of the whole production as a viewer sees it, at 800x600 and
# 1280x1024: each on a private Xvfb screen of exactly that size, then 800x600
# shown scaled on a 1920x1080 screen, and the scaling step's cost there (and
# before the web video's two ways, the capture with no display server
# against under Xvfb, bench/capture_display.sh); then
# smooth motion live against one picture per update at both sizes
# (bench/live_smooth.sh).
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  [ "$(basename "$b")" = bench_present ] && continue
  echo "== $(basename "$b")"
  ./scripts/with-display.sh "$b" --benchmark_min_time=0.2 || status=1
done
# The scaling step against a render: pictures of two sizes shown on a
# 1920x1080 screen, each in one run.
for size in ${PRESENT_SIZES:-800x600 1280x1024}; do
  echo "== bench_present $size on 1920x1080"
  OMBRIXAL_BENCH_SIZE=$size OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=1920x1080x24 ./scripts/with-display.sh \
    "$BUILD/bench/bench_present" || status=1
done
echo "== capture with no display against under Xvfb"
bench/capture_display.sh "$BUILD" || status=1
echo "== capture ways"
./scripts/with-display.sh bench/capture_ways.sh "$BUILD" || status=1
for size in ${LIVE_SIZES:-800x600 1280x1024}; do
  echo "== live run $size"
  OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN="${size}x24" ./scripts/with-display.sh \
    "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size "$size" --realtime || status=1
done
# The same picture shown scaled on a screen of today's shape.
echo "== live run 800x600 on 1920x1080"
OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=1920x1080x24 ./scripts/with-display.sh \
  "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 800x600 --realtime || status=1
echo "== smooth motion live"
bench/live_smooth.sh "$BUILD" || status=1
exit $status
