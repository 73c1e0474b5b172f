#!/bin/bash
# Mutation check of the test suite: applies each mutant of tests/mutants.txt
# (one small wrong change to the code, of the kind a later edit makes by
# accident) alone to a private copy of the tree, rebuilds the named test
# programs incrementally, runs the named tests and reports whether they
# failed (killed), were stopped at the time limit without any of them
# failing (killed by time limit: a hang, or tests too slow for the limit, so
# the kill says little), passed (survived) or the mutant could not be made
# (not applicable: the snippet is not in the file exactly once, or the
# mutated code does not build). Ends with a summary line; exits non-zero
# unless every mutant was killed by a failing test.
#
#   scripts/mutants.sh [NAME-PATTERN]     only mutants whose name matches
#
# The copy and its build live in $MUTANTS_DIR (default build-mutants/): the
# first run makes the content and the test programs once, from the unchanged
# code; later runs copy only the files that changed and rebuild only what
# they touch. Tests that draw need a display: `make mutants` runs this under
# scripts/with-display.sh.
#
# Mutants file: blocks separated by blank lines, '#' lines are comments.
#   @ name                       the mutant's name (starts a block)
#   file: path/in/the/tree       the file to change
#   find: original snippet       must occur exactly once in the file
#   repl: replacement            what it becomes
#   test: program [filter]       a test program of tests/ and a gtest filter;
#                                repeat for more programs; the mutant is
#                                killed when any of them fails
#   build: target                an extra build target the tests need
# In find and repl, \n stands for a line break, \t for a tab and \\ for a
# backslash.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
LIST=${MUTANTS_LIST:-$ROOT/tests/mutants.txt}
WORK=${MUTANTS_DIR:-$ROOT/build-mutants}
SRC=$WORK/src
BUILD=$WORK/build
JOBS=${JOBS:-2}
TEST_TIMEOUT=${MUTANTS_TEST_TIMEOUT:-300}  # seconds a test program may run
PATTERN=${1:-}

mkdir -p "$SRC" "$BUILD"

# Bring the copy up to date: only files whose bytes differ are copied (and so
# get a new time stamp); files gone from the tree are removed.
sync_tree() {
    local f
    git ls-files -co --exclude-standard >"$WORK/files.txt"
    while IFS= read -r f; do
        [ -f "$f" ] || continue
        if ! cmp -s "$f" "$SRC/$f"; then
            mkdir -p "$(dirname "$SRC/$f")"
            cp "$f" "$SRC/$f"
        fi
    done <"$WORK/files.txt"
    (cd "$SRC" && find . -type f -not -path './.git/*' | sed 's|^\./||') | sort >"$WORK/copied.txt"
    sort "$WORK/files.txt" | comm -23 "$WORK/copied.txt" - | while IFS= read -r f; do rm -f "$SRC/$f"; done
}

echo "mutants: bringing the copy in $WORK up to date" >&2
sync_tree
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$SRC" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The content the tests read is made once, from the unchanged code (delete
# $BUILD/content to have it made again); mutants rebuild only the programs
# their tests need, never the content.
if [ ! -f "$BUILD/content/gltexture.mdf" ] || [ ! -f "$BUILD/content/TARVO.XM" ]; then
    echo "mutants: making the content" >&2
    if ! cmake --build "$BUILD" -j"$JOBS" --target ombrixal_content_archives ombrixal-music-content \
        >"$WORK/build.log" 2>&1; then
        echo "mutants: the content cannot be made (see $WORK/build.log)" >&2
        exit 2
    fi
fi

# Replaces the one occurrence of $FIND in the file by $REPL; exit 3 when the
# snippet is missing or occurs more than once.
apply_mutant() {
    FIND="$1" REPL="$2" perl -0777 -i -pe '
        my ($find, $repl) = ($ENV{FIND}, $ENV{REPL});
        for ($find, $repl) { s/\\(.)/$1 eq "n" ? "\n" : $1 eq "t" ? "\t" : $1/ge; }
        my $at = index($_, $find);
        if ($at < 0 || index($_, $find, $at + 1) >= 0) { $ENV{MUTANT_MISS} = 1; exit 3; }
        substr($_, $at, length $find) = $repl;
    ' "$3"
}

killed=0
timed_out=0
survived=0
skipped=0
survivors=""
hangers=""

# Exit status of timeout(1) when it stopped the program: 124 after SIGTERM,
# 128 + 9 when it had to kill it.
stopped_by_time_limit() { [ "$1" -eq 124 ] || [ "$1" -eq 137 ]; }

# Runs one test line ("program [filter]") in the build's tests folder, under
# the time limit; returns the program's exit status.
run_test_line() {
    local line=$1 prog=${1%% *} args=()
    [ "$line" != "$prog" ] && args=("--gtest_filter=${line#* }")
    (cd "$BUILD/tests" && timeout --kill-after=10 "$TEST_TIMEOUT" "./$prog" "${args[@]}" >"$2" 2>&1)
}

# Runs one mutant from the current block's fields.
run_mutant() {
    local name=$1 file=$2 find=$3 repl=$4 tests=$5 builds=$6
    [ -n "$name" ] || return 0
    if [ -n "$PATTERN" ] && [[ "$name" != *$PATTERN* ]]; then return 0; fi
    local target=$SRC/$file verdict="" why=""
    if [ -z "$file" ] || [ -z "$find" ] || [ -z "$tests" ]; then
        verdict="not applicable"
        why="incomplete entry"
    elif [ ! -f "$target" ]; then
        verdict="not applicable"
        why="no file $file"
    fi
    if [ -z "$verdict" ]; then
        cp "$target" "$WORK/original"
        if ! apply_mutant "$find" "$repl" "$target" 2>/dev/null; then
            verdict="not applicable"
            why="snippet not found exactly once in $file"
            cp "$WORK/original" "$target"
        fi
    fi
    if [ -z "$verdict" ]; then
        local targets="" line prog
        while IFS= read -r line; do
            [ -n "$line" ] && targets="$targets ${line%% *}"
        done <<<"$tests"
        targets="$targets $builds"
        # shellcheck disable=SC2086
        if ! cmake --build "$BUILD" -j"$JOBS" --target $targets >"$WORK/mutant-build.log" 2>&1; then
            verdict="not applicable"
            why="does not build"
        else
            # A failing test kills the mutant; one stopped at the time limit
            # does not settle it, so the next tests still run.
            verdict="survived"
            while IFS= read -r line; do
                [ -n "$line" ] || continue
                local rc=0
                run_test_line "$line" "$WORK/mutant-test.log" || rc=$?
                if [ "$rc" -eq 0 ]; then
                    continue
                elif stopped_by_time_limit "$rc"; then
                    verdict="killed by time limit"
                    why="$line ran past $TEST_TIMEOUT s"
                else
                    verdict="killed"
                    why="by $line"
                    break
                fi
            done <<<"$tests"
        fi
        # Back to the original, with a new time stamp so the next build
        # compiles it again.
        cp "$WORK/original" "$target"
    fi
    case "$verdict" in
    killed) killed=$((killed + 1)) ;;
    "killed by time limit")
        timed_out=$((timed_out + 1))
        hangers="$hangers $name"
        ;;
    survived)
        survived=$((survived + 1))
        survivors="$survivors $name"
        ;;
    *) skipped=$((skipped + 1)) ;;
    esac
    printf '%-21s %s%s\n' "$verdict" "$name" "${why:+  ($why)}"
}

# Restore the file being mutated if the run is interrupted.
current_file=""
trap '[ -n "$current_file" ] && cp "$WORK/original" "$SRC/$current_file"; exit 130' INT TERM

# Read the list into arrays, one element per mutant.
names=() files=() finds=() repls=() testss=() buildss=()
name="" file="" find="" repl="" tests="" builds=""
flush() {
    if [ -n "$name" ]; then
        names+=("$name") files+=("$file") finds+=("$find") repls+=("$repl")
        testss+=("$tests") buildss+=("$builds")
    fi
    name="" file="" find="" repl="" tests="" builds=""
}
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
    "#"*) ;;
    "@ "*)
        flush
        name=${line#@ }
        ;;
    "file: "*) file=${line#file: } ;;
    "find: "*) find=${line#find: } ;;
    "repl: "*) repl=${line#repl: } ;;
    "repl:") repl="" ;;
    "test: "*) tests="$tests${line#test: }"$'\n' ;;
    "build: "*) builds="$builds ${line#build: }" ;;
    "") ;;
    *) echo "mutants: unreadable line in $LIST: $line" >&2 ;;
    esac
done <"$LIST"
flush

# Build what the chosen mutants' tests need from the unchanged code; those
# tests must pass on it, or a failure would be taken for a kill.
baseline=$(for i in "${!names[@]}"; do
    if [ -z "$PATTERN" ] || [[ "${names[$i]}" == *$PATTERN* ]]; then printf '%s' "${testss[$i]}"; fi
done | sort -u)
targets=$(for i in "${!names[@]}"; do
    if [ -z "$PATTERN" ] || [[ "${names[$i]}" == *$PATTERN* ]]; then
        printf '%s\n' "${testss[$i]}" | sed -n 's/ .*//; /./p'
        for b in ${buildss[$i]}; do printf '%s\n' "$b"; done
    fi
done | sort -u | tr '\n' ' ')
echo "mutants: building$( [ -n "$targets" ] && echo " $targets")" >&2
# shellcheck disable=SC2086
if [ -n "$targets" ] && ! cmake --build "$BUILD" -j"$JOBS" --target $targets >"$WORK/build.log" 2>&1; then
    echo "mutants: the unchanged tree does not build (see $WORK/build.log)" >&2
    exit 2
fi
while IFS= read -r line; do
    [ -n "$line" ] || continue
    rc=0
    run_test_line "$line" "$WORK/baseline.log" || rc=$?
    if stopped_by_time_limit "$rc"; then
        echo "mutants: runs past the time limit ($TEST_TIMEOUT s) on the unchanged code: $line" >&2
        exit 2
    elif [ "$rc" -ne 0 ]; then
        echo "mutants: fails on the unchanged code: $line (see $WORK/baseline.log)" >&2
        exit 2
    fi
done <<<"$baseline"

for i in "${!names[@]}"; do
    current_file=${files[$i]}
    run_mutant "${names[$i]}" "${files[$i]}" "${finds[$i]}" "${repls[$i]}" "${testss[$i]}" "${buildss[$i]}"
    current_file=""
done

total=$((killed + timed_out + survived + skipped))
echo "mutants: $killed killed, $timed_out killed by time limit, $survived survived, $skipped not applicable (of $total)"
[ -n "$survivors" ] && echo "mutants: survivors:$survivors"
[ -n "$hangers" ] && echo "mutants: caught only by the $TEST_TIMEOUT s time limit (a hang, or tests too slow):$hangers"
[ "$survived" -eq 0 ] && [ "$skipped" -eq 0 ] && [ "$timed_out" -eq 0 ]
