#!/bin/bash
# The installed program as a user meets it.
#   install_test.sh tree BUILD     make install into a DESTDIR: the file list,
#       the validators on the desktop entry and the metainfo, and the
#       installed commands run from another folder: the capture for a few
#       frames, mdf on the installed archives, and the demo itself through
#       its window (ombrixal --window, keys pressed like a keyboard), which
#       must run in its content folder and say nothing on stderr.
#   install_test.sh package BUILD  make package: the .deb's file list, its
#       dependencies, and lintian without errors.
set -u
MODE=$1
here=$(dirname "$(readlink -f "$0")")
BUILD=$(readlink -f "$2")
work=$(mktemp -d /tmp/ombrixal-install-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; sleep 1; kill -9 "$pid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install_test: $*" >&2; exit 1; }

# Every file the installation holds, below the prefix /usr.
expected_files() {
  sort <<'LIST'
./usr/bin/mdf
./usr/bin/ombrixal
./usr/bin/ombrixal-capture
./usr/libexec/ombrixal/ombrixal
./usr/libexec/ombrixal/ombrixal-capture
./usr/share/applications/org.ombrixal.Ombrixal.desktop
./usr/share/doc/ombrixal/changelog.gz
./usr/share/doc/ombrixal/copyright
./usr/share/icons/hicolor/128x128/apps/ombrixal.png
./usr/share/icons/hicolor/16x16/apps/ombrixal.png
./usr/share/icons/hicolor/24x24/apps/ombrixal.png
./usr/share/icons/hicolor/256x256/apps/ombrixal.png
./usr/share/icons/hicolor/32x32/apps/ombrixal.png
./usr/share/icons/hicolor/48x48/apps/ombrixal.png
./usr/share/icons/hicolor/64x64/apps/ombrixal.png
./usr/share/man/man1/mdf.1.gz
./usr/share/man/man1/ombrixal-capture.1.gz
./usr/share/man/man6/ombrixal.6.gz
./usr/share/metainfo/org.ombrixal.Ombrixal.metainfo.xml
./usr/share/ombrixal/TARVO.XM
./usr/share/ombrixal/globject.mdf
./usr/share/ombrixal/gltexture.mdf
LIST
}

check_list() {  # $1: what, stdin: the actual list
  sort >"$work/actual"
  expected_files >"$work/expected"
  diff -u "$work/expected" "$work/actual" >&2 || fail "$1: the file list differs (- expected, + found)"
}

if [ "$MODE" = package ]; then
  cpack --config "$BUILD/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
  deb=$(ls "$work"/pkg/ombrixal_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || fail "no ombrixal_*.deb made"
  echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | check_list "$(basename "$deb")"
  depends=$(dpkg-deb -f "$deb" Depends)
  for lib in libsdl2 libgtk-3-0 libopenmpt0 libgl1 libglu1-mesa libc6; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
  done
  [ "$(dpkg-deb -f "$deb" Suggests)" = ffmpeg ] || fail "Suggests is not ffmpeg: $(dpkg-deb -f "$deb" Suggests)"
  # The binaries are stripped; the launchers are scripts.
  mkdir "$work/x" && dpkg-deb -x "$deb" "$work/x"
  file "$work/x/usr/libexec/ombrixal/ombrixal" | grep -q ', stripped' || fail "the demo is not stripped"
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
  cat "$work/lintian.log"
  grep -q '^E:' "$work/lintian.log" && fail "lintian reports errors"
  echo "install_test: package passed"
  exit 0
fi

[ "$MODE" = tree ] || fail "unknown mode $MODE"
stage="$work/stage"
DESTDIR="$stage" cmake --install "$BUILD" --prefix /usr >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
(cd "$stage" && find . -type f -o -type l) | check_list "DESTDIR tree"

desktop-file-validate "$stage"/usr/share/applications/*.desktop || fail "desktop-file-validate"
appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.xml || fail "appstreamcli validate"
# Each icon has its folder's size; the 32x32 one is the dialog's icon.
for icon in "$stage"/usr/share/icons/hicolor/*/apps/ombrixal.png; do
  size=$(basename "$(dirname "$(dirname "$icon")")")
  file "$icon" | grep -q "PNG image data, ${size/x/ x }," || fail "$icon: $(file -b "$icon")"
done
differing=$(compare -metric AE "$stage/usr/share/icons/hicolor/32x32/apps/ombrixal.png" "$BUILD/content/dialog_icon.bmp" null: 2>&1)
[ "$differing" = 0 ] || fail "the 32x32 icon differs from the dialog's icon in $differing pixels"
for page in "$stage"/usr/share/man/man*/*.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

mkdir "$work/elsewhere" && cd "$work/elsewhere" || exit 1
bin="$stage/usr/bin"
"$bin/mdf" verify "$stage/usr/share/ombrixal/gltexture.mdf" >/dev/null || fail "installed mdf verify failed"
"$bin/ombrixal-capture" --to 3 --size 64x48 --frames shots >"$work/capture.log" 2>&1 || { cat "$work/capture.log" >&2; fail "installed capture failed"; }
[ "$(ls shots)" = "$(printf 'frame-000001.png\nframe-000002.png\nframe-000003.png')" ] || fail "capture frames: $(ls shots)"

# The demo, from this folder, in a window: the setup dialog, Launch, an
# 800x600 window on the unchanged screen, in the content folder; Escape ends
# it with exit code 0, and nothing was said on stderr.
source "$here/demo_driver.sh"
before=$(screen)
"$bin/ombrixal" --window 2>"$work/demo.err" &
pid=$!
dialog=$(timeout 60 xdotool search --sync --name '^ANTHOR - Corvalle 2000$' | head -1) || fail "no setup dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || xdotool windowfocus --sync "$dialog"
xdotool key --clearmodifiers Return
line=$(demo_window) || fail "no demo window"
[ "$(readlink "/proc/$pid/cwd")" = "$stage/usr/share/ombrixal" ] || fail "the demo runs in $(readlink "/proc/$pid/cwd")"
[ "$(window_size "$line")" = 800x600 ] || fail "demo window is $(window_size "$line"), not 800x600"
sleep 1
[ "$(screen)" = "$before" ] || fail "the screen changed mode: $before -> $(screen)"
xdotool windowfocus --sync "$(awk '{print $1}' <<<"$line")" 2>/dev/null || true
xdotool key --clearmodifiers Escape
ends_cleanly Escape
[ -s "$work/demo.err" ] && fail "the demo wrote on stderr: $(cat "$work/demo.err")"
echo "install_test: tree passed"
