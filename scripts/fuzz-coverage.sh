#!/bin/sh
# Source coverage of the content readers reached by the fuzz corpora.
#
#   scripts/fuzz-coverage.sh [BUILD_DIR] [CORPUS_BUILD]
#
# Builds the fuzz targets for source-based coverage (clang, no sanitizers) in
# BUILD_DIR (default build-fuzz-cov), runs each target once over every input
# of its committed seed corpus and of CORPUS_BUILD/fuzz-corpus/<target>
# (default build-fuzz, what `make fuzz` found), and prints, per target, the
# line, branch and function coverage of the reader functions it drives.
set -eu
BUILD=${1:-build-fuzz-cov}
CORPUS_BUILD=${2:-build-fuzz}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
case "$CORPUS_BUILD" in /*) ;; *) CORPUS_BUILD="$ROOT/$CORPUS_BUILD" ;; esac

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIXAL_FUZZ=ON \
  -DOMBRIXAL_FUZZ_COVERAGE=ON -DOMBRIXAL_BENCH=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD" -j2 --target fuzz_targets >"$BUILD/fuzz-build.log" 2>&1 || {
  tail -n 40 "$BUILD/fuzz-build.log" >&2
  exit 1
}

# The reader each target is there for, and the functions of it the target
# drives: a pattern on their mangled names and one for names to leave out
# ("-": none). The BMP and TGA readers share a file; the music reader is the
# module-checking and decoding file (the player and the offline renderer live
# apart), of which the xm target drives the check alone; the texture archive needs a GL context, which the fuzz targets do
# not have.
reader() {
  case $1 in
    lzss) echo "archive/lzss.cpp . -" ;;
    archive) echo "archive/archive.cpp . TextureArchive|setActive" ;;
    bmp) echo "gfx/image.cpp . Tga" ;;
    tga) echo "gfx/image.cpp . Bmp" ;;
    model) echo "model/model_load.cpp . -" ;;
    path) echo "model/path.cpp . -" ;;
    skeleton) echo "model/skeleton.cpp . -" ;;
    music) echo "music/music_module.cpp . checkModule" ;;
    xm) echo "music/music_module.cpp xmComplete|checkXmBytes|readXmFile -" ;;
  esac
}

PROFILES="$BUILD/profiles"
rm -rf "$PROFILES"
mkdir -p "$PROFILES"
printf '%-9s %-21s %7s %16s %16s %10s
' target reader inputs lines branches functions
for t in lzss archive bmp tga model path skeleton music xm; do
  dirs="tests/fuzz/corpus/$t"
  [ -d "$CORPUS_BUILD/fuzz-corpus/$t" ] && dirs="$dirs $CORPUS_BUILD/fuzz-corpus/$t"
  # shellcheck disable=SC2086
  inputs=$(find $dirs -type f | wc -l)
  # shellcheck disable=SC2086
  LLVM_PROFILE_FILE="$PROFILES/$t.profraw" "$BUILD/fuzz/fuzz_$t" -runs=0 -close_fd_mask=3 $dirs \
    >"$PROFILES/$t.log" 2>&1 || {
    echo "fuzz-coverage: fuzz_$t failed on its corpus (see $PROFILES/$t.log)" >&2
    exit 1
  }
  llvm-profdata merge -sparse "$PROFILES/$t.profraw" -o "$PROFILES/$t.profdata"
  set -- $(reader "$t")
  src=$1
  pattern=$2
  skip=$3
  # Function rows: name, regions, missed, cover, lines, missed, cover,
  # branches, missed, cover. Sums over the functions that match.
  llvm-cov report "$BUILD/fuzz/fuzz_$t" -instr-profile="$PROFILES/$t.profdata" -show-functions "$ROOT/$src" |
    awk -v t="$t" -v src="$src" -v inputs="$inputs" -v pattern="$pattern" -v skip="$skip" '
      NF == 10 && $1 ~ pattern && $1 !~ skip && $1 != "TOTAL" && $1 != "Name" {
        lines += $5; lmiss += $6; br += $8; bmiss += $9; fn++; if ($5 > $6) fhit++
      }
      function pct(n, miss) { return n ? sprintf("%.1f%%", 100 * (n - miss) / n) : "-" }
      END {
        printf "%-9s %-21s %7d %7s %8s %7s %8s %4d/%-5d\n", t, src, inputs,
          pct(lines, lmiss), "(" lines - lmiss "/" lines ")", pct(br, bmiss), "(" br - bmiss "/" br ")", fhit, fn
      }'
done
echo "per-line detail: llvm-cov show $BUILD/fuzz/fuzz_<target> -instr-profile=$PROFILES/<target>.profdata <source>"
