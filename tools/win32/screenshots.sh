#!/bin/sh
# Screenshots of the real window under Wine for docs/screenshots: compact,
# with the detail pane, with the filter dialog, and a file of a million
# markers scrolled to its middle. Runs mkrshot (a host that loads
# markers.dll) on its own Xvfb display and cuts the window out of the screen.
#
#   tools/win32/screenshots.sh [CROSS-BUILD-DIR]
#
# Default: build-w32, with markers.dll, mkrshot.exe and mkrgen.exe built.
# Needs Xvfb, Wine and ImageMagick (import).
set -eu
cd "$(dirname "$0")/../.."
build=${1:-build-w32}
out=docs/screenshots
mkdir -p "$out"

display=:$((90 + $$ % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY="$display" WINEDEBUG=-all
sleep 1
tests/win32/setup-wine.sh
wineserver -p30 # one server for every program below, ending by itself
trap 'kill $xvfb 2>/dev/null' EXIT

million=$build/million.mkr
[ -f "$million" ] || wine "$build/mkrgen.exe" --markers 1000000 "$million"

shoot() { # scene file
  log=$(mktemp)
  wine "$build/mkrshot.exe" "$1" "$2" 8 >"$log" &
  pid=$!
  tries=0
  until grep -q '^RECT' "$log"; do
    tries=$((tries + 1))
    if [ $tries -ge 600 ] || ! kill -0 $pid 2>/dev/null; then
      echo "mkrshot $1: no window" >&2
      exit 1
    fi
    sleep 0.2
  done
  sleep 1 # let it paint
  scene=$1
  set -- $(grep '^RECT' "$log" | tr -d '\r')
  import -window root -crop "${4}x${5}+${2}+${3}" +repage "$out/win32-$scene.png"
  wait $pid
  rm -f "$log"
}
for scene in compact details filter; do
  shoot "$scene" examples/adder_check.mkr
done
shoot million "$million"
ls -l "$out"
