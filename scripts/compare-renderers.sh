#!/bin/sh
# The two renderers side by side: the bench_steps render time of each scene
# through the desktop's OpenGL 1.1 and through the ES renderer, alternating
# scene by scene so that both see the same machine, with the ratio; then the
# live run at 800x600 through each, back to back.
#   scripts/compare-renderers.sh [BUILD [BEFORE]]     sizes: RENDERER_SIZES (800x600 1280x1024);
#   RENDERER_LIVE=0 leaves out the live runs; RENDERER_REPEAT=N (default 1)
#   runs each scene N times in turn and keeps the fastest of each (on a
#   shared machine the least disturbed); RENDERER_PIN=0,1 runs every scene
#   on those cores only, with as many llvmpipe threads (a small machine)
# Each render is timed whole (OMBRIXAL_BENCH_WHOLE: the render, then one
# glFlush and glFinish), and the ES renderer's draw calls and vertex uploads
# per render are shown. With a second build folder BEFORE (another version's
# build), each scene runs through both renderers of both builds in turn and
# the line shows the two side by side, BEFORE first.
set -eu
BUILD=${1:-build}
BEFORE=${2:-}
cd "$(dirname "$0")/.."
status=0
pin=""
pinned=""
if [ -n "${RENDERER_PIN:-}" ]; then
  pin="env LP_NUM_THREADS=$(echo "$RENDERER_PIN" | tr ',' '\n' | wc -l) taskset -c $RENDERER_PIN"
  pinned=", pinned to cores $RENDERER_PIN"
fi

# A counter (ms per render, draws, uploads) of a bench_steps CSV report.
counter_of() {
  awk -F, -v name="$1" 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"" name "\"" || $i == name) col = i; next }
           col && $1 ~ /Steps/ { print $col; exit }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "?" }'; }

# One scene of one build through one renderer: "ms draws uploads".
run_scene() {
  # On a private screen of that size, so that the window is not cut to a smaller one.
  csv=$(OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=${3}x24 OMBRIXAL_BENCH_WHOLE=1 OMBRIXAL_BENCH_RENDERER=$2 \
          OMBRIXAL_BENCH_SIZE=$3 ./scripts/with-display.sh \
          $pin "$1/bench/bench_steps" --benchmark_filter="Steps/$4/" --benchmark_format=csv 2>/dev/null) || status=1
  # A counter the build does not report (an older one) shows as "-".
  for c in total draws uploads; do
    v=$(echo "$csv" | counter_of $c)
    printf '%s ' "${v:--}"
  done
  echo
}

fastest() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "" || (b != "-" && b + 0 < a + 0)) print b; else print a }'; }

# "gl11 ms / es2 ms (ratio), draws, uploads per render" of one build, the
# fastest of RENDERER_REPEAT runs each.
figures() {
  build=$1; size=$2; scene=$3
  gl=""; es=""; i=0
  while [ $i -lt "${RENDERER_REPEAT:-1}" ]; do
    set -- $(run_scene "$build" gl11 "$size" "$scene")
    gl=$(fastest "$gl" "$1")
    set -- $(run_scene "$build" es2 "$size" "$scene")
    es=$(fastest "$es" "$1"); draws=$2; uploads=$3
    i=$((i + 1))
  done
  printf '%s / %s (%s), %s draws, %s uploads' "$gl" "$es" "$(ratio "$gl" "$es")" "$draws" "$uploads"
}

for size in ${RENDERER_SIZES:-800x600 1280x1024}; do
  if [ -n "$BEFORE" ]; then
    echo "== bench_steps $size$pinned: ms per render, gl11 / es2 (ratio es2/gl11), ES draw calls and uploads per render; before | after"
  else
    echo "== bench_steps $size$pinned: ms per render, gl11 / es2 (ratio es2/gl11), ES draw calls and uploads per render"
  fi
  for scene in 0 1 2 3 4; do
    if [ -n "$BEFORE" ]; then
      echo "scene $scene: $(figures "$BEFORE" "$size" $scene) | $(figures "$BUILD" "$size" $scene)"
    else
      echo "scene $scene: $(figures "$BUILD" "$size" $scene)"
    fi
  done
done

[ "${RENDERER_LIVE:-1}" = 1 ] || exit $status
for r in gl11 es2; do
  echo "== live run 800x600 $r"
  OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=800x600x24 ./scripts/with-display.sh \
    "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 800x600 --realtime --renderer "$r" || status=1
done
exit $status
