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

# A private Xvfb of the given size for this test alone (its mode changes and
# its end disturb no other test): DISPLAY points to it, xvfb_pid is its
# process. -noreset keeps modes added through RandR when the last client
# leaves.
own_display() {
  # Xvfb takes a free display number itself and writes it once it listens
  # (two runs at once never take the same one).
  local info
  info=$(mktemp -d)
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$info/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$info/display" ] && break
    sleep 0.1
  done
  local n
  n=$(cat "$info/display" 2>/dev/null)
  rm -rf "$info"
  [ -n "$n" ] || return 1
  export DISPLAY=":$n"
}

# For the tests on a private display: says what failed, kills the demo and
# the display, and fails.
fail_on_own_display() {
  echo "$*" >&2
  [ -n "${pid:-}" ] && kill -9 "$pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill_own_display
  exit 1
}

# Kills the private Xvfb at once, as when an X server ends, and removes the
# lock and socket it leaves.
kill_own_display() {
  kill -9 "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
  rm -f "/tmp/.X${DISPLAY#:}-lock" "/tmp/.X11-unix/X${DISPLAY#:}"
}

# The screen's current mode as WIDTHxHEIGHT, through RandR.
current_mode() { xrandr 2>/dev/null | sed -n 's/.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }

# Starts the demo ($DEMO with $DEMO_ARGS) in $1 (the content folder), its
# standard error in $2, and
# launches the show from the dialog with the preselected 800x600, 32 bits,
# pressing Return as a keyboard does; sets pid.
launch_demo() {
  (cd "$1" && exec "$DEMO" ${DEMO_ARGS:-}) 2>"$2" &
  pid=$!
  local dialog
  dialog=$(timeout 20 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog"
  xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
  xdotool key --clearmodifiers Return
  demo_window >/dev/null || fail "no demo window"
}

# Waits up to 20 s for the demo to end; sets code to its exit status.
wait_end() {
  for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "$1 did not end the demo"
  wait "$pid"
  code=$?
  pid=""
}
