#!/bin/sh
# Prepares the Wine prefix for the Windows tests: created if missing, and its
# windows left unmanaged. Under Xvfb no window manager runs, and Wine would
# otherwise wait two seconds on each hidden window for one to answer.
set -eu
export WINEDEBUG=-all
wineboot -i >/dev/null 2>&1 || true
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wineserver -w
