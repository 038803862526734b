#!/bin/bash
# install-wine-fonts.sh PREFIX
# Puts Wine's own fonts (Tahoma, MS Sans Serif and the rest of fonts-wine) into the Fonts folder
# of a Wine prefix, where Windows has its system fonts. Debian's Wine 8 looks for them in a
# folder that does not exist, so without this a program under Wine finds neither face.
set -eu
prefix=$1
fonts=/usr/share/wine/fonts
[ -d "$fonts" ] || { echo "no $fonts (install fonts-wine)"; exit 1; }
mkdir -p "$prefix/drive_c/windows/Fonts"
cp "$fonts"/* "$prefix/drive_c/windows/Fonts/"
