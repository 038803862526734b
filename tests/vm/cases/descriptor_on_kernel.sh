#!/bin/bash
# descriptor_on_kernel.sh CTL BOARD FIXTURE_TEST RESULTS  (inside the VM, as root)
# 1. The virtual board on a USB gadget: its report descriptor as `dorlit-ctl descriptor` reads
#    it from the kernel, item by item (type, tag, data), against what lsusb decodes from the
#    descriptor it asks the device for. lsusb can ask only for an interface no driver holds,
#    so usbhid lets go of it for that moment.
# 2. FIXTURE_TEST: each descriptor fixture as a uhid device, its input reports through hidraw.
# 3. The board with a numbered descriptor file (--descriptor) on uhid and on USB/IP: feature
#    and input reports by GET_REPORT and SET_REPORT through hidraw's ioctls.
# Waits are hang guards sized for an emulated guest on a busy two-core machine.
set -u
ctl=$1; board=$2; fixture_test=$3; results=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
failures=0
pids=()
usbhid=/sys/bus/usb/drivers/usbhid
interface=

cleanup() {
    [ -n "$interface" ] && [ ! -e "$usbhid/$interface" ] && echo "$interface" > "$usbhid/bind"
    [ -e /proc/self/fd/7 ] && { echo quit >&7; exec 7>&-; }
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
}
trap cleanup EXIT
# shellcheck source=tests/vm/cases/recording_case_lib.sh
. "$here/recording_case_lib.sh"

command -v lsusb > /dev/null || { echo "descriptor case skipped: lsusb not found (install usbutils)"; exit 77; }

# The board's interface on the gadget's USB device (the only device with its IDs).
board_interface() {
    local device
    for device in /sys/bus/usb/devices/*; do
        [ "$(cat "$device/idVendor" 2> /dev/null)" = 04cc ] || continue
        [ "$(cat "$device/idProduct" 2> /dev/null)" = 1235 ] || continue
        basename "$(ls -d "$device/$(basename "$device"):"* | head -n 1)"
        return 0
    done
    return 1
}

mkfifo "$scratch/board.in"
"$board" --transport gadget --lines < "$scratch/board.in" > "$results/descriptor-board.log" 2>&1 &
pids+=($!)
exec 7> "$scratch/board.in"
seen "$results/descriptor-board.log" ": plugged" 120 ||
    { echo "FAIL the virtual board was still starting after 120 s"; cat "$results/descriptor-board.log"; exit 1; }
udevadm settle --timeout=120 2> /dev/null

"$ctl" --wait 120 descriptor > "$results/descriptor-board.txt" 2> "$scratch/ctl.err"
check "dorlit-ctl descriptor of the board ended with status 0" [ $? = 0 ]
"$ctl" --wait 120 descriptor --json > "$results/descriptor-board.json" 2>> "$scratch/ctl.err"
check "dorlit-ctl descriptor --json of the board ended with status 0" [ $? = 0 ]
check "the board's layout: one input and one output report of 8 bits, no problems" \
    python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
sys.exit(0 if [(r["kind"], r["id"], r["bits"]) for r in d["reports"]] ==
         [("input", 0, 8), ("output", 0, 8)] and d["problems"] == [] else 1)' \
    "$results/descriptor-board.json"

interface=$(board_interface)
check "the board's USB interface is found" [ -n "$interface" ]
if [ -n "$interface" ]; then
    echo "$interface" > "$usbhid/unbind"
    lsusb -v -d 04cc:1235 > "$results/descriptor-lsusb.txt" 2> "$scratch/lsusb.err"
    echo "$interface" > "$usbhid/bind" && interface=
    check "lsusb decoded the board's report descriptor" \
        grep -q 'Report Descriptor: (length is' "$results/descriptor-lsusb.txt"
    check "the items match lsusb's, type, tag and data" python3 "$here/descriptor_items_match.py" \
        "$results/descriptor-board.txt" "$results/descriptor-lsusb.txt"
fi
echo quit >&7
exec 7>&-
[ -s "$scratch/ctl.err" ] && { echo "--- dorlit-ctl's standard error"; cat "$scratch/ctl.err"; }

"$fixture_test" --gtest_output="xml:$results/descriptor_reports.xml"
check "each fixture's input reports reach hidraw at our lengths" [ $? = 0 ]

board_hidraw() {  # the hidraw node of the board's IDs, once there is one
    local uevent
    for uevent in /sys/class/hidraw/hidraw*/device/uevent; do
        grep -q '^HID_ID=....:000004CC:00001235$' "$uevent" 2> /dev/null || continue
        echo "/dev/$(basename "$(dirname "$(dirname "$uevent")")")"
        return 0
    done
    return 1
}
wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds
    local end=$((SECONDS + $1)); shift
    until "$@" > /dev/null; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.1
    done
}
no_board_hidraw() { ! board_hidraw; }

numbered="$here/../../tools/descriptors/numbered-reports.hex"
for transport in uhid usbip; do
    log="$results/report-requests-$transport.log"
    wait_for 120 no_board_hidraw
    mkfifo "$scratch/requests-$transport.in"
    "$board" --transport "$transport" --lines --descriptor "$numbered" \
        < "$scratch/requests-$transport.in" > "$log" 2>&1 &
    pids+=($!)
    exec 7> "$scratch/requests-$transport.in"
    if seen "$log" ": plugged" 120 && wait_for 120 board_hidraw; then
        node=$(board_hidraw)
        # Sent once the device runs: uhid refuses input before.
        echo "input 01 a1 a2 a3 a4" >&7
        seen "$log" "input report of 5 bytes sent" 60
        python3 "$here/report_requests.py" "$node"
        check "$transport: feature and input reports by request through hidraw" [ $? = 0 ]
        check "$transport: the board said the feature report set" \
            seen "$log" "^feature report 03: 11 22 33$" 60
        check "$transport: the board said the undefined feature report refused" \
            seen "$log" "^get feature report 07 refused" 60
        check "$transport: the board printed output report 2" seen "$log" "^report 2: " 60
    else
        check "$transport: the board of the numbered descriptor has a hidraw node" false
    fi
    echo quit >&7
    exec 7>&-
    wait "${pids[-1]}"
    echo "--- the $transport board's output"; cat "$log"
done

echo "descriptor on the kernel: $failures failure(s)"
[ "$failures" = 0 ]
