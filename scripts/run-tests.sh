#!/bin/sh
# Runs the whole test suite through CTest under a display (Xvfb when needed).
set -eu
BUILD=${1:-build}
cd "$(dirname "$0")/.."
exec ./scripts/with-display.sh ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900
