#!/bin/sh
# Prepares the Wine prefix for the Windows tests: created if missing, and its
# windows left unmanaged. Under Xvfb no window manager runs, and Wine would
# otherwise wait two seconds on each hidden window for one to answer.
set -eu
export WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
# The caption buttons' glyphs (Marlett), for screenshots that look right.
fonts="${WINEPREFIX:-$HOME/.wine}/drive_c/windows/Fonts"
if [ -f /usr/share/wine/fonts/marlett.ttf ] && [ -d "$fonts" ] && [ ! -f "$fonts/marlett.ttf" ]; then
  cp /usr/share/wine/fonts/marlett.ttf "$fonts/"
fi
wineserver -w
