#!/bin/bash
# The demo ended from outside: started with --switch-mode at 800x600 on a
# screen whose desktop mode is 1024x768 (a private Xvfb, the second mode
# offered through RandR), it gets SIGHUP (the terminal closed), SIGINT or
# SIGTERM mid-show. Each ends it as Escape does: the screen is back at
# 1024x768, the standard error holds no sanitizer or crash report, and the
# exit status is 128 plus the signal's number. Then once without
# --switch-mode: the screen keeps 1024x768 all along.
#
#   ended_by_signal.sh DEMO CONTENT_DIR XRANDR_ADD_MODE WORK_DIR
set -u
DEMO=$(readlink -f "$1")
CONTENT=$2
ADD_MODE=$3
WORK=$4
HERE=$(dirname "$(readlink -f "$0")")
source "$HERE/demo_driver.sh"
pid=""
xvfb_pid=""
fail() { fail_on_own_display "ended_by_signal: $*"; }
mkdir -p "$WORK"
own_display 1024x768 || fail "cannot start Xvfb"
"$ADD_MODE" 800 600 || fail "cannot offer 800x600 through RandR"
[ "$(current_mode)" = 1024x768 ] || fail "the desktop mode is $(current_mode), not 1024x768"

passed=0
for run in HUP INT TERM plain-TERM; do
  sig=${run#plain-}
  if [ "$run" = "$sig" ]; then
    DEMO_ARGS=--switch-mode launch_demo "$CONTENT" "$WORK/stderr-$run"
    for _ in $(seq 200); do [ "$(current_mode)" = 800x600 ] && break; sleep 0.1; done
    [ "$(current_mode)" = 800x600 ] || fail "SIG$sig: the show did not switch the screen to 800x600"
    sleep 4  # past the loading, into the show
  else
    launch_demo "$CONTENT" "$WORK/stderr-$run"
    for _ in $(seq 8); do
      [ "$(current_mode)" = 1024x768 ] || fail "without --switch-mode the screen went to $(current_mode)"
      sleep 0.5
    done
  fi
  kill -0 "$pid" 2>/dev/null || fail "SIG$sig: the demo ended before the signal"
  kill -s "$sig" "$pid"
  wait_end "SIG$sig"
  want=$((128 + $(kill -l "$sig")))
  [ "$code" -eq "$want" ] || fail "SIG$sig: exit status $code, not $want ($(cat "$WORK/stderr-$run"))"
  [ "$(current_mode)" = 1024x768 ] || fail "SIG$sig: the screen was left at $(current_mode)"
  grep -E 'Sanitizer|runtime error|core dumped|Aborted' "$WORK/stderr-$run" && fail "SIG$sig: a crash report"
  passed=$((passed + 1))
done
kill_own_display
echo "ended_by_signal: $passed passed, 0 failed"
