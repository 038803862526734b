#!/bin/sh
# screen_colour_count.sh PPM R,G,B [R,G,B ...]: prints, for each colour, how many pixels of the
# binary PPM (maxval 255) have exactly that colour, separated by spaces. Native tools only: in
# the emulated guest a Python start alone takes about five seconds, and the window cases count
# colours again and again while they wait for the screen.
set -eu
ppm=$1
shift
ppmhist -noheader "$ppm" | awk -v wanted="$*" '
    { count[$1 "," $2 "," $3] = $5 }
    END {
        n = split(wanted, colours, " ")
        for (i = 1; i <= n; ++i) printf "%s%d", (i > 1 ? " " : ""), count[colours[i]]
        printf "\n"
    }'
