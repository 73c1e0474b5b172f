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
# (their SUMMARY lines) in the files of DIR; when there are any, shows every
# file on standard error under the pass's name and returns 1.
count_reports() {
  reports=$(cat "$1"/* 2>/dev/null | grep -c '^SUMMARY: ' || true)
  [ "$reports" -eq 0 ] && return 0
  echo "$2: $reports sanitizer report(s):" >&2
  for f in "$1"/*; do
    echo "---- $f" >&2
    cat "$f" >&2
  done
  return 1
}
