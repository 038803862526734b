#!/usr/bin/env bash
# check-layout.sh SOURCE_DIR: the rules of the tree's shape that no compiler checks. Prints each
# broken rule with what breaks it and exits 1; prints nothing and exits 0 when all hold.
set -euo pipefail
cd "$1"
broken=0
fail() { echo "layout: $*"; broken=1; }

# The device layer's top holds only the seam every backend implements; the rest is in folders.
for file in platform/hid/*; do
    case "$file" in
        platform/hid/hid_backend.h | platform/hid/hid_types.h | platform/hid/CMakeLists.txt) ;;
        *) [ -d "$file" ] || fail "$file sits at the top of platform/hid/" ;;
    esac
done

# Arrows point down: the board's own target knows no simulated system, the recording format
# no system backend, the device layer no board and no Qt.
if grep -n 'sim/\|zephan_hid_sim' board/dorlit_board.h board/dorlit_board.cpp \
    board/access_advice_*.cpp; then
    fail "board/ names the simulated backend outside simulated_board.*"
fi
if sed -n '/add_library(zephan_board STATIC/,/zephan_warnings(zephan_board)/p' \
    board/CMakeLists.txt | grep -n 'zephan_hid_sim'; then
    fail "zephan_board links the simulated backend"
fi
if grep -rn '#include "platform/hid/\(linux\|windows\)/' tools/recording; then
    fail "tools/recording/ includes a system backend"
fi
if grep -rln '#include "board/\|#include <Q' platform/hid; then
    fail "platform/hid/ includes the board or Qt"
fi

# The reading thread delivers through the call it is handed, not as a friend of the devices.
if grep -rn 'friend class ReadingThread' platform/hid; then
    fail "a device class makes the reading thread its friend"
fi

# Every path that the architecture page names exists.
while read -r path; do
    [ -e "$path" ] || fail "docs/ARCHITECTURE.md names $path, which does not exist"
done < <(grep -o '`[a-z_./-]*/[a-z_./<>-]*`' docs/ARCHITECTURE.md | tr -d '`' |
    grep -v '[<>]' | grep -E '^(app|board|platform|tools|tests|bench|packaging|scripts|docs|cmake)/' |
    sort -u)

exit $broken
