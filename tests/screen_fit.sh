#!/bin/bash
# The chosen picture as a viewer sees it on today's screens: fullscreen at the
# desktop's own mode, the picture drawn at the chosen size and shown scaled to
# the largest size that fits, its shape kept, centred, black around it.
#
#   screen_fit.sh KIND DEMO CAPTURE CONTENT SCREEN_COMPARE WAYLAND_KEYS WORK_DIR
#
# KIND is where the demo runs, each a display of its own:
#   xvfb          a 1920x1080 Xvfb with no window manager
#   xvfb-wm       the same with a window manager (openbox)
#   sway          a headless sway (run under scripts/with-sway.sh): the default
#                 launch with both DISPLAY and WAYLAND_DISPLAY set
#   sway-x11      the same through Xwayland (SDL_VIDEODRIVER=x11, GDK_BACKEND=x11)
#   sway-wayland  the same, SDL_VIDEODRIVER=wayland
# For each dialog size the show is launched from the setup dialog by keys as
# a keyboard sends them (xdotool on X, our virtual keyboard on sway),
# screenshots are taken during scene 0 (import on X, grim on sway), Escape
# ends the run with exit status 0 and the display's mode must be as before.
# Then each series of screenshots is compared with the capture tool's
# pictures of that size (screen_compare): on X, at least MIN_MATCHES
# screenshots must equal a capture frame scaled and centred (within MAX_MEAN
# levels on average, MAX_DETAIL over the detailed part); everywhere the bars
# must be black and (on sway) the planet's disc must keep the capture's shape
# within MAX_SHAPE per cent. The desktop's own size is the dialog's choice
# after 1280x1024.
set -u
KIND=$1
DEMO=$(readlink -f "$2")
CAPTURE=$(readlink -f "$3")
CONTENT=$(readlink -f "$4")
COMPARE=$(readlink -f "$5")
KEYS=$(readlink -f "$6")
WORK=$7
HERE=$(dirname "$(readlink -f "$0")")
source "$HERE/demo_driver.sh"
source "$HERE/screen_driver.sh"

# Tolerances (levels 0-255), from measurements: see screen_driver.sh.
MAX_MEAN=0.5
MAX_DETAIL=0.8
MAX_BAR=4
MAX_SHAPE=2
SHOTS=${SCREEN_FIT_SHOTS:-12}
MIN_MATCHES=3

pid=""
xvfb_pid=""
wm_pid=""
fail() {
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  fail_on_own_display "screen_fit ($KIND): $*"
}
rm -rf "$WORK"
mkdir -p "$WORK"

case "$KIND" in
  xvfb | xvfb-wm)
    own_display 1920x1080 || fail "cannot start Xvfb"
    # A key held back by a loaded machine must not repeat: one Down is one
    # radio button.
    xset r off || fail "cannot turn key repeat off"
    if [ "$KIND" = xvfb-wm ]; then
      start_window_manager || fail "openbox did not start"
    fi
    sizes="320x200 800x600 1280x1024 desktop"
    ;;
  sway | sway-x11 | sway-wayland)
    if [ -z "${WAYLAND_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ] || [ -z "${SWAYSOCK:-}" ]; then
      fail "run under scripts/with-sway.sh"
    fi
    case "$KIND" in
      sway-x11) export SDL_VIDEODRIVER=x11 GDK_BACKEND=x11 ;;
      sway-wayland) export SDL_VIDEODRIVER=wayland ;;
    esac
    sizes="800x600 1280x1024"
    ;;
  *) fail "unknown kind $KIND" ;;
esac

before=$(display_mode)
desktop=$(screen_size)
[ "$desktop" = 1920x1080 ] || fail "the screen is $desktop, not 1920x1080"
echo "screen_fit ($KIND): screen $desktop, mode $before"

failed=0
passed=0
for size in $sizes; do
  picture=$size
  [ "$size" = desktop ] && picture=$desktop
  run="$WORK/$size"
  mkdir -p "$run/shots"
  launch_with_size "$size" "$run/stderr"
  # Screenshots from the start of scene 0 on (the planet at its largest is 1
  # to 4 s into the show).
  wait_show "$run/probe.png" || echo "screen_fit ($KIND): $size: no sky at the screen's centre within 30 s"
  # Each screenshot with the demo held still (SIGSTOP), so that it shows one
  # whole picture, never the top of one and the bottom of the next that a
  # loaded X server is still taking in; the show catches up after SIGCONT.
  for i in $(seq -w 1 "$SHOTS"); do
    kill -STOP "$pid" 2>/dev/null
    sleep 0.2
    screenshot "$run/shots/shot-$i.png" || { kill -CONT "$pid"; fail "$size: no screenshot"; }
    kill -CONT "$pid" 2>/dev/null
    sleep 0.3
  done
  kill -0 "$pid" 2>/dev/null || fail "$size: the demo ended during the show ($(tail -3 "$run/stderr"))"
  press Escape
  wait_end "Escape ($size)"
  [ "$code" -eq 0 ] || fail "$size: exit status $code after Escape ($(tail -3 "$run/stderr"))"
  grep -E 'Sanitizer|runtime error|core dumped|Aborted|Segmentation' "$run/stderr" && fail "$size: a crash report"
  after=$(display_mode)
  [ "$after" = "$before" ] || fail "$size: the display mode changed: $before -> $after"

  frames=$(capture_frames "$picture" "$WORK/frames-$picture") || fail "$size: the capture failed"
  checks=(--max-bar "$MAX_BAR")
  case "$KIND" in
    xvfb*) checks+=(--max-mean "$MAX_MEAN" --max-detail "$MAX_DETAIL" --min-matches "$MIN_MATCHES") ;;
    *) checks+=(--planet "$MAX_SHAPE") ;;
  esac
  # shellcheck disable=SC2086
  if "$COMPARE" "${checks[@]}" "$run"/shots/shot-*.png --frames $frames >"$run/compare.txt" 2>&1; then
    passed=$((passed + 1))
    echo "screen_fit ($KIND): $size passed: $(grep '^summary' "$run/compare.txt")"
    rm -rf "$run/shots"
  else
    failed=$((failed + 1))
    echo "screen_fit ($KIND): $size FAILED (screenshots in $run/shots):" >&2
    sed 's/^/  /' "$run/compare.txt" >&2
  fi
  rm -rf "$WORK/frames-$picture"  # made again in a moment when needed
done
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
[ -n "$xvfb_pid" ] && kill_own_display
echo "screen_fit ($KIND): $passed passed, $failed failed"
[ "$failed" -eq 0 ]
