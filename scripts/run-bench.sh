#!/bin/sh
# Runs every benchmark (they draw through llvmpipe, so under a display).
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
status=0
for b in "$BUILD"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  ./scripts/with-display.sh "$b" --benchmark_min_time=0.2 || status=1
done
exit $status
