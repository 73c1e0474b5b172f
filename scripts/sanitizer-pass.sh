# What the sanitizer passes (run-sanitize.sh, run-tsan.sh) share; sourced
# from the root of the tree.

# build_for_pass BUILD OPTION [TARGET...]: configures BUILD with the CMake
# option OPTION on and builds the targets (all when none are given), the log
# in BUILD/OPTION.log; on failure shows the log's end and ends the pass.
build_for_pass() {
  pass_build=$1
  pass_option=$2
  shift 2
  mkdir -p "$pass_build"
  cmake -S . -B "$pass_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -D"$pass_option"=ON -DOMBRIXAL_BENCH=OFF >/dev/null
  pass_targets=""
  [ $# -gt 0 ] && pass_targets="--target $*"
  # shellcheck disable=SC2086
  cmake --build "$pass_build" -j2 $pass_targets >"$pass_build/$pass_option.log" 2>&1 || {
    tail -n 40 "$pass_build/$pass_option.log" >&2
    exit 1
  }
}

# fresh_folder DIR: DIR, empty.
fresh_folder() {
  rm -rf "$1"
  mkdir -p "$1"
}

# count_reports DIR PASS: sets $reports to the number of sanitizer reports
# (their SUMMARY lines) and of the sanitizers' own fatal errors (a crash of
# LeakSanitizer's tracer leaves no report, only "... has encountered a fatal
# error") in the files of DIR; when there are any, shows every file on
# standard error under the pass's name and returns 1. A program whose status
# nobody looks at is caught so too.
count_reports() {
  reports=$(cat "$1"/* 2>/dev/null | grep -c -e '^SUMMARY: ' -e '^==[0-9]*==.*has encountered a fatal error' || true)
  [ "$reports" -eq 0 ] && return 0
  echo "$2: $reports sanitizer report(s):" >&2
  for f in "$1"/*; do
    echo "---- $f" >&2
    cat "$f" >&2
  done
  return 1
}

# lsan_dtls_check BUILD: whether this AddressSanitizer runtime's LeakSanitizer
# survives the dynamic TLS of a thread (scripts/lsan-dtls/tracer_crash.c says
# how it fails: a block that begins 16 bytes past a page boundary is read as
# an old glibc's header, and the tracer dies scanning the nonsense range).
# Builds the check with the build's own C compiler into BUILD/lsan-dtls and
# runs it with the TLS block at that offset. Sets $lsan_dtls_options to what
# ASAN_OPTIONS needs:
#  - the tracer dies: "intercept_tls_get_addr=0". The runtime then keeps no
#    record of dynamic TLS blocks; they are heap blocks (glibc takes them from
#    malloc), reached through the thread's TLS block table, so they are
#    scanned as any reachable heap block is. The check must then report
#    exactly its one real leak, or the pass ends;
#  - it survives (a mended runtime): nothing, and the check must report its
#    leak under the defaults.
# The other outcomes (the check cannot be built, or finds no thread whose
# block lands at that offset, or reports something else) end the pass.
lsan_dtls_check() {
  dtls_dir="$1/lsan-dtls"
  mkdir -p "$dtls_dir"
  dtls_cc=$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$1/CMakeCache.txt")
  "${dtls_cc:-cc}" -shared -fPIC -O1 scripts/lsan-dtls/tls_block.c -o "$dtls_dir/libtls_block.so" &&
    "${dtls_cc:-cc}" -O1 -g -fsanitize=address -fno-omit-frame-pointer scripts/lsan-dtls/tracer_crash.c \
      -o "$dtls_dir/tracer_crash" -lpthread -ldl || {
    echo "sanitize: the dynamic TLS check does not build" >&2
    exit 1
  }
  lsan_dtls_options=""
  for dtls_try in defaults workaround; do
    dtls_status=0
    ASAN_OPTIONS="detect_leaks=1${lsan_dtls_options:+:$lsan_dtls_options}" LSAN_OPTIONS="" \
      "$dtls_dir/tracer_crash" "$dtls_dir/libtls_block.so" hit >"$dtls_dir/$dtls_try.log" 2>&1 || dtls_status=$?
    if [ $dtls_status = 1 ] && grep -q 'Tracer caught signal' "$dtls_dir/$dtls_try.log" && [ $dtls_try = defaults ]; then
      lsan_dtls_options="intercept_tls_get_addr=0"
      echo "sanitize: LeakSanitizer's tracer dies on a dynamic TLS block at a page's offset 16 (see $dtls_dir/defaults.log); the pass runs with $lsan_dtls_options"
      continue
    fi
    if [ $dtls_status = 1 ] && [ "$(grep -c '^Direct leak of 200 byte(s) in 1 object' "$dtls_dir/$dtls_try.log")" = 1 ] &&
      [ "$(grep -c '^SUMMARY: AddressSanitizer: 200 byte(s) leaked in 1 allocation' "$dtls_dir/$dtls_try.log")" = 1 ]; then
      return 0
    fi
    echo "sanitize: the dynamic TLS check (with the $dtls_try, status $dtls_status) did not end as expected:" >&2
    cat "$dtls_dir/$dtls_try.log" >&2
    exit 1
  done
}
