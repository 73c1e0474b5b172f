# Helpers for the tests that drive the real demo on an X display; sourced.
# They expect `pid` (the demo's process) and a `fail` function.

# The screen's size, to see that the display kept its mode.
screen() { xdpyinfo | awk '/dimensions:/ {print $2}'; }

# The line of the demo's own window in the window tree: id, "Ombrixal",
# geometry. SDL names it in UTF-8, which xdotool's --name does not read.
demo_window() {
  for _ in $(seq 600); do
    xwininfo -root -tree | grep -F '"Ombrixal": (' && return 0
    sleep 0.1
  done
  return 1
}

# WIDTHxHEIGHT of such a line.
window_size() { grep -o ' [0-9]*x[0-9]*+' <<<"$1" | tr -d ' +'; }

# The demo ends with exit code 0; $1 says after what. The limits of a minute
# here and in the tests that source this are for a hang, not a measure of
# speed: a loaded machine may take its time.
ends_cleanly() {
  for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the demo"
  wait "$pid"
  local code=$?
  pid=""
  [ "$code" -eq 0 ] || fail "exit code $code after $1"
}
