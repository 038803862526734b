#!/bin/bash
# end_to_end.sh ZEPHAN_HID BOARD RESULTS  (runs inside the VM, as root, with udevd)
# The real program under Xvfb with the virtual board on a USB gadget: the status turns green,
# ticking P1.18 makes the board see LED byte 0x04, an INT1 press turns the indicator red, and
# unplugging turns the status red. A screenshot of each step goes to RESULTS.
# Waits are hang guards sized for an emulated guest on a busy two-core machine (120 s for each
# step, 300 s for the window); a failed wait says what was still running.
set -u
app=$1; board=$2; results=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$app" ] || { echo "end-to-end case skipped: $app not built (ZEPHAN_BUILD_GUI off?)"; exit 77; }
display=:42
# shellcheck source=tests/vm/cases/window_case_lib.sh
. "$here/window_case_lib.sh"

start_xvfb
start_board "$board"
check "virtual board plugged" board_said ": plugged"

DISPLAY=$display QT_QPA_PLATFORM=xcb "$app" > "$scratch/app.log" 2>&1 &
app_pid=$!
show_window
check "board received the all-off report" board_said "LEDs 0x00:"
shot e2e-1-board-detected

# P1.18 is the third LED box, 16 pixels apart from P1.16 at (8, 12) of the window.
DISPLAY=$display xdotool mousemove --window "$window" 16 52 click 1
check "ticking P1.18 sends LED byte 0x04" board_said "LEDs 0x04: P1.16 off, P1.17 off, P1.18 on"
shot e2e-2-p1-18-ticked

echo press >&7
check "INT1 press turns the indicator red" wait_screen int1_red_status_green
shot e2e-3-int1-pressed

echo unplug >&7
check "unplugging turns the status red" wait_screen status_red
shot e2e-4-board-unplugged

echo "--- board output"; cat "$scratch/board.log"
echo "--- program output"; cat "$scratch/app.log"
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
