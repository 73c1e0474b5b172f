#!/bin/sh
# Runs every benchmark (they draw through llvmpipe, so under a display), the
# comparison of the one-pass web video with frames encoded afterwards, then
# the live run of the whole production as a viewer sees it, at 800x600 and
# 1280x1024: each on a private Xvfb screen of exactly that size, so the
# fullscreen window is that size; then smooth motion live against one
# picture per update at both sizes (bench/live_smooth.sh).
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  ./scripts/with-display.sh "$b" --benchmark_min_time=0.2 || status=1
done
echo "== capture ways"
./scripts/with-display.sh bench/capture_ways.sh "$BUILD" || status=1
for size in ${LIVE_SIZES:-800x600 1280x1024}; do
  echo "== live run $size"
  OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN="${size}x24" ./scripts/with-display.sh \
    "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size "$size" --realtime || status=1
done
echo "== smooth motion live"
bench/live_smooth.sh "$BUILD" || status=1
exit $status
