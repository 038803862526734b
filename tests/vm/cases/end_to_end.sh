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
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng python3; do
    command -v "$tool" > /dev/null ||
        { echo "end-to-end case skipped: $tool not found (install xvfb xdotool x11-apps netpbm)"; exit 77; }
done
[ -x "$app" ] || { echo "end-to-end case skipped: $app not built (ZEPHAN_BUILD_GUI off?)"; exit 77; }
scratch=$(mktemp -d)
display=:42
green=0,128,0; red=255,0,0
failures=0
pids=()

cleanup() {
    [ -e /proc/self/fd/7 ] && { echo quit >&7; exec 7>&-; }
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

check() {  # check WHAT CONDITION...: reports and counts a failed step
    local what=$1; shift
    if "$@"; then echo "PASS $what ($SECONDS s)"; else echo "FAIL $what ($SECONDS s)"; failures=$((failures + 1)); fi
}

shot() {  # shot NAME: the program's window as RESULTS/NAME.png
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2>/dev/null | pnmtopng > "$results/$1.png"
}

colours() {  # prints the count of green and red pixels in the window now
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2>/dev/null > "$scratch/screen.ppm"
    python3 "$here/screen_colour_count.py" "$scratch/screen.ppm" "$green" "$red"
}

step_limit=120
app_pid=
app_status=

# still_going WHAT: true while the wait may go on; says why it stops when the program has ended.
still_going() {
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
        [ -n "$app_status" ] || { wait "$app_pid"; app_status=$?; }
        echo "  Zephan_HID ended (status $app_status) while waiting for $1"
        return 1
    fi
}

# wait_screen TEST: polls the window until TEST "$green_count" "$red_count" holds.
wait_screen() {
    local test=$1 counts end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ] && still_going "the screen ($test)"; do
        counts=$(colours)
        # shellcheck disable=SC2086
        $test $counts && return 0
        sleep 0.5
    done
    echo "  screen had green/red pixels: $counts; still waiting after $step_limit s for $test"
    return 1
}
status_green() { [ "$1" -gt 2000 ] && [ "$2" -lt 100 ]; }
int1_red_status_green() { [ "$1" -gt 2000 ] && [ "$2" -gt 1000 ]; }
status_red() { [ "$1" -lt 100 ] && [ "$2" -gt 4000 ]; }

board_said() {  # board_said TEXT: waits until the board's output has a line with TEXT
    local end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ] && still_going "the board to say \"$1\""; do
        grep -q -- "$1" "$scratch/board.log" && return 0
        sleep 0.2
    done
    echo "  still waiting after $step_limit s for the board to say \"$1\"; board output:"
    sed 's/^/    /' "$scratch/board.log"
    return 1
}

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
pids+=($!)
end=$((SECONDS + step_limit))
until [ -S "/tmp/.X11-unix/X${display#:}" ]; do
    [ $SECONDS -lt $end ] || { echo "Xvfb still not listening after $step_limit s:"; cat "$scratch/xvfb.log"; exit 1; }
    sleep 0.1
done

mkfifo "$scratch/board.ctl"
"$board" --transport gadget --lines < "$scratch/board.ctl" > "$scratch/board.log" 2>&1 &
pids+=($!)
exec 7> "$scratch/board.ctl"
check "virtual board plugged" board_said ": plugged"

DISPLAY=$display QT_QPA_PLATFORM=xcb "$app" > "$scratch/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(DISPLAY=$display timeout 300 xdotool search --sync --name "^Tolvane Zephan HID Example$" | head -n 1)
check "window shown" test -n "$window"
if [ -z "$window" ]; then
    still_going "the window" && echo "  Zephan_HID still running, no window after 300 s"
    echo "--- program output"; cat "$scratch/app.log"
    exit 1
fi

check "status green (board detected)" wait_screen status_green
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
