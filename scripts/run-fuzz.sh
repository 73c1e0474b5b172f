#!/bin/sh
# Builds the libFuzzer targets (clang, AddressSanitizer, UBSan) and runs each
# for a set time, two at a time, starting from the committed seed corpus.
#
#   scripts/run-fuzz.sh [BUILD_DIR] [TARGET...]
#
# FUZZ_SECONDS: seconds per target (default 60). FUZZ_JOBS: targets run at
# the same time (default 2). New inputs go to BUILD_DIR/fuzz-corpus/<target>
# (kept between runs), crashes to BUILD_DIR/fuzz-artifacts/. Prints one line
# per target (executions; per second, and per second of processor time the
# target got; coverage, features, result) and fails when any target found a
# crash, a leak, a timeout or an out-of-memory.
set -eu
BUILD=${1:-build-fuzz}
[ $# -gt 0 ] && shift
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-2}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac

started=$(date +%s)
TARGETS="$*"
[ -n "$TARGETS" ] || TARGETS="lzss archive bmp tga model path skeleton music xm"

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIXAL_FUZZ=ON \
    -DOMBRIXAL_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$BUILD" -j2 --target fuzz_targets >"$BUILD/fuzz-build.log" 2>&1 || {
    tail -n 40 "$BUILD/fuzz-build.log" >&2
    exit 1
  }
fi

mkdir -p "$BUILD/fuzz-corpus" "$BUILD/fuzz-artifacts" "$BUILD/fuzz-logs"

# AddressSanitizer keeps freed memory in quarantine to catch its later use;
# its default 256 MB, cycled through by every input's allocations, costs the
# readers more time in page faults than in reading. An input's use of memory
# it freed itself is caught with 16 MB as well. Options given by the caller
# come after, and win.
export ASAN_OPTIONS="quarantine_size_mb=16${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

# One target: fuzz for SECONDS_EACH, then write its summary line.
run_one() {
  t=$1
  mkdir -p "$BUILD/fuzz-corpus/$t"
  rm -f "$BUILD/fuzz-logs/$t.summary"
  log="$BUILD/fuzz-logs/$t.log"
  # Stderr of the target (the readers' one-line failure reports) is closed;
  # libFuzzer and the sanitizers keep their own copy for their reports.
  # The processor time it got, too: on a machine shared with other work the
  # executions per second of processor time tell what a core of its own gives.
  timer=""
  [ -x /usr/bin/time ] && timer="/usr/bin/time -f %U+%S -o $BUILD/fuzz-logs/$t.cpu"
  set +e
  $timer "$BUILD/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$BUILD/fuzz-artifacts/$t-" \
    "$BUILD/fuzz-corpus/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
  cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
  ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cpu=$(tail -n 1 "$BUILD/fuzz-logs/$t.cpu" 2>/dev/null | awk -F+ '{ print $1 + $2 }')
  per_cpu=$(awk -v e="${execs:-0}" -v c="${cpu:-0}" 'BEGIN { if (c > 0) printf "%d", e / c; else print "?" }')
  if [ $status -eq 0 ]; then result=ok; else result="FAILED (exit $status, see $log)"; fi
  printf '%-9s execs %-10s %6s/s %7s/cpu-s cov %-5s ft %-6s %s\n' "$t" "${execs:-?}" "${rate:-?}" "$per_cpu" \
    "${cov:-?}" "${ft:-?}" "$result" >"$BUILD/fuzz-logs/$t.summary"
  return $status
}

echo "fuzz: $SECONDS_EACH s per target, $JOBS at a time"
failed=0
pids=""
running=0
for t in $TARGETS; do
  if [ ! -x "$BUILD/fuzz/fuzz_$t" ]; then
    echo "fuzz: no target fuzz_$t in $BUILD/fuzz" >&2
    failed=1
    continue
  fi
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ $running -ge "$JOBS" ]; then
    for p in $pids; do wait "$p" || failed=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || failed=1; done

for t in $TARGETS; do
  [ -f "$BUILD/fuzz-logs/$t.summary" ] && cat "$BUILD/fuzz-logs/$t.summary"
done
echo "fuzz: $(($(date +%s) - started)) s in all"
if [ $failed -ne 0 ]; then
  echo "fuzz: findings in $BUILD/fuzz-artifacts; reproduce with $BUILD/fuzz/fuzz_<target> <file>" >&2
  exit 1
fi
