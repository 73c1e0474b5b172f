# Helpers for the tests that look at the whole screen during the show, on an
# X display (a private Xvfb) or in a headless sway session (with-sway.sh, where
# SWAYSOCK is set); sourced after demo_driver.sh. They expect DEMO, CAPTURE,
# CONTENT and KEYS (the virtual keyboard client), `pid` and a `fail` function.
#
# The tolerances screen_fit.sh uses were measured on this machine (Mesa
# llvmpipe), in levels 0-255:
# - the live show draws the capture's pictures exactly: with --window (the
#   picture unscaled on the screen), the best frame of every screenshot taken
#   in scene 0 differed by 0.000 on average;
# - GL's own linear filtering (gl_scale) against our bilinear scaling, 800x600,
#   320x200 and 1280x1024 on 1920x1080: 0.022 to 0.033 on the whole rectangle,
#   0.034 to 0.051 over the detailed part; ImageMagick's: 0.085 and 0.129;
# - GL's nearest filtering where linear belongs: 0.56 to 0.66, 0.98 to 1.13
#   over the detailed part; the picture moved 12 pixels: 3.6 and 6.1;
#   stretched over the screen: 7.4 and 12.1; today's program on X through
#   Xwayland at 1280x1024 (the 3D part unstretched, the overlay stretched, at
#   the end of scene 0): 0.56 to 0.70 and 1.3.
# Hence a match is within 0.5 on the whole and 0.8 over the detailed part; the
# bars, 0 when right, may reach 4.

on_sway() { [ -n "${SWAYSOCK:-}" ]; }

# The screen's size as WIDTHxHEIGHT.
screen_size() {
  if on_sway; then
    swaymsg -t get_outputs -p | sed -n 's/^ *Current mode: \([0-9]*x[0-9]*\) .*/\1/p' | head -1
  else
    screen
  fi
}

# Everything that says which mode the display is in: the X screen's size and
# its RandR mode (Xwayland's too, under sway), the sway output's mode.
display_mode() {
  local x
  x="x11 $(screen) randr $(current_mode)"
  if on_sway; then
    echo "output $(swaymsg -t get_outputs -p | sed -n 's/^ *Current mode: //p' | tr '\n' ' ')$x"
  else
    echo "$x"
  fi
}

# openbox on the private display; wm_pid is its process. Ready once it has
# taken the root window (_NET_SUPPORTING_WM_CHECK).
start_window_manager() {
  local cfg
  cfg=$(mktemp -d "$WORK/openbox.XXXXXX")
  HOME="$cfg" XDG_CONFIG_HOME="$cfg" openbox --sm-disable >"$cfg/log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 60 s for a window titled exactly $1 (on X through xdotool, on
# sway through its window tree, which holds both its own and Xwayland's).
wait_window() {
  local title=$1
  for _ in $(seq 600); do
    if on_sway; then
      swaymsg -t get_tree | grep -qF "\"name\": \"$title\"" && return 0
    else
      xdotool search --name "^$title\$" >/dev/null 2>&1 && return 0
      [ "$title" = Ombrixal ] && xwininfo -root -tree | grep -qF '"Ombrixal": (' && return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Gives the window titled $1 the keyboard focus.
focus_window() {
  if on_sway; then
    swaymsg "[title=\"^$1\$\"] focus" >/dev/null 2>&1 || true
  else
    local w
    w=$(xdotool search --name "^$1\$" | head -1)
    [ -n "$w" ] || w=$(xwininfo -root -tree | grep -F '"Ombrixal": (' | awk '{print $1}' | head -1)
    [ -n "$w" ] || return 0
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w" 2>/dev/null || true
  fi
}

# Presses keys as a keyboard does, to whatever has the focus: xdotool's names
# (Tab, Up, Down, Return, Escape, shift+Tab).
press() {
  if on_sway; then
    local args=() k
    for k in "$@"; do
      case "$k" in
        shift+*) args+=(hold:Shift_L "${k#shift+}" release:Shift_L) ;;
        *) args+=("$k") ;;
      esac
    done
    "$KEYS" "${args[@]}" || fail "the virtual keyboard failed"
  else
    xdotool key --clearmodifiers "$@"
  fi
}

# The keys that choose a size in the setup dialog, from its opening state (the
# launch button focused, 800x600 chosen): Tab to the chosen resolution, the
# arrows over the radio buttons (320x200 ... 1280x1024, then the desktop's own
# size), Shift+Tab back to the launch button, Return.
size_keys() {
  case "$1" in
    800x600) echo Return ;;
    320x200) echo Tab Up Up Up Up Up shift+Tab Return ;;
    320x240) echo Tab Up Up Up Up shift+Tab Return ;;
    512x384) echo Tab Up Up Up shift+Tab Return ;;
    640x400) echo Tab Up Up shift+Tab Return ;;
    640x480) echo Tab Up shift+Tab Return ;;
    1024x768) echo Tab Down shift+Tab Return ;;
    1280x1024) echo Tab Down Down shift+Tab Return ;;
    desktop) echo Tab Down Down Down shift+Tab Return ;;
    *) return 1 ;;
  esac
}

# Starts the demo ($DEMO ${DEMO_ARGS}) in the content folder, its standard
# error in $2, chooses the size $1 in the dialog and launches the show; waits
# for the demo's window and gives it the focus. Sets pid.
launch_with_size() {
  local keys
  keys=$(size_keys "$1") || fail "no keys for the size $1"
  # shellcheck disable=SC2086
  (cd "$CONTENT" && exec "$DEMO" ${DEMO_ARGS:-}) 2>"$2" &
  pid=$!
  wait_window "ANTHOR - Corvalle 2000" || fail "$1: no setup dialog ($(tail -3 "$2"))"
  sleep 0.5
  focus_window "ANTHOR - Corvalle 2000"
  # shellcheck disable=SC2086
  press $keys
  wait_window Ombrixal || fail "$1: no demo window ($(tail -3 "$2"))"
  focus_window Ombrixal
}

# A screenshot of the whole screen as PNG in $1.
screenshot() {
  if on_sway; then
    grim -t png "$1"
  else
    import -window root "$1"
  fi
}

# Waits up to 30 s for the show to begin after the loading caption: the
# screen's centre turns to scene 0's navy sky (blue well above red and green).
# Returns 1 when it never does (a picture out of place, say); the screenshots
# are taken all the same, and their comparison says what is wrong.
wait_show() {
  local probe=$1 px r g b
  for _ in $(seq 100); do
    screenshot "$probe" 2>/dev/null || return 1
    px=$(convert "$probe" -gravity center -crop 1x1+0+0 -format '%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]' info: 2>/dev/null)
    read -r r g b <<<"$px"
    [ -n "${b:-}" ] && [ "$b" -gt $((r + 30)) ] && [ "$b" -gt $((g + 30)) ] && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# The capture tool's frames 1 to 450 (the loading has none; 15 s of the show,
# as a loaded machine may take a while to start the show and shoot the
# screen) of the picture size $1 in the folder $2, made once; prints their
# paths. The
# capture's pictures do not depend on the display server: it runs on X (under
# sway, Xwayland) whatever the demo was given.
capture_frames() {
  if [ ! -f "$2/frame-000450.png" ]; then
    rm -rf "$2"
    mkdir -p "$2"
    env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u GDK_BACKEND "$CAPTURE" --data "$CONTENT" --size "$1" --frames "$2" --from 1 --to 450 >"$2.log" 2>&1 || {
      tail -5 "$2.log" >&2
      return 1
    }
  fi
  ls "$2"/frame-*.png
}
