#!/bin/bash
# descriptor_on_kernel.sh CTL BOARD FIXTURE_TEST RESULTS  (inside the VM, as root)
# 1. The virtual board on a USB gadget: its report descriptor as `dorlit-ctl descriptor` reads
#    it from the kernel, item by item (type, tag, data), against what lsusb decodes from the
#    descriptor it asks the device for. lsusb can ask only for an interface no driver holds,
#    so usbhid lets go of it for that moment.
# 2. FIXTURE_TEST: each descriptor fixture as a uhid device, its input reports through hidraw.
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

echo "descriptor on the kernel: $failures failure(s)"
[ "$failures" = 0 ]
