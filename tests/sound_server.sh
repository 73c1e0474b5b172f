#!/bin/bash
# The music keeps its place when the sound server goes away with its only
# sink and comes back. The capture plays live (--realtime) on a private Xvfb
# through a private PipeWire: pipewire, WirePlumber and pipewire-pulse on a
# D-Bus session and a runtime folder of their own, one null sink. Once the
# show runs, pipewire-pulse ends, and the sink with it; 2 s later it starts
# again and a null sink is made again. The program must say that the device
# went away and came back, end normally, and every cue of its live sync
# report from 5 s after the outage on must be within two updates (67 ms; the
# music left 0.9 s behind before the output mixed away the time a device
# takes to open again). Most runs are within one update, before and after the
# outage alike; after a device opened again (PipeWire's own driver, as here)
# some loaded runs are 34-47 ms behind.
#
#   sound_server.sh CAPTURE CONTENT_DIR WORK_DIR
set -u
CAPTURE=$(readlink -f "$1")
CONTENT=$2
WORK=$3
HERE=$(dirname "$(readlink -f "$0")")

# The servers need a session bus: the script runs again inside a private one.
if [ -z "${SOUND_SERVER_OWN_BUS:-}" ]; then
  command -v dbus-run-session >/dev/null || { echo "sound_server: no dbus-run-session (scripts/install-deps.sh installs it)" >&2; exit 1; }
  exec dbus-run-session -- env SOUND_SERVER_OWN_BUS=1 bash "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
fi

source "$HERE/demo_driver.sh"
pid=""
xvfb_pid=""
servers=()
pulse_pid=""
RUN=""
stop_servers() {
  [ -n "$pulse_pid" ] && kill "$pulse_pid" 2>/dev/null
  for p in "${servers[@]}"; do kill "$p" 2>/dev/null; done
  for p in "$pulse_pid" "${servers[@]}"; do [ -n "$p" ] && wait "$p" 2>/dev/null; done
  pulse_pid=""
  servers=()
  [ -n "$RUN" ] && rm -rf "$RUN"
  RUN=""
}
fail() {
  stop_servers
  [ -f "$WORK/stderr" ] && { echo "---- the capture's standard error:" >&2; cat "$WORK/stderr" >&2; }
  fail_on_own_display "sound_server: $*"
}
for p in pipewire wireplumber pipewire-pulse pactl; do
  command -v "$p" >/dev/null || fail "no $p (scripts/install-deps.sh installs it)"
done
rm -rf "$WORK"
mkdir -p "$WORK"

# A runtime folder of its own (a short path: the sockets live there), a home
# without anyone's settings, and no PulseAudio started behind our back.
RUN=$(mktemp -d)
export XDG_RUNTIME_DIR="$RUN" PIPEWIRE_RUNTIME_DIR="$RUN" HOME="$RUN" XDG_CONFIG_HOME="$RUN/config" \
  XDG_STATE_HOME="$RUN/state" PULSE_SERVER="unix:$RUN/pulse/native" PULSE_CLIENTCONFIG="$RUN/client.conf"
echo "autospawn = no" >"$PULSE_CLIENTCONFIG"
unset SDL_AUDIODRIVER PIPEWIRE_REMOTE

start_pulse() {  # pipewire-pulse, answering, with a null sink
  pipewire-pulse >>"$WORK/servers.log" 2>&1 &
  pulse_pid=$!
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-null-sink sink_name=only >/dev/null || return 1
  for _ in $(seq 100); do pactl list short sinks 2>/dev/null | grep -q only && return 0; sleep 0.1; done
  return 1
}
pipewire >>"$WORK/servers.log" 2>&1 &
servers+=($!)
for _ in $(seq 100); do [ -e "$RUN/pipewire-0" ] && break; sleep 0.1; done
[ -e "$RUN/pipewire-0" ] || fail "pipewire did not start"
wireplumber >>"$WORK/servers.log" 2>&1 &
servers+=($!)
start_pulse || fail "pipewire-pulse did not start with a sink"

own_display 320x240 || fail "cannot start Xvfb"
"$CAPTURE" --data "$CONTENT" --realtime --size 320x240 --to 600 >"$WORK/stdout" 2>"$WORK/stderr" &
pid=$!
# Into the show: the first progress line comes once frames are drawn.
for _ in $(seq 600); do grep -q '^capture: frame' "$WORK/stderr" && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
at=$(sed -n 's/^capture: frame \([0-9]*\) .*/\1/p' "$WORK/stderr" | head -1)
[ -n "$at" ] || fail "the show did not start"
kill "$pulse_pid"
wait "$pulse_pid" 2>/dev/null
pulse_pid=""
sleep 2
start_pulse || fail "pipewire-pulse did not start again with a sink"
back=$(sed -n 's/^capture: frame \([0-9]*\) .*/\1/p' "$WORK/stderr" | tail -1)

for _ in $(seq 1200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && fail "the capture did not end"
wait $pid
code=$?
pid=""
stop_servers
[ $code -eq 0 ] || fail "the capture ended with status $code"
grep -q 'audio: the sound device went away' "$WORK/stderr" || fail "the device's loss was not noticed: was a device used at all?"
grep -q 'audio: sound device back' "$WORK/stderr" || fail "the device was not taken up again"

# The outage ended at most about 3 s after frame $at (2 s, the server's
# start, and one attempt a second to open a device again); from 5 s after
# it, every cue's music is within two updates of the picture.
from=$((at + 150))
checked=0
while read -r _ name _ update _ _ diff _; do
  [ "$update" -ge "$from" ] || continue
  checked=$((checked + 1))
  awk -v d="$diff" 'BEGIN { exit !(d <= 66.7 && d >= -66.7) }' ||
    fail "cue $name (update $update): the music is $diff ms off the picture after the outage"
done < <(grep -E '^cue [a-z0-9-]+ [0-9]+ [0-9]+ ' "$WORK/stdout")
[ $checked -ge 3 ] || fail "only $checked cues after the outage (it began at frame $at): $(cat "$WORK/stdout")"
kill_own_display
echo "sound_server: outage from frame $at; $checked cues after it, each within two updates"
grep -E '^cue [a-z0-9-]+ [0-9]+ [0-9]+ ' "$WORK/stdout"
