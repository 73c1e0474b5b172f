#!/bin/sh
# The whole test suite and a complete capture of the production under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer.
#
#   scripts/run-sanitize.sh [BUILD_DIR]
#
# Builds everything in BUILD_DIR (default build-asan) with OMBRIXAL_SANITIZE,
# runs CTest, then ombrixal-capture over the demo's own content, every frame
# rendered at 160x120 with no display server, to the end of the last scene. Every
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
# leaks at exit) dies on a thread's dynamic TLS block that begins 16 bytes
# past a page boundary: "Tracer caught signal 11", then "LeakSanitizer has
# encountered a fatal error" and exit status 1, with no report. It is the
# runtime's fault, not ours; scripts/lsan-dtls/tracer_crash.c shows it alone
# and says why. It came now and then to GL programs (Mesa's drivers and LLVM
# use dynamic TLS): the GL tests of this suite (Es2Renderer, ModelDraw,
# ended_by_signal) run 30 times over, 6 at a time, crashed it twice, each in
# Es2Renderer.StateChangesBetweenBeginAndEndAreRefused, its log reading
# "DTLS 16 at 0x000000000b55-0x001800001c57" for the main thread just before
# it died at 0xb58. When this runtime has the fault, the pass keeps it from
# recording dynamic TLS (intercept_tls_get_addr=0), which the check shows
# still finds a leak and takes no block for one that only a thread's TLS
# holds; so run, the same 30 runs and then the whole suite 10 times over
# had no crash. A crash of the tracer fails the pass as any failure does.
lsan_dtls_check "$BUILD"
ASAN_OPTIONS="$ASAN_OPTIONS${lsan_dtls_options:+:$lsan_dtls_options}"

# The suite in the two groups of scripts/run-tests.sh: with no display
# server (hidden windows on EGL, Mesa's surfaceless platform), then the
# tests labelled display under an X display (a private Xvfb in CI).
status=0
env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -LE '^display$' ||
  status=1
./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -L '^display$' || status=1
tested=$(date +%s)

# The whole production, every update rendered (the capture's virtual clock).
trace="$BUILD/sanitize-capture.trace"
if env -u DISPLAY -u WAYLAND_DISPLAY "$BUILD/bin/ombrixal-capture" --data "$BUILD/content" --size 160x120 --trace \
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
