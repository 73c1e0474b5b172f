#!/bin/sh
# Installs the Debian packages the build, the content generator, the tests and
# the tools need. Quick no-op when everything is present; apt-get otherwise
# (through sudo when not root).
set -eu

PACKAGES="
  build-essential cmake make pkg-config
  libsdl2-dev libgtk-3-dev libopenmpt-dev libx11-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  libfreetype-dev fonts-dejavu-core
  zlib1g-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils
  imagemagick ffmpeg
  openmpt123 xmp mikmod pulseaudio
  clang libclang-rt-14-dev
  file dpkg-dev desktop-file-utils appstream lintian man-db time
"

missing=""
for p in $PACKAGES; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  case "$status" in
    *"install ok installed"*) ;;
    *) missing="$missing $p" ;;
  esac
done

[ -z "$missing" ] && exit 0

echo "install-deps: installing:$missing" >&2
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
