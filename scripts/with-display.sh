#!/bin/sh
# Runs a command with an X display: the current one, or a private Xvfb
# (1024x768, 24 bits, or the screen in OMBRIXAL_XVFB_SCREEN, e.g. 1280x1024x24)
# started for the command and stopped after it. In CI there is never a
# display of our own, so Xvfb is always used there.
set -eu

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && [ -z "${OMBRIXAL_XVFB:-}" ]; then
  exec "$@"
fi

# Xvfb takes the first free display number itself (-displayfd: it claims the
# number through the X server's own lock file, then writes it once it
# listens), so two runs started at the same moment never share a display.
info=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "${OMBRIXAL_XVFB_SCREEN:-1024x768x24}" -nolisten tcp 3>"$info/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -rf "$info"' EXIT INT TERM
i=0
while [ ! -s "$info/display" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then echo "with-display: Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
export DISPLAY=":$(cat "$info/display")"
# The command sees this display only: no Wayland compositor of the desktop.
unset WAYLAND_DISPLAY
"$@"
