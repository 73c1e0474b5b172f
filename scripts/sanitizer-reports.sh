# The sanitizer passes' verdict on their reports; sourced by run-sanitize.sh
# and run-tsan.sh, whose processes write their reports into one folder.
#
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
