#!/bin/sh
# The two renderers side by side: the bench_steps render time of each scene
# through the desktop's OpenGL 1.1 and through the ES renderer, alternating
# scene by scene so that both see the same machine, with the ratio; then the
# live run at 800x600 through each, back to back.
#   scripts/compare-renderers.sh [BUILD]     sizes: RENDERER_SIZES (800x600 1280x1024);
#   RENDERER_LIVE=0 leaves out the live runs
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
status=0

# The "total" counter (ms per render) of a bench_steps CSV report.
total_of() {
  awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "\"total\"" || $i == "total") col = i; next }
           col && $1 ~ /Steps/ { print $col; exit }'
}

for size in ${RENDERER_SIZES:-800x600 1280x1024}; do
  echo "== bench_steps $size: ms per render, gl11 / es2 (ratio es2/gl11)"
  for scene in 0 1 2 3 4; do
    line="scene $scene:"
    gl=""; es=""
    for r in gl11 es2; do
      t=$(OMBRIXAL_BENCH_RENDERER=$r OMBRIXAL_BENCH_SIZE=$size ./scripts/with-display.sh \
            "$BUILD/bench/bench_steps" --benchmark_filter="Steps/$scene/" --benchmark_format=csv 2>/dev/null | total_of) ||
        status=1
      if [ "$r" = gl11 ]; then gl=$t; else es=$t; fi
    done
    echo "$line $gl / $es ($(awk -v a="$gl" -v b="$es" 'BEGIN { if (a > 0) printf "%.2f", b / a; else print "?" }'))"
  done
done

[ "${RENDERER_LIVE:-1}" = 1 ] || exit $status
for r in gl11 es2; do
  echo "== live run 800x600 $r"
  OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=800x600x24 ./scripts/with-display.sh \
    "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 800x600 --realtime --renderer "$r" || status=1
done
exit $status
