#!/bin/bash
# Runs a command inside a Wayland session of its own: a headless sway (no
# screen, no GPU: wlroots' headless backend and its pixman renderer) with one
# output of the given size, no bar, no idle, and Xwayland, stopped after the
# command. The command sees both WAYLAND_DISPLAY (the compositor's socket as a
# full path) and DISPLAY (Xwayland), as a program does in a GNOME or KDE
# session today.
#
#   with-sway.sh [WIDTHxHEIGHT] COMMAND [ARG...]     (default 1920x1080)
#
# sway refuses to run as root, so when started as root it runs as the user
# nobody, with a private runtime folder; root's clients reach the socket by
# its full path and Xwayland through an xhost entry for root. Also exported:
# SWAY_OUTPUT (the output's name), SWAYSOCK (its IPC socket, for swaymsg) and
# XDG_RUNTIME_DIR (a private one for the command).
set -u

size=1920x1080
case "${1:-}" in
  [0-9]*x[0-9]*) size=$1; shift ;;
esac
if [ $# -eq 0 ]; then
  echo "usage: with-sway.sh [WIDTHxHEIGHT] COMMAND [ARG...]" >&2
  exit 2
fi
for tool in sway Xwayland xhost; do
  command -v "$tool" >/dev/null 2>&1 || { echo "with-sway: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

top=$(mktemp -d "${TMPDIR:-/tmp}/with-sway.XXXXXX") || exit 1
run="$top/run"      # the compositor's runtime folder (its sockets)
client="$top/client" # the command's runtime folder
mkdir -m 700 "$run" "$client" "$top/home"
sway_pid=""
cleanup() {
  if [ -n "$sway_pid" ]; then
    kill "$sway_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$sway_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$sway_pid" 2>/dev/null
    wait "$sway_pid" 2>/dev/null
  fi
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The session's readiness: the config's last command writes Xwayland's
# display name once root may connect to it.
cat >"$top/config" <<EOF
output HEADLESS-1 mode $size position 0 0
xwayland enable
default_border none
default_floating_border none
focus_follows_mouse no
exec sh -c 'xhost +si:localuser:root >/dev/null && echo "\$DISPLAY" >$top/home/display.tmp && mv $top/home/display.tmp $top/home/display'
EOF

as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$run" "$top/home"
  chmod 755 "$top"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
env -i PATH="$PATH" HOME="$top/home" XDG_RUNTIME_DIR="$run" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 \
  "${as_user[@]}" sway --config "$top/config" >"$top/sway.log" 2>&1 &
sway_pid=$!

for _ in $(seq 200); do
  [ -f "$top/home/display" ] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -f "$top/home/display" ]; then
  echo "with-sway: sway did not start; its log:" >&2
  tail -20 "$top/sway.log" >&2
  exit 1
fi
socket=$(find "$run" -maxdepth 1 -type s -name 'wayland-*' | head -1)
[ -n "$socket" ] || { echo "with-sway: no Wayland socket in $run" >&2; exit 1; }

export WAYLAND_DISPLAY="$socket"
DISPLAY=$(cat "$top/home/display")
export DISPLAY
SWAYSOCK=$(find "$run" -maxdepth 1 -type s -name 'sway-ipc.*' | head -1)
export SWAYSOCK
export SWAY_OUTPUT=HEADLESS-1
export XDG_RUNTIME_DIR="$client"
unset XAUTHORITY
"$@"
