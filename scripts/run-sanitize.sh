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

status=0
# LeakSanitizer's own tracer crashes ("Tracer caught signal 11", no report)
# at the exit of two model-drawing tests when CTest runs them, as a thread
# of the process ends while the tracer stops the world; run alone they pass.
# The same crash has ended the demo once as ended_by_signal stopped it (exit
# status 1 for 129; four runs after it passed): the demo's threads end with
# the process there. The crash is the sanitizer's, not a finding: these
# three run under AddressSanitizer and UBSan with leak checking off.
LSAN_TRACER_CRASH='ModelDraw\.(TransformOrderIsTranslateRotateXZYScale|ViewCullingAgainstTheCameraPlanes)$|^ended_by_signal$'
./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -E "$LSAN_TRACER_CRASH" ||
  status=1
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure \
  --timeout 900 -R "$LSAN_TRACER_CRASH" || status=1
tested=$(date +%s)

# The whole production, every update rendered (the capture's virtual clock).
trace="$BUILD/sanitize-capture.trace"
if ./scripts/with-display.sh "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 160x120 --trace \
    >"$trace" 2>"$BUILD/sanitize-capture.err"; then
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

count_reports "$REPORTS" sanitize || status=1
echo "sanitize: $reports reports; $(grep '^total updates' "$trace" 2>/dev/null || echo 'no capture');" \
  "build $((built - started)) s, tests $((tested - built)) s, capture $((captured - tested)) s"
exit $status
