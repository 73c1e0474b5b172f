#!/bin/bash
# The command lines of ombrixal, ombrixal-capture and mdf: --help names
# every option on standard output and exits 0, --version prints the name and
# version, an unknown option is one line on standard error and exit status 2.
# None of it needs a display.
set -u
BIN=$1
unset DISPLAY WAYLAND_DISPLAY
failed=0
fail() { echo "command_line: $*" >&2; failed=$((failed + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
err=$scratch/err

# program | words its --help must contain
table="
ombrixal|--window --smooth --renderer gl11 es2 --help --version default
ombrixal-capture|--data --size --from --to --every --frames --video --wav --seconds --trace --stats --fps --realtime --renderer gl11 es2 --help --version default
mdf|pack list extract verify -C --help --version default
"
while IFS='|' read -r program words; do
  [ -n "$program" ] || continue
  exe="$BIN/$program"
  out=$("$exe" --help 2>"$err"); code=$?
  [ "$code" -eq 0 ] || fail "$program --help: exit $code"
  [ -s "$err" ] && fail "$program --help wrote on stderr: $(cat "$err")"
  for w in $words; do
    grep -q -e "$w" <<<"$out" || fail "$program --help does not mention $w"
  done
  out=$("$exe" --version 2>/dev/null); code=$?
  [ "$code" -eq 0 ] || fail "$program --version: exit $code"
  [[ "$out" =~ ^$program\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version printed: $out"
  for bad in --bogus -x; do
    out=$("$exe" "$bad" 2>"$err"); code=$?
    [ "$code" -eq 2 ] || fail "$program $bad: exit $code, not 2"
    [ -z "$out" ] || fail "$program $bad wrote on stdout: $out"
    lines=$(wc -l <"$err")
    [ "$lines" -eq 1 ] || fail "$program $bad: $lines lines on stderr, not 1: $(cat "$err")"
    grep -q -e "$bad" "$err" || fail "$program $bad: the error does not name the option"
  done
done <<<"$table"

# A renderer that is not one of the two: one line naming what is taken, exit 2.
for program in ombrixal ombrixal-capture; do
  out=$("$BIN/$program" --renderer vulkan 2>"$err"); code=$?
  [ "$code" -eq 2 ] || fail "$program --renderer vulkan: exit $code, not 2"
  [ "$(wc -l <"$err")" -eq 1 ] && grep -q 'gl11 or es2' "$err" ||
    fail "$program --renderer vulkan: $(cat "$err")"
done
[ "$failed" -eq 0 ] || exit 1
echo "command_line: all passed"
