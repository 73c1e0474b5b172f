#!/bin/sh
# The capture's speed with no display server against under Xvfb: the same
# frames of the production rendered and read back by ombrixal-capture (no
# files written), once with DISPLAY and WAYLAND_DISPLAY unset (EGL without a
# window, Mesa's surfaceless platform) and once on a private Xvfb screen of
# the picture's size (GLX), alternated run by run so that both see the same
# machine; through each renderer. Prints the frames per second of every run,
# the median of each way and the ratio no display / Xvfb.
#
# usage: bench/capture_display.sh [BUILD]   (SIZE=800x600 FRAMES=1800 RUNS=3
#        RENDERERS="gl11 es2"; PIN="0,1" runs every capture on those cores
#        with as many llvmpipe threads)
set -eu
# One capture, as the runs below start it with or without a display:
#   capture_display.sh --one BUILD RENDERER
if [ "${1:-}" = --one ]; then
  BUILD=$2
  RENDERER=$3
else
  BUILD=${1:-build}
fi
SIZE=${SIZE:-800x600}
FRAMES=${FRAMES:-1800}
RUNS=${RUNS:-3}
RENDERERS=${RENDERERS:-gl11 es2}
PIN=${PIN:-}
SELF=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."
TOOL=$BUILD/bin/ombrixal-capture

# Frames per second of one capture, as it reports them ("... 528.2 frames/s").
fps() {
  sed -n 's/.* \([0-9.][0-9.]*\) frames\/s.*/\1/p' "$1" | tail -1
}

pinned() {
  if [ -n "$PIN" ]; then
    threads=$(echo "$PIN" | tr ',' '\n' | wc -l)
    LP_NUM_THREADS=$threads taskset -c "$PIN" "$@"
  else
    "$@"
  fi
}

if [ "${1:-}" = --one ]; then
  pinned "$TOOL" --data "$BUILD/content" --size "$SIZE" --to "$FRAMES" --renderer "$RENDERER"
  exit
fi

OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT
status=0

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR == 0) print "?"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "capture of frames 1..$FRAMES at $SIZE, no files${PIN:+, pinned to cores $PIN}: frames/s, no display | Xvfb"
for r in $RENDERERS; do
  : >"$OUT/none-$r"
  : >"$OUT/xvfb-$r"
  i=0
  while [ $i -lt "$RUNS" ]; do
    if ! env -u DISPLAY -u WAYLAND_DISPLAY "$SELF" --one "$BUILD" "$r" >"$OUT/log" 2>&1; then status=1; fi
    none=$(fps "$OUT/log")
    if ! OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN="${SIZE}x24" ./scripts/with-display.sh "$SELF" --one "$BUILD" "$r" >"$OUT/log" 2>&1; then
      status=1
    fi
    xvfb=$(fps "$OUT/log")
    echo "  $r run $((i + 1)): ${none:-failed} | ${xvfb:-failed}"
    [ -n "$none" ] && echo "$none" >>"$OUT/none-$r"
    [ -n "$xvfb" ] && echo "$xvfb" >>"$OUT/xvfb-$r"
    i=$((i + 1))
  done
  n=$(median <"$OUT/none-$r")
  x=$(median <"$OUT/xvfb-$r")
  echo "$r: median $n | $x frames/s, no display / Xvfb $(awk -v a="$n" -v b="$x" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "?" }')"
done
exit $status
