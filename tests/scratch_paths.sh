#!/bin/bash
# Every test, script and benchmark keeps its scratch files in a folder of its
# own (mktemp -d, mkdtemp, or the build tree), so that two runs on one machine
# never share a file. Fails on any fixed path under /tmp in those sources,
# naming file and line, and on GoogleTest's TempDir(), which is /tmp/ itself
# (or $TMPDIR), shared by every run.
#
#   tests/scratch_paths.sh SOURCE_DIR
#
# Allowed on a line that names /tmp/:
#  - a mktemp or mkdtemp template (XXXXXX): the folder it makes is private;
#  - the X server's own files, /tmp/.X<n>-lock and /tmp/.X11-unix/X<n>: the
#    display scripts look for them to find a free display number, and remove
#    those of a private Xvfb they killed themselves; they are not scratch.
# First the check is tried on a small fixture, so that a broken pattern cannot
# pass everything.
set -u
SRC=$1
self="tests/scratch_paths.sh"

# fixed_paths DIR: the lines of DIR's tests, scripts, benchmarks and their
# support code that name a fixed path under /tmp or GoogleTest's shared
# TempDir(), as FILE:LINE:TEXT.
fixed_paths() {
  (cd "$1" && grep -rnI --exclude-dir=node_modules --exclude="$(basename "$self")" -e '/tmp/' tests scripts bench support 2>/dev/null) |
    grep -v -e 'XXXXXX' | grep -v -E '/tmp/\.X(11-unix/|[$0-9{])' || true
  (cd "$1" && grep -rnI --exclude-dir=node_modules --exclude="$(basename "$self")" -e 'testing::TempDir()' tests bench support 2>/dev/null) || true
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tests" "$scratch/scripts" "$scratch/bench" "$scratch/support"
cat >"$scratch/tests/good.sh" <<'FIXTURE'
work=$(mktemp -d /tmp/ombrixal-x-XXXXXX)
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
FIXTURE
[ -z "$(fixed_paths "$scratch")" ] || { echo "scratch_paths: the check refuses private paths" >&2; exit 1; }
printf '%s\n' 'std::string dir = "/tmp/ombrixal_again";' >"$scratch/tests/bad.cpp"
printf '%s\n' 'out=$(prog 2>/tmp/err.$$)' >"$scratch/scripts/bad.sh"
printf '%s\n' 'const char* OUT = "/tmp/.Xcapture";' >"$scratch/bench/bad.cpp"
printf '%s\n' 'std::string dir = ::testing::TempDir();' >"$scratch/support/bad.cpp"
found=$(fixed_paths "$scratch" | wc -l)
[ "$found" -eq 4 ] || { echo "scratch_paths: the check found $found of the fixture's 4 fixed paths" >&2; exit 1; }

bad=$(fixed_paths "$SRC")
if [ -n "$bad" ]; then
  echo "scratch_paths: fixed paths under /tmp (use mktemp -d, mkdtemp or the build tree):" >&2
  echo "$bad" >&2
  exit 1
fi
echo "scratch_paths: no fixed scratch path"
