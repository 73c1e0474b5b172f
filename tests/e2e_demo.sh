#!/bin/bash
# The demo as a viewer meets it, driven by a real X client (xdotool): the
# setup dialog appears, Escape in it does nothing, Launch opens the demo
# window, Escape ends the run with exit code 0 and the display keeps its
# mode. Then once more, closing the dialog with its close box: exit code 0.
# And with --window: a window of the chosen size whose close box ends the run;
# with --renderer es2 too, where Escape ends it.
set -u
DEMO=$1
DATA=$2
CLOSE=$3
HERE=$(dirname "$(readlink -f "$0")")
mkdir -p "$DATA"
cd "$DATA"

fail() { echo "e2e: $*" >&2; kill "$pid" 2>/dev/null; exit 1; }
screen() { xdpyinfo | awk '/dimensions:/ {print $2}'; }

before=$(screen)
"$DEMO" &
pid=$!
dialog=$(timeout 60 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers Escape
sleep 0.5
xdotool search --name '^ANTHOR - Corvalle 2000$' >/dev/null || fail "Escape closed the dialog"
kill -0 "$pid" 2>/dev/null || fail "Escape ended the program"
# The launch button has the focus.
xdotool key --clearmodifiers Return
demo=$(timeout 60 xdotool search --sync --name '^Ombrixal$' | head -1) || fail "no demo window"
sleep 1
xdotool windowfocus --sync "$demo" 2>/dev/null || true
xdotool key --clearmodifiers Escape
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "Escape did not end the run"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code after Escape"
[ "$(screen)" = "$before" ] || fail "display mode not restored: $before -> $(screen)"

"$DEMO" &
pid=$!
dialog=$(timeout 60 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog"
"$CLOSE" "$dialog"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "closing the dialog did not end the program"
wait "$pid"
code=$?
[ "$code" -eq 0 ] || fail "exit code $code after closing the dialog"

# ombrixal --window: the dialog, then an 800x600 window on the unchanged
# screen; its close box ends the run with exit code 0.
source "$HERE/demo_driver.sh"
"$DEMO" --window &
pid=$!
dialog=$(timeout 60 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers Return
line=$(demo_window) || fail "no demo window (--window)"
[ "$(window_size "$line")" = 800x600 ] || fail "--window: the window is $(window_size "$line"), not 800x600"
sleep 1
[ "$(screen)" = "$before" ] || fail "--window changed the display mode: $before -> $(screen)"
"$CLOSE" "$(awk '{print $1}' <<<"$line")"
ends_cleanly "closing the window"

# ombrixal --window --renderer es2: the same window, drawn through OpenGL ES.
"$DEMO" --window --renderer es2 2>"$DATA/es2.err" &
pid=$!
dialog=$(timeout 60 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog (es2)"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers Return
line=$(demo_window) || fail "no demo window (es2): $(cat "$DATA/es2.err")"
[ "$(window_size "$line")" = 800x600 ] || fail "es2: the window is $(window_size "$line"), not 800x600"
sleep 2
xdotool windowfocus --sync "$(awk '{print $1}' <<<"$line")" 2>/dev/null || true
xdotool key --clearmodifiers Escape
ends_cleanly "Escape (es2)"
grep -q 'renderer\|Renderer' "$DATA/es2.err" && fail "es2: $(cat "$DATA/es2.err")"
echo "e2e: 4 passed, 0 failed"
