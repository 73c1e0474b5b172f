#!/bin/sh
# Runs a command with an X display: the current one, or a private Xvfb
# (1024x768, 24 bits, or the screen in OMBRIXAL_XVFB_SCREEN, e.g. 1280x1024x24)
# started for the command and stopped after it. In CI there is never a
# display of our own, so Xvfb is always used there.
set -eu

if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ] && [ -z "${OMBRIXAL_XVFB:-}" ]; then
  exec "$@"
fi

# Find a free display number.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
Xvfb ":$n" -screen 0 "${OMBRIXAL_XVFB_SCREEN:-1024x768x24}" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT INT TERM
i=0
while [ ! -e "/tmp/.X11-unix/X$n" ]; do
  i=$((i + 1))
  if [ $i -gt 100 ]; then echo "with-display: Xvfb did not start" >&2; exit 1; fi
  sleep 0.1
done
export DISPLAY=":$n"
"$@"
