#!/bin/sh
# Smooth motion live, side by side: the whole production played on the real
# clock at each size (LIVE_SIZES, default 800x600 and 1280x1024, each on a
# private Xvfb screen of that size), once with one picture per update (30 a
# second) and once with smooth motion at a 60 Hz display rate (60 a second),
# back to back. Prints per scene the pictures a second, the pictures dropped
# and the judder (the spread of the camera's step between the pictures a
# 60 Hz display shows, over its mean: about 1 when each picture is held for
# two refreshes, 0 for even motion) of both runs and the judder's ratio, then
# the smooth run's sync report. Each run's frame-time graph (gnuplot, PNG)
# lands in OUT (default BUILD/bench-live): every picture's time since the one
# before, scenes marked, the display's and the update's periods drawn.
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
OUT=${OUT:-$BUILD/bench-live}
mkdir -p "$OUT"
status=0
for size in ${LIVE_SIZES:-800x600 1280x1024}; do
  for fps in 30 60; do
    OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN="${size}x24" nice ./scripts/with-display.sh \
      "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size "$size" --realtime --fps "$fps" \
      --frame-times "$OUT/frame-times-$size-$fps.tsv" >"$OUT/live-$size-$fps.txt" 2>"$OUT/live-$size-$fps.err" || status=1
  done
  echo "== live run $size: one picture per update (30/s) against smooth motion (60/s), 60 Hz display"
  echo "scene  pictures/s off on  dropped off on  judder off on  on/off"
  awk '
    FNR == 1 { run++ }
    /^motion scene/ { pps[run, $3] = $4; drop[run, $3] = $5; jud[run, $3] = $6; scenes[$3] = 1 }
    END {
      for (s = 0; s < 5; s++) {
        if (!(s in scenes)) continue
        ratio = (jud[1, s] + 0 > 0 && jud[2, s] != "-") ? sprintf("%.2f", jud[2, s] / jud[1, s]) : "-"
        printf "%5d  %14s %5s  %11s %3s  %10s %5s  %6s\n", s, pps[1, s], pps[2, s], drop[1, s], drop[2, s], jud[1, s], jud[2, s], ratio
      }
    }' "$OUT/live-$size-30.txt" "$OUT/live-$size-60.txt"
  echo "-- the smooth run's live table and sync"
  grep -v '^cue .* not reached' "$OUT/live-$size-60.txt" | grep -v '^motion' || true
  echo "frame-time graphs: $OUT/frame-times-$size-30.tsv.png $OUT/frame-times-$size-60.tsv.png"
done
exit $status
