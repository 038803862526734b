#!/bin/bash
# run-program-proof.sh INSTALLER BOARD RESULTS  (on the host)
# One VM boot in which the Windows installer of Zephan_HID (from the windows-cross build) runs
# silently under Wine, then the installed program meets the virtual board on a USB gadget
# through Wine's HID stack, on Xvfb (tests/windows/vm/program-in-guest.sh). Exits 77 with the
# reason where qemu, Wine or a program is missing.
#   ZEPHAN_VM_WINE_PREFIX  the Wine prefix made here for the guest (default: beside RESULTS)
set -u
here=$(cd "$(dirname "$0")" && pwd)
installer=$1; board=$2; results=$3
runner=$here/../../vm/runner/run-in-vm.sh

skip() { echo "Windows program VM case skipped: $*"; exit 77; }
command -v qemu-system-x86_64 > /dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"
[ -f "$installer" ] || skip "$installer not built (scripts/test-windows.sh builds it)"
[ -x "$board" ] || skip "$board not built"
mkdir -p "$results" && results=$(cd "$results" && pwd) || exit 2
prefix=${ZEPHAN_VM_WINE_PREFIX:-$(dirname "$results")/vm-wine-prefix}

# The guest sees the host's folders, but not its /tmp: the installer travels in RESULTS.
cp "$installer" "$results/setup.exe" || exit 2

start=$(date +%s)
"$here/../../vm/runner/make-wine-prefix.sh" "$prefix"
case $? in 0) ;; 77) skip "no Wine prefix" ;; *) exit 2 ;; esac

# Without clearcpuid=smap every Wine process in a TCG guest dies of a page fault. The Windows
# program's start alone takes up to a minute in the guest.
export ZEPHAN_VM_APPEND=clearcpuid=smap ZEPHAN_VM_RESULTS=$results
export ZEPHAN_VM_TIMEOUT=${ZEPHAN_VM_TIMEOUT:-900}
"$runner" "$here/program-in-guest.sh" "$results/setup.exe" "$board" "$prefix" "$results"
rc=$?
rm -f "$results/setup.exe"
echo "Windows program VM case: $(( $(date +%s) - start )) s wall time, status $rc"
exit $rc
