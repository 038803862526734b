#!/bin/bash
# at-wine-dpi.sh DPI WINE PROGRAM [ARGS...]
# Runs PROGRAM under WINE with the desktop at DPI dots per inch, the value behind Windows'
# display scale (96 is 100 %, 120 is 125 %, 144 is 150 %, 192 is 200 %), as Wine 8 reads it
# when a program starts: LogPixels of the current user's desktop, in the prefix WINEPREFIX.
# The prefix is set back to 96 afterwards, for the programs that run in it next. Exits with
# PROGRAM's status. Rows that share a prefix must not run at the same time.
set -uo pipefail
dpi=$1 wine=$2; shift 2
set_dpi() {
    timeout -k 10 120 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
        /d "$1" /f > /dev/null 2>&1 || { echo "cannot set LogPixels to $1 in $WINEPREFIX"; exit 1; }
}
set_dpi "$dpi"
"$wine" "$@"
status=$?
set_dpi 96
exit $status
