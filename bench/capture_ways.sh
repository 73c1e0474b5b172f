#!/bin/bash
# The two ways to make a web video of the production, side by side in one
# run on the same pictures:
#   one pass   ombrixal-capture --preset web --video: the tool encodes as it
#              renders;
#   two steps  ombrixal-capture --frames DIR --wav FILE, then ffmpeg makes the
#              video from the PNG frames and the WAV with x264's `veryfast`
#              preset (the pictures converted as the tool converts them:
#              BT.709, limited range), AAC 256 kbit/s, at the same CRF.
# For each: the wall-clock time, the size of the video stream over the frames
# (the one-pass video also holds the loading caption before frame 1: its
# packets before frame 1 are not counted) and its quality against the
# lossless pictures (the PNG frames), as SSIM and PSNR (see quality below).
# BEFORE=path/to/another/ombrixal-capture adds that tool's one pass to the
# table (a build from before a change). Needs a display
# (scripts/with-display.sh).
#
# usage: bench/capture_ways.sh [BUILD]   (SIZE=960x540 FRAMES=1500 CRF=18)
set -eu
BUILD=${1:-build}
SIZE=${SIZE:-960x540}
FRAMES=${FRAMES:-1500}
CRF=${CRF:-18}
TOOL=$BUILD/bin/ombrixal-capture
CONTENT=$BUILD/content
OUT=$(mktemp -d /tmp/ombrixal-capture-ways-XXXXXX)
trap 'rm -rf "$OUT"' EXIT

now() { date +%s.%N; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
seconds() { calc "$2 - $1"; }
# Bytes of a file's video packets from time $2 (seconds) on.
videoBytes() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,size -of csv=p=0 "$1" |
    awk -F, -v from="$2" '$1 >= from - 0.001 { n += $2 } END { print n + 0 }'
}
# SSIM and PSNR of a video's pictures from $2 (seconds) on against the
# frames: of the RGB pictures shown, and of Y'CbCr 4:2:0 (the frames
# converted by ffmpeg, as the two steps' encoder gets them).
quality() {
  local rgb="[0:v]format=gbrp,split[r1][r2];[1:v]trim=start=$2,setpts=PTS-STARTPTS,scale=in_color_matrix=bt709:in_range=tv,format=gbrp,split[a][b];[a][r1]ssim;[b][r2]psnr"
  local yuv="[0:v]scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,split[r1][r2];[1:v]trim=start=$2,setpts=PTS-STARTPTS,format=yuv420p,split[a][b];[a][r1]ssim;[b][r2]psnr"
  local f log
  for f in "$rgb" "$yuv"; do
    log=$(ffmpeg -hide_banner -nostats -framerate 30 -i "$OUT/frames/frame-%06d.png" -i "$1" -lavfi "$f" -f null - 2>&1)
    printf '%s %s ' "$(grep -o 'All:[0-9.]*' <<<"$log" | cut -d: -f2)" "$(grep -o 'average:[0-9.]*' <<<"$log" | cut -d: -f2)"
  done
}

run() { "$@" >/dev/null 2>"$OUT/log" || { cat "$OUT/log" >&2; exit 1; }; }
capture=(--data "$CONTENT" --size "$SIZE" --to "$FRAMES")

echo "capture ways at $SIZE, $FRAMES frames, CRF $CRF"
declare -A took
t0=$(now); run "$TOOL" "${capture[@]}" --preset web --crf "$CRF" --video "$OUT/one.mp4"; t1=$(now)
took[one]=$(seconds "$t0" "$t1")
if [ -n "${BEFORE:-}" ]; then
  t0=$(now); run "$BEFORE" "${capture[@]}" --preset web --crf "$CRF" --video "$OUT/before.mp4"; t1=$(now)
  took[before]=$(seconds "$t0" "$t1")
fi
t0=$(now); run "$TOOL" "${capture[@]}" --frames "$OUT/frames" --wav "$OUT/sound.wav"; t1=$(now)
took[frames]=$(seconds "$t0" "$t1")
start=$(grep -o 'frame 1 starts [0-9.]* s' "$OUT/log" | awk '{ print $4 }')
t0=$(now)
run ffmpeg -hide_banner -y -framerate 30 -i "$OUT/frames/frame-%06d.png" -ss "$start" -i "$OUT/sound.wav" \
  -vf scale=out_color_matrix=bt709:out_range=tv -c:v libx264 -preset veryfast -crf "$CRF" -pix_fmt yuv420p \
  -color_range tv -color_primaries bt709 -color_trc bt709 -colorspace bt709 -c:a aac -b:a 256k \
  -movflags +faststart "$OUT/two.mp4"
t1=$(now)
took[encode]=$(seconds "$t0" "$t1")
took[two]=$(calc "${took[frames]} + ${took[encode]}")

printf '%-34s %8s %9s %7s %9s %7s %9s %7s\n' way seconds "video MB" Mbit/s "RGB SSIM" PSNR "YUV SSIM" PSNR
row() {  # name seconds file from
  local bytes q
  bytes=$(videoBytes "$3" "$4")
  q=$(quality "$3" "$4")
  printf '%-34s %8.1f %9.2f %7.2f %9.6f %7.2f %9.6f %7.2f\n' "$1" "$2" "$(calc "$bytes / 1000000")" \
    "$(calc "$bytes * 8 * 30 / $FRAMES / 1000000")" $q
  echo "$bytes" >"$OUT/bytes-$5"
}
row "one pass, web preset" "${took[one]}" "$OUT/one.mp4" "$start" one
[ -n "${BEFORE:-}" ] && row "one pass, web preset (BEFORE)" "${took[before]}" "$OUT/before.mp4" "$start" before
row "two steps: frames+wav, veryfast" "${took[two]}" "$OUT/two.mp4" 0 two
echo "  of which frames and wav ${took[frames]} s, ffmpeg ${took[encode]} s"
echo "two steps' time over one pass's: $(calc "${took[two]} / ${took[one]}" 2) (aim: 1.5 or more)"
echo "one pass's video bytes over two steps': $(calc "$(cat "$OUT/bytes-one") / $(cat "$OUT/bytes-two")" 2) (aim: 1.3 at most)"
if [ -n "${BEFORE:-}" ]; then
  echo "BEFORE: two steps' time over its one pass's $(calc "${took[two]} / ${took[before]}" 2), its bytes over two steps' $(calc "$(cat "$OUT/bytes-before") / $(cat "$OUT/bytes-two")" 2)"
fi
