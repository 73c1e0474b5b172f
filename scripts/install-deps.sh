#!/bin/sh
# Installs the Debian packages the build, the content generator, the tests and
# the tools need. Quick no-op when everything is present; apt-get otherwise
# (through sudo when not root).
#
# install-deps.sh web  also installs what the web page needs: emscripten to
# build it, Chromium and the npm packages of tests/web (pinned by its lock
# file) to test it.
set -eu

PACKAGES="
  build-essential cmake make pkg-config
  libsdl2-dev libgtk-3-dev libopenmpt-dev libx11-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
  zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils openbox
  sway xwayland grim libwayland-dev libwayland-bin libxkbcommon-dev
  imagemagick ffmpeg gnuplot-nox
  openmpt123 xmp mikmod pulseaudio pipewire pipewire-pulse wireplumber pulseaudio-utils dbus-daemon
  clang libclang-rt-14-dev
  file dpkg-dev desktop-file-utils appstream lintian man-db time
"

if [ "${1:-}" = web ]; then
  # libegl-mesa0: Chromium draws the tests' WebGL through ANGLE on Mesa's EGL.
  PACKAGES="emscripten chromium nodejs libegl-mesa0"
  # Debian's npm only where no npm came with the machine's Node.js.
  command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"
fi

missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

web_npm() {
  [ "${1:-}" = web ] || return 0
  dir=$(cd "$(dirname "$0")/.." && pwd)/tests/web
  # The lock file pins every package; node_modules is made again only when
  # the lock file changed.
  if [ ! -f "$dir/node_modules/.package-lock.json" ] || \
     ! cmp -s "$dir/package-lock.json" "$dir/node_modules/.lock-copy" 2>/dev/null; then
    echo "install-deps: installing the browser tests' npm packages" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
    cp "$dir/package-lock.json" "$dir/node_modules/.lock-copy"
  fi
}

if [ -z "$missing" ]; then
  web_npm "${1:-}"
  exit 0
fi

echo "install-deps: installing:$missing" >&2
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
web_npm "${1:-}"
