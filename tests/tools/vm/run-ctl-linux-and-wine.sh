#!/bin/bash
# run-ctl-linux-and-wine.sh CTL CTL_EXE BOARD RESULTS  (on the host)
# One VM boot in which dorlit-ctl meets the virtual board on a USB gadget through two real
# HID stacks: the Linux program on hidraw, then dorlit-ctl.exe under Wine's HID stack. Exits
# 77 with the reason where qemu, Wine or a program is missing.
#   ZEPHAN_VM_WINE_PREFIX  the Wine prefix made here for the guest (default: beside RESULTS)
# The guest sees the programs' folders and the prefix read-only at their own paths. Limits are
# hang guards sized for a busy two-core machine: about 60 s of work when idle, but Wine's first
# start in an emulated guest whose host runs several jobs per core can last minutes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
ctl=$1; ctl_exe=$2; board=$3; results=$4
runner=$here/../../vm/runner/run-in-vm.sh
wine=/usr/lib/wine/wine64

skip() { echo "dorlit-ctl VM case skipped: $*"; exit 77; }
command -v qemu-system-x86_64 > /dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"
[ -x "$wine" ] || skip "wine64 not found (install wine64)"
[ -x "$ctl" ] || skip "$ctl not built"
[ -f "$ctl_exe" ] || skip "$ctl_exe not built (scripts/test-windows.sh builds it)"
[ -x "$board" ] || skip "$board not built"
mkdir -p "$results" && results=$(cd "$results" && pwd) || exit 2
prefix=${ZEPHAN_VM_WINE_PREFIX:-$(dirname "$results")/vm-wine-prefix}

start=$(date +%s)
# shellcheck source=tests/vm/runner/wine-guest-setup.sh
. "$here/../../vm/runner/wine-guest-setup.sh"
wine_guest_setup "$prefix" "$results" 2700 "$here" "$(dirname "$ctl")" "$(dirname "$ctl_exe")" \
    "$(dirname "$board")"
case $? in 0) ;; 77) skip "no Wine prefix" ;; *) exit 2 ;; esac
# Wine's session beside the sanitizer builds' programs needs more than the runner's default.
export ZEPHAN_VM_MEMORY=${ZEPHAN_VM_MEMORY:-2048}
"$runner" "$here/ctl-linux-and-wine-in-guest.sh" "$ctl" "$ctl_exe" "$board" "$prefix" "$results"
rc=$?
echo "dorlit-ctl VM case: $(( $(date +%s) - start )) s wall time, status $rc"
exit $rc
