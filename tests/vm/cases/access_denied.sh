#!/bin/bash
# access_denied.sh ZEPHAN_HID BOARD RESULTS  (runs inside the VM, as root, with udevd)
# The real program run by an unprivileged user (nobody) while the board's hidraw node is
# root-only, as on a machine without the udev rule: the window still finds the board, and a
# warning box captioned "Zephan Demonstration" says which node and which rule grants access;
# standard error keeps its hint line. Screenshots of the window and the box go to RESULTS.
set -u
app=$1; board=$2; results=$3
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$app" ] || { echo "access case skipped: $app not built (ZEPHAN_BUILD_GUI off?)"; exit 77; }
display=:43
# shellcheck source=tests/vm/cases/window_case_lib.sh
. "$here/window_case_lib.sh"

# board_node: the board's hidraw node, once the kernel has made it.
board_node() {
    local uevent end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ]; do
        for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
            if grep -qi '^HID_ID=0003:000004CC:00001235$' "$uevent" 2>/dev/null; then
                echo "/dev/$(basename "$(dirname "$(dirname "$uevent")")")"
                return 0
            fi
        done
        sleep 0.2
    done
    return 1
}

start_xvfb
start_board "$board"
check "virtual board plugged" board_said ": plugged"
node=$(board_node)
check "board's hidraw node found" test -n "$node"
udevadm settle --timeout=30
chown root:root "$node" && chmod 0600 "$node"
check "the node is root-only" test "$(stat -c %a "$node")" = 600

home=$scratch/nobody-home
mkdir -p "$home" && chown nobody "$home"
check "nobody may not open the node" \
    setpriv --reuid=65534 --regid=65534 --clear-groups test ! -r "$node" -a ! -w "$node"

setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i HOME="$home" DISPLAY="$display" QT_QPA_PLATFORM=xcb "$app" > "$scratch/app.log" 2>&1 &
app_pid=$!
show_window
box=$(find_window "Zephan Demonstration")
check "warning box shown" test -n "$box"
if [ -n "$box" ]; then
    sleep 1  # let the box paint itself before the shot
    shot access-1-warning-box "$box"
fi
shot access-2-window
check "stderr names the node and the rule" \
    grep -q "no permission to open the Dorlit board at $node; install the udev rule 70-dorlit-board.rules" "$scratch/app.log"

# OK dismisses it; a device change for the same plug brings no second box.
[ -n "$box" ] && DISPLAY=$display xdotool windowfocus --sync "$box" key Return
gone() { ! DISPLAY=$display xdotool search --onlyvisible --name "^Zephan Demonstration$" > /dev/null; }
check "OK dismisses the box" wait_until gone
echo unplug >&7
check "unplugging turns the status red" wait_screen status_red
check "no box for the unplug" gone

echo "--- board output"; cat "$scratch/board.log"
echo "--- program output"; cat "$scratch/app.log"
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
