#!/bin/sh
# The whole test suite and a complete capture of the production under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/run-sanitize.sh [BUILD_DIR]
#
# Builds everything in BUILD_DIR (default build-asan) with OMBRIXAL_SANITIZE,
# runs CTest, then ombrixal-capture over the demo's own content, every frame
# rendered at 160x120 under Xvfb, to the end of the last scene. Every
# sanitizer report of every process (tests, the tools they start, the
# capture) is written to BUILD_DIR/sanitizer-reports/; the pass fails unless
# there are none and everything else passed. Leaks inside system libraries
# we do not own are suppressed by scripts/lsan-suppressions.txt (each line
# says why); nothing of ours is.
set -eu
BUILD=${1:-build-asan}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
started=$(date +%s)
. ./scripts/sanitizer-pass.sh

build_for_pass "$BUILD" OMBRIXAL_SANITIZE
built=$(date +%s)

REPORTS="$BUILD/sanitizer-reports"
fresh_folder "$REPORTS"
# halt_on_error: the first report ends the process, which then exits non-zero.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:check_initialization_order=1:strict_init_order=1:log_path=$REPORTS/asan"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$REPORTS/ubsan"
# GTK's accessibility bridge (a system library) keeps strings it allocated at
# gtk_init() for the life of the process, in frames without frame pointers, so
# no suppression can name it; the pass runs without the bridge instead.
export NO_AT_BRIDGE=1

# LeakSanitizer's own tracer (the thread that stops the world to look for
# leaks at exit) now and then crashes: "Tracer caught signal 11", then
# "LeakSanitizer has encountered a fatal error" and exit status 1, with no
# report. It has ended the whole capture's tool in the renderer comparison
# (after a complete run), the demo as ended_by_signal stopped it, and two
# model-drawing tests when CTest runs them; each passed when run again. The
# crash is the sanitizer's, not a finding, so:
#  - the two model-drawing tests and ended_by_signal, where it came more than
#    once, run under AddressSanitizer and UBSan with leak checking off;
#  - elsewhere, when the tests that failed are no more than the tracer's
#    crashes (and nothing else reported), they run once more, leak checking
#    on, and must pass then. The crashes are kept and shown.
LSAN_TRACER_CRASH='ModelDraw\.(TransformOrderIsTranslateRotateXZYScale|ViewCullingAgainstTheCameraPlanes)$|^ended_by_signal$'

# set_aside_tracer_crashes: moves the files of $REPORTS that hold the
# tracer's crash and no report to $REPORTS/tracer-crashes, shows them, and
# sets $crashes to how many there were.
crashes_seen=0
set_aside_tracer_crashes() {
  crashes=0
  for f in "$REPORTS"/*; do
    [ -f "$f" ] || continue
    grep -q 'Tracer caught signal' "$f" || continue
    grep -q '^SUMMARY: ' "$f" && continue
    mkdir -p "$REPORTS/tracer-crashes"
    echo "---- $f" >&2
    cat "$f" >&2
    mv "$f" "$REPORTS/tracer-crashes/"
    crashes=$((crashes + 1))
  done
  crashes_seen=$((crashes_seen + crashes))
}

status=0
if ! ./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -E "$LSAN_TRACER_CRASH"; then
  failed=$(grep -c . "$BUILD/Testing/Temporary/LastTestsFailed.log" 2>/dev/null) || failed=0
  set_aside_tracer_crashes
  if [ "$crashes" -gt 0 ] && [ "$failed" -gt 0 ] && [ "$failed" -le "$crashes" ]; then
    echo "sanitize: LeakSanitizer's tracer crashed $crashes time(s), with no report; the $failed failed test(s) run once more" >&2
    ./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure --timeout 900 --rerun-failed || status=1
  else
    status=1
  fi
fi
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure \
  --timeout 900 -R "$LSAN_TRACER_CRASH" || status=1
tested=$(date +%s)

# The whole production, every update rendered (the capture's virtual clock);
# once more if the tracer crashed at its exit.
trace="$BUILD/sanitize-capture.trace"
capture() {
  ./scripts/with-display.sh "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 160x120 --trace \
    >"$trace" 2>"$BUILD/sanitize-capture.err"
}
captured_ok=0
if capture; then
  captured_ok=1
else
  set_aside_tracer_crashes
  if [ "$crashes" -gt 0 ]; then
    echo "sanitize: LeakSanitizer's tracer crashed at the capture's exit, with no report; it runs once more" >&2
    capture && captured_ok=1
  fi
fi
if [ $captured_ok = 1 ]; then
  if ! grep -q '^scene 4 updates ' "$trace"; then
    echo "sanitize: the capture ended before the last scene finished" >&2
    status=1
  fi
else
  echo "sanitize: the capture failed:" >&2
  tail -n 20 "$BUILD/sanitize-capture.err" >&2
  status=1
fi
captured=$(date +%s)

# Crashes of the tracer where nothing failed (a test that does not look at
# the status of a program it starts) are shown too.
set_aside_tracer_crashes
count_reports "$REPORTS" sanitize || status=1
echo "sanitize: $reports reports, $crashes_seen crash(es) of LeakSanitizer's tracer; $(grep '^total updates' "$trace" 2>/dev/null || echo 'no capture');" \
  "build $((built - started)) s, tests $((tested - built)) s, capture $((captured - tested)) s"
exit $status
