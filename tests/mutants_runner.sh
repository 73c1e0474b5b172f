#!/bin/bash
# The mutation runner's verdicts, on a tree of one text file: a mutant that
# makes a test fail is killed; one whose only catch is a test stopped at the
# time limit is "killed by time limit", not killed, and the run ends
# non-zero saying so; a test stopped at the limit does not hide a later one
# that fails. The build is not exercised: cmake is a stand-in that does
# nothing, and the "test program" is a script that reads the mutated file.
#
#   tests/mutants_runner.sh path/to/scripts/mutants.sh
set -euo pipefail
RUNNER=$(realpath "$1")
T=$(mktemp -d /tmp/ombrixal-mutants-runner-XXXXXX)
trap 'rm -rf "$T"' EXIT

mkdir -p "$T/tree/scripts" "$T/bin" "$T/work/build/content" "$T/work/build/tests"
cp "$RUNNER" "$T/tree/scripts/mutants.sh"
echo "the code is right" >"$T/tree/code.txt"
git -C "$T/tree" init -q
printf '#!/bin/sh\nexit 0\n' >"$T/bin/cmake"
touch "$T/work/build/CMakeCache.txt" "$T/work/build/content/gltexture.mdf" "$T/work/build/content/TARVO.XM"
# The test program: with --gtest_filter=WORD it looks for WORD in the copy's
# code.txt; "wrong" there fails it, "hang" there makes it hang.
cat >"$T/work/build/tests/check" <<EOF
#!/bin/sh
word=\${1#--gtest_filter=}
grep -q "\$word" "$T/work/src/code.txt" || exit 0
[ "\$word" = hang ] && exec sleep 600
exit 1
EOF
chmod +x "$T/bin/cmake" "$T/work/build/tests/check"

cat >"$T/mutants.txt" <<'EOF'
@ fails
file: code.txt
find: right
repl: wrong
test: check wrong

@ hangs-then-fails
file: code.txt
find: right
repl: hang wrong
test: check hang
test: check wrong

@ only-hangs
file: code.txt
find: right
repl: hang
test: check hang
EOF

run() {
    PATH="$T/bin:$PATH" MUTANTS_LIST="$T/mutants.txt" MUTANTS_DIR="$T/work" MUTANTS_TEST_TIMEOUT=2 \
        bash "$T/tree/scripts/mutants.sh" "$1" >"$T/out" 2>"$T/err"
}
failures=0
expect() {  # expect 'text' 'what'
    if ! grep -qF -- "$1" "$T/out"; then
        echo "FAIL: $2: no line with '$1' in:" >&2
        cat "$T/out" "$T/err" >&2
        failures=$((failures + 1))
    fi
}

# Both caught by a failing test (the second after its first test hung):
# killed, and the run passes.
if run fails; then status=0; else status=$?; fi
expect "killed                fails  (by check wrong)" "a failing test kills"
expect "killed                hangs-then-fails  (by check wrong)" "a failure after a hang kills"
expect "mutants: 2 killed, 0 killed by time limit, 0 survived, 0 not applicable (of 2)" "summary of two kills"
[ "$status" -eq 0 ] || { echo "FAIL: exit $status with every mutant killed" >&2; failures=$((failures + 1)); }

# Caught only by the time limit: its own verdict, named in the summary, and
# the run fails.
if run only-hangs; then status=0; else status=$?; fi
expect "killed by time limit  only-hangs  (check hang ran past 2 s)" "a hang is not a kill"
expect "mutants: 0 killed, 1 killed by time limit, 0 survived, 0 not applicable (of 1)" "summary counts the hang"
expect "caught only by the 2 s time limit (a hang, or tests too slow): only-hangs" "summary names the hang"
[ "$status" -ne 0 ] || { echo "FAIL: exit 0 with a mutant caught only by the time limit" >&2; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "mutants runner: all verdicts as expected"
exit "$failures"
