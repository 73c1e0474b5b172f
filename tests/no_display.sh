#!/bin/bash
# Without any display server (no DISPLAY, no WAYLAND_DISPLAY): the capture
# draws its pictures all the same, through both renderers, byte for byte those
# it draws on the X display this test runs under, and writes a video; what needs a display to be
# seen (the demo, a live run) says so in one plain line, with no text of a
# helper program that tried to show a message box.
#
#   no_display.sh BIN_DIR CONTENT_DIR
set -u
BIN=$1
CONTENT=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "no_display: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "this test compares with a display: run it under one (scripts/with-display.sh)"
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$@"; }

passed=0
for renderer in gl11 es2; do
  mkdir -p "$work/$renderer-x" "$work/$renderer-none"
  "$BIN/ombrixal-capture" --data "$CONTENT" --size 160x120 --renderer $renderer --every 400 \
    --frames "$work/$renderer-x" >"$work/x.log" 2>&1 || fail "$renderer on the display: $(cat "$work/x.log")"
  nodisplay "$BIN/ombrixal-capture" --data "$CONTENT" --size 160x120 --renderer $renderer --every 400 \
    --frames "$work/$renderer-none" >"$work/none.log" 2>&1 || fail "$renderer without a display: $(cat "$work/none.log")"
  count=0
  for f in "$work/$renderer-x"/*.png; do
    cmp -s "$f" "$work/$renderer-none/$(basename "$f")" || fail "$renderer: $(basename "$f") differs without a display"
    count=$((count + 1))
  done
  [ "$count" -ge 15 ] || fail "$renderer: only $count frames"
  passed=$((passed + 1))
done

# A video, as on a server: pictures and sound in one file, every picture the
# capture says it wrote there (the loading caption's come before frame 1).
nodisplay "$BIN/ombrixal-capture" --data "$CONTENT" --size 160x120 --to 60 --preset web \
  --video "$work/show.mp4" >"$work/video.log" 2>&1 || fail "a video without a display: $(cat "$work/video.log")"
said=$(sed -n 's/.*show\.mp4: \([0-9]*\) pictures.*/\1/p' "$work/video.log")
frames=$(ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$work/show.mp4")
[ -n "$said" ] && [ "$said" -gt 60 ] || fail "the capture's summary without a display: $(cat "$work/video.log")"
[ "$frames" = "$said" ] || fail "the video without a display has ${frames:-no} pictures, the capture wrote $said"
audio=$(ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 "$work/show.mp4")
[ "$audio" = aac ] || fail "the video without a display has no AAC sound (${audio:-none})"
passed=$((passed + 1))

# The demo itself needs a display to be seen.
nodisplay "$BIN/ombrixal" >"$work/demo.out" 2>"$work/demo.err"
code=$?
[ "$code" -eq 1 ] || fail "the demo without a display: exit status $code"
[ "$(cat "$work/demo.err")" = "ombrixal: no display: the demo needs an X11 or Wayland display" ] ||
  fail "the demo without a display said: $(cat "$work/demo.err")"
passed=$((passed + 1))

# So does a live run: one line naming what is missing, nothing else's.
nodisplay "$BIN/ombrixal-capture" --data "$CONTENT" --size 160x120 --realtime >"$work/live.out" 2>"$work/live.err"
code=$?
[ "$code" -ne 0 ] || fail "a live run without a display succeeded"
grep -q "no display" "$work/live.err" || fail "a live run without a display said: $(cat "$work/live.err")"
grep -qi "zenity\|kdialog\|failed to launch" "$work/live.err" && fail "a helper program's text leaked: $(cat "$work/live.err")"
passed=$((passed + 1))
echo "no_display: $passed passed, 0 failed"
