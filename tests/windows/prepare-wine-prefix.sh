#!/bin/bash
# prepare-wine-prefix.sh PREFIX
# Readies a new Wine prefix for the tests' programs on a virtual X display:
# - Wine's own fonts (Tahoma, MS Sans Serif and the rest of fonts-wine) in the prefix's Fonts
#   folder, where Windows has its system fonts. Debian's Wine 8 looks for them in a folder that
#   does not exist, so without this a program under Wine finds neither face.
# - No window manager: Xvfb has none, and Wine would otherwise wait two seconds for one at each
#   window it hides.
set -eu
prefix=$1
fonts=/usr/share/wine/fonts
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64)"
[ -d "$fonts" ] || { echo "no $fonts (install fonts-wine)"; exit 1; }
mkdir -p "$prefix/drive_c/windows/Fonts"
cp "$fonts"/* "$prefix/drive_c/windows/Fonts/"
export WINEPREFIX=$prefix WINEDEBUG=-all
timeout -k 10 120 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
    > /dev/null 2>&1 ||
    { echo "cannot set the X11 driver's Managed value (or wine reg still ran after 120 s)"; exit 1; }
# The registry reaches the prefix's files when Wine's session ends.
timeout -k 10 120 "$(dirname "$wine")/wineserver" -w ||
    { echo "Wine's session was still running 120 s after wine reg"; exit 1; }
