#!/bin/bash
# The display goes away mid-show: the demo's own Xvfb is killed while the
# show plays, fullscreen and in a window. The demo must end (no hang, no
# core dump) with exit status 1 and exactly one line on standard error that
# says the display went away. How long it took is printed (the aim is well
# under a second); a demo still running after 10 s has hung.
#
#   display_lost.sh DEMO CONTENT_DIR WORK_DIR
set -u
DEMO=$(readlink -f "$1")
CONTENT=$2
WORK=$3
HERE=$(dirname "$(readlink -f "$0")")
source "$HERE/demo_driver.sh"
pid=""
xvfb_pid=""
fail() { fail_on_own_display "display_lost: $*"; }
mkdir -p "$WORK"
passed=0
for how in fullscreen window; do
  own_display 1024x768 || fail "cannot start Xvfb"
  if [ "$how" = window ]; then DEMO_ARGS=--window; else DEMO_ARGS=; fi
  launch_demo "$CONTENT" "$WORK/stderr-$how"
  sleep 4  # past the loading, into the show
  kill -0 "$pid" 2>/dev/null || fail "$how: the demo ended before the display went away"
  kill_own_display
  gone=$(date +%s%N)
  for _ in $(seq 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
  kill -0 "$pid" 2>/dev/null && fail "$how: still running 10 s after the display went away"
  took=$((($(date +%s%N) - gone) / 1000000))
  wait "$pid"
  code=$?
  pid=""
  [ "$code" -eq 1 ] || fail "$how: exit status $code, not 1 ($(cat "$WORK/stderr-$how"))"
  lines=$(wc -l <"$WORK/stderr-$how")
  [ "$lines" -eq 1 ] || fail "$how: $lines lines on standard error, not one: $(cat "$WORK/stderr-$how")"
  grep -q 'display went away' "$WORK/stderr-$how" || fail "$how: unclear message: $(cat "$WORK/stderr-$how")"
  echo "display_lost: $how: ended after $took ms: $(cat "$WORK/stderr-$how")"
  passed=$((passed + 1))
done
echo "display_lost: $passed passed, 0 failed"
