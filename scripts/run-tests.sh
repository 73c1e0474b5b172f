#!/bin/sh
# Runs the whole test suite through CTest in two groups:
#  - every test not labelled "display" with no display server at all (DISPLAY
#    and WAYLAND_DISPLAY unset, even on a desktop): hidden windows draw on the
#    platform's offscreen driver, and tests that need servers start their own;
#  - the tests labelled "display" (a window on a screen, the setup dialog,
#    keys, screenshots) under an X display (scripts/with-display.sh: a
#    private Xvfb in CI, else the current display).
# Both groups always run; the status is a failure when either failed.
#
#   scripts/run-tests.sh [BUILD_DIR] [CTEST_ARGS...]
set -eu
BUILD=${1:-build}
[ $# -gt 0 ] && shift
cd "$(dirname "$0")/.."
status=0
echo "run-tests: the tests not labelled display, with no display server (DISPLAY and WAYLAND_DISPLAY unset)"
env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -LE '^display$' "$@" ||
  status=1
echo "run-tests: the tests labelled display, under an X display (scripts/with-display.sh)"
./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 -L '^display$' "$@" || status=1
exit $status
