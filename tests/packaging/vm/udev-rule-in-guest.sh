#!/bin/bash
# udev-rule-in-guest.sh BOARD RULE POSTINST POSTRM  (inside the VM, as root, via run-in-vm.sh)
# The board's udev rule as the Debian package installs and removes it, on Debian's udevd and a
# real kernel: the virtual board on a USB gadget (a USB device and its hidraw node) and a
# uhid board that claims the Bluetooth bus. The package's postinst gives the gadget board's
# nodes to group plugdev, mode 0660, and leaves the Bluetooth one alone; its postrm, once the
# rule is gone, gives them back as a fresh plug would have them. Both scripts end with status 0
# where udevadm is missing.
set -u
board=$1; rule=$2; postinst=$3; postrm=$4
scratch=$(mktemp -d)
failures=0
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
check() {  # check WHAT COMMAND...
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
must() {  # must WHAT COMMAND...: a step the rest depends on
    local what=$1; shift
    "$@" && { echo "PASS $what"; return; }
    echo "FAIL $what"
    for log in "$scratch"/*.log /run/udevd.log; do
        [ -f "$log" ] && { echo "  --- $log"; tail -n 20 "$log" | sed 's/^/  /'; }
    done
    exit 1
}
plugged() {  # plugged LOG: the board said so within 120 s
    local _
    for _ in $(seq 240); do grep -q ": plugged" "$1" && return 0; sleep 0.5; done
    return 1
}
# access NAME: "user:group mode" of the node of the hidraw device whose HID parent is NAME
# (bus:vendor:product), or of the board's USB device for NAME usb.
access() {
    local node=""
    if [ "$1" = usb ]; then
        local device
        device=$(udevadm trigger --dry-run --verbose --subsystem-match=usb \
            --attr-match=idVendor=04cc --attr-match=idProduct=1235 | head -n 1)
        node=/dev/$(udevadm info --query=name --path="$device")
    else
        local hidraw
        for hidraw in /sys/class/hidraw/*; do
            case $(basename "$(readlink -f "$hidraw/device")") in
            "$1".*) node=/dev/${hidraw##*/} ;;
            esac
        done
    fi
    [ -n "$node" ] && stat -c '%U:%G %a' "$node"
}
appears() {  # appears NAME: a hidraw node of the HID parent NAME exists within 120 s
    local _
    for _ in $(seq 240); do [ -n "$(access "$1")" ] && return 0; sleep 0.5; done
    return 1
}
is() {  # is WHAT EXPECTED: the access of WHAT, printed when it differs
    local got
    got=$(access "$1")
    [ "$got" = "$2" ] || { echo "  $1: $got"; return 1; }
}

for module in uhid dummy_hcd libcomposite usb_f_hid; do modprobe "$module"; done
# (PID 1 is the initramfs's shell and the root a read-only chroot.) Names resolved as on a
# running system, so GROUP="plugdev" applies.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon --resolve-names=early 2>/run/udevd.log
must "udevd runs" udevadm control --ping
mkfifo "$scratch/gadget.in" "$scratch/bluetooth.in"
"$board" --transport gadget --lines <"$scratch/gadget.in" >"$scratch/gadget.log" 2>&1 &
pids+=($!)
exec 7>"$scratch/gadget.in"
"$board" --bus bluetooth --serial BT-1 --lines <"$scratch/bluetooth.in" \
    >"$scratch/bluetooth.log" 2>&1 &
pids+=($!)
exec 8>"$scratch/bluetooth.in"
must "the gadget board is plugged" plugged "$scratch/gadget.log"
must "the Bluetooth board is plugged" plugged "$scratch/bluetooth.log"
# The gadget is plugged once bound to its controller; the host side enumerates it after.
must "the gadget board's hidraw node appears" appears 0003:04CC:1235
udevadm settle --timeout=120
must "without the rule the gadget board's hidraw node is root's alone" \
    is 0003:04CC:1235 "root:root 600"
usb_default=$(access usb)
echo "  the USB device's node without the rule: $usb_default"

# The package installs the rule under /usr/lib; /run/udev/rules.d is read the same way.
mkdir -p /run/udev/rules.d
cp "$rule" /run/udev/rules.d/
check "postinst configure ends with status 0" sh "$postinst" configure
udevadm settle --timeout=120
check "postinst: the gadget board's hidraw node is plugdev's, 0660" \
    is 0003:04CC:1235 "root:plugdev 660"
check "postinst: the board's USB device node is plugdev's, 0660" is usb "root:plugdev 660"
check "postinst: the Bluetooth board's hidraw node stays root's alone" \
    is 0005:04CC:1235 "root:root 600"

rm /run/udev/rules.d/"$(basename "$rule")"
check "postrm remove ends with status 0" sh "$postrm" remove
udevadm settle --timeout=120
check "postrm: the gadget board's hidraw node is root's alone again" \
    is 0003:04CC:1235 "root:root 600"
check "postrm: the board's USB device node is back as without the rule" is usb "$usb_default"
check "postrm purge ends with status 0" sh "$postrm" purge

check "postinst and postrm end with status 0 without udevadm" \
    env PATH=/nonexistent /bin/sh -c "/bin/sh '$postinst' configure && /bin/sh '$postrm' remove"

echo quit >&7
echo quit >&8
echo "$failures failed checks"
[ "$failures" -eq 0 ]
