#!/bin/bash
# screen_compare on screens made from the capture's frames by the machine's
# GL (gl_scale: a texture drawn over the fitted rectangle, as a program shows
# its picture buffer) and by ImageMagick (another implementation of the same
# scaling): the picture fitted and centred with linear filtering passes, and
# with nearest filtering where the factor is whole; with the other filter, or
# stretched over the screen, moved off centre, with grey bars, squeezed or
# unscaled, it fails for that reason; unreadable input is refused with
# status 2. The tolerances are screen_fit.sh's.
#
#   screen_compare_check.sh CAPTURE CONTENT SCREEN_COMPARE GL_SCALE WORK_DIR
set -u
CAPTURE=$1
CONTENT=$2
COMPARE=$3
GL_SCALE=$4
WORK=$5
HERE=$(dirname "$(readlink -f "$0")")
eval "$(grep -E '^MAX_(MEAN|DETAIL|BAR)=' "$HERE/screen_fit.sh")"
rm -rf "$WORK"
mkdir -p "$WORK/800" "$WORK/320" "$WORK/960"
fail() { echo "screen_compare_check: $*" >&2; exit 1; }
"$CAPTURE" --data "$CONTENT" --size 800x600 --frames "$WORK/800" --from 50 --to 70 >/dev/null 2>&1 ||
  fail "the capture failed"
"$CAPTURE" --data "$CONTENT" --size 320x200 --frames "$WORK/320" --from 50 --to 70 >/dev/null 2>&1 ||
  fail "the capture failed (320x200)"
"$CAPTURE" --data "$CONTENT" --size 960x540 --frames "$WORK/960" --from 58 --to 62 >/dev/null 2>&1 ||
  fail "the capture failed (960x540)"
f800="$WORK/800/frame-000060.png"
f320="$WORK/320/frame-000060.png"
mk() {
  local out=$WORK/$1
  shift
  convert "$@" PNG24:"$out"
}
mk fitted.png "$f800" -filter Triangle -resize '1440x1080!' -background black -gravity center -extent 1920x1080
mk fitted320.png "$f320" -filter Triangle -resize '1728x1080!' -background black -gravity center -extent 1920x1080
mk stretched.png "$f800" -filter Triangle -resize '1920x1080!'
mk moved.png "$WORK/fitted.png" -roll +12+0
mk greybars.png "$WORK/fitted.png" -fill 'rgb(12,12,12)' -draw 'rectangle 0,0 200,1079'
mk squeezed.png "$f800" -filter Triangle -resize '1300x1080!' -background black -gravity center -extent 1920x1080
mk window.png "$f800" -background black -gravity center -extent 1920x1080
printf 'not a picture' >"$WORK/broken.png"
gl() { "$GL_SCALE" "$@" || fail "gl_scale $*"; }
gl "$f800" 1920 1080 1440x1080+240+0 linear "$WORK/gl-linear.png"
gl "$f800" 1920 1080 1440x1080+240+0 nearest "$WORK/gl-nearest.png"
gl "$f320" 1920 1080 1728x1080+96+0 linear "$WORK/gl-linear320.png"
gl "$WORK/960/frame-000060.png" 1920 1080 1920x1080+0+0 nearest "$WORK/gl-double-nearest.png"
gl "$WORK/960/frame-000060.png" 1920 1080 1920x1080+0+0 linear "$WORK/gl-double-linear.png"

# name  frames  expected status  a line the output must hold
cases=(
  "gl-linear.png 800 0 summary 1 of 1 matched"
  "gl-linear320.png 320 0 summary 1 of 1 matched"
  "gl-nearest.png 800 1 FAIL.*0 of 1 screenshots"
  "gl-double-nearest.png 960 0 summary 1 of 1 matched"
  "gl-double-linear.png 960 1 FAIL.*0 of 1 screenshots"
  "fitted.png 800 0 summary 1 of 1 matched"
  "fitted320.png 320 0 summary 1 of 1 matched"
  "stretched.png 800 1 FAIL.*bars are not black"
  "stretched.png 800 1 FAIL.*planet's shape"
  "moved.png 800 1 FAIL.*0 of 1 screenshots"
  "greybars.png 800 1 FAIL.*a level of 12 outside"
  "squeezed.png 800 1 FAIL.*planet's shape"
  "window.png 800 1 FAIL.*0 of 1 screenshots"
  "broken.png 800 2 cannot read"
)
passed=0
for c in "${cases[@]}"; do
  read -r shot frames want pattern <<<"$c"
  # The planet of a 320x200 picture is too small to measure its shape.
  planet=(--planet 2)
  [ "$frames" = 320 ] && planet=()
  out=$("$COMPARE" --max-mean "$MAX_MEAN" --max-detail "$MAX_DETAIL" --max-bar "$MAX_BAR" "${planet[@]}" "$WORK/$shot" \
    --frames "$WORK/$frames"/frame-*.png 2>&1)
  status=$?
  [ "$status" -eq "$want" ] || fail "$shot: status $status, not $want: $out"
  grep -q -- "$pattern" <<<"$out" || fail "$shot: no line matching \"$pattern\": $out"
  passed=$((passed + 1))
done
# The best frame is the right one, found among its neighbours.
"$COMPARE" "$WORK/fitted.png" --frames "$WORK/800"/frame-*.png | grep -q 'best .*frame-000060.png shift 0,0' ||
  fail "fitted.png: not matched to frame 60 in place"
echo "screen_compare_check: $((passed + 1)) passed, 0 failed"
