#!/bin/bash
# on-x-screen.sh DPI COMMAND [ARGS...]
# Runs COMMAND on a virtual X screen (Xvfb) of DPI dots per inch that also says so the way X
# desktops tell their programs: the Xft.dpi resource, which Qt takes as the screen's logical DPI
# (the screen's physical size alone does not scale a Qt 6 window). -noreset keeps the resource
# when xprop, the server's first client, leaves. Exits with COMMAND's status.
set -euo pipefail
dpi=$1; shift
exec xvfb-run -a -s "-screen 0 1280x1024x24 -dpi $dpi -nolisten tcp -noreset" \
    bash -c 'xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$0
" && exec "$@"' "$dpi" "$@"
