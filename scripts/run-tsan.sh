#!/bin/sh
# The tests whose threads share state, under ThreadSanitizer:
#  - the music player's output thread (the silent output) against the calls
#    of the main thread: test_music;
#  - the capture's picture worker, its failure flag and its feeding of
#    ffmpeg, run by the tests through the tool itself: test_capture (the
#    tests on the tool with a test soundtrack, the encoder and the pipeline);
#  - a live run of the capture (--realtime): the demo's own main loop with
#    the music playing on its thread and the loop reading its position.
#
#   scripts/run-tsan.sh [BUILD_DIR]
#
# Builds only those programs in BUILD_DIR (default build-tsan) with
# OMBRIXAL_TSAN. Every report of every process (the tests and the tools
# they start) is written to BUILD_DIR/tsan-reports/; the pass fails unless
# there are none and every test passed. Nothing is suppressed.
#
# The GL is Mesa's llvmpipe, a system library built without the sanitizer:
# its rasterizer threads hand work over through synchronisation the
# sanitizer cannot see, which it reports as races inside swrast_dri.so.
# LP_NUM_THREADS=0 has llvmpipe draw on the calling thread instead, so the
# only threads are ours (and ffmpeg, a process of its own).
set -eu
BUILD=${1:-build-tsan}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
started=$(date +%s)
. ./scripts/sanitizer-pass.sh

build_for_pass "$BUILD" OMBRIXAL_TSAN test_music test_capture ombrixal-capture ombrixal-music-content
built=$(date +%s)

REPORTS="$BUILD/tsan-reports"
fresh_folder "$REPORTS"
export TSAN_OPTIONS="log_path=$REPORTS/tsan:exitcode=66:second_deadlock_stack=1"
export LP_NUM_THREADS=0
# GTK's accessibility bridge is not wanted in a test run (as in the
# AddressSanitizer pass).
export NO_AT_BRIDGE=1

status=0
run() {  # run NAME COMMAND...: a step of the pass; its output is kept in BUILD
  name=$1
  shift
  if ! "$@" >"$BUILD/tsan-$name.log" 2>&1; then
    echo "tsan: $name failed:" >&2
    tail -n 30 "$BUILD/tsan-$name.log" >&2
    status=1
  fi
}
# The tests draw, if at all, into hidden windows: no display server, as in
# scripts/run-tests.sh (EGL on Mesa's surfaceless platform).
run music env -u DISPLAY -u WAYLAND_DISPLAY sh -c "cd '$BUILD/tests' && ./test_music"
run capture env -u DISPLAY -u WAYLAND_DISPLAY sh -c \
  "cd '$BUILD/tests' && ./test_capture --gtest_filter='Capture.*:PicturePipeline.*'"
tested=$(date +%s)

# The live run: a short stretch at a small size, the soundtrack only (the
# scenes run on without their archives), fullscreen on a private display of
# that size.
live="$BUILD/tsan-live"
fresh_folder "$live"
cp "$BUILD/content/TARVO.XM" "$live/"
run live env OMBRIXAL_XVFB=1 OMBRIXAL_XVFB_SCREEN=320x240x24 ./scripts/with-display.sh \
  "$BUILD/bin/ombrixal-capture" --data "$live" --realtime --size 320x240 --to 150
if [ "$status" -eq 0 ] && ! grep -q '^live run at 320x240:' "$BUILD/tsan-live.log"; then
  echo "tsan: the live run printed no report" >&2
  status=1
fi
lived=$(date +%s)

count_reports "$REPORTS" tsan || status=1
echo "tsan: $reports reports; build $((built - started)) s, tests $((tested - built)) s, live run $((lived - tested)) s"
exit $status
