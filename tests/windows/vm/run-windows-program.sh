#!/bin/bash
# run-windows-program.sh INSTALLER BOARD RESULTS PROBE  (on the host)
# One VM boot in which the Windows installer of Zephan_HID (from the windows-cross build) runs
# silently under Wine, then the installed program meets the virtual board on a USB gadget
# through Wine's HID stack, on Xvfb, follows it through unplug and plug cycles beside
# dorlit-ctl.exe watch (PROBE, process_probe.exe of the same build, counts their handles and
# threads), and is uninstalled (tests/windows/vm/program-in-guest.sh). Exits 77 with the reason
# where qemu, Wine or a program is missing.
#   ZEPHAN_VM_WINE_PREFIX         the Wine prefix made here for the guest (default: beside RESULTS)
#   ZEPHAN_VM_WINE_REPLUG_CYCLES  unplug and plug cycles (default 10; the soak runs 200)
# The guest sees the test scripts, the installer's and the board's folders and the prefix
# read-only at their own paths. The case is about five minutes of work on an idle machine; its
# limits are hang guards for a busy one, where Wine's first start in the guest can last minutes.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tests=$(cd "$here/../.." && pwd)
runner=$tests/vm/runner/run-in-vm.sh

skip() { echo "Windows program VM case skipped: $*"; exit 77; }
command -v qemu-system-x86_64 > /dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"
[ -x /usr/lib/wine/wine64 ] || skip "wine64 not found (install wine64)"
[ -f "$1" ] || skip "$1 not built (scripts/test-windows.sh builds it)"
[ -x "$2" ] || skip "$2 not built"
[ -f "$4" ] || skip "$4 not built (scripts/test-windows.sh builds it)"
installer=$(realpath "$1"); board=$(realpath "$2"); probe=$(realpath "$4")
mkdir -p "$3" && results=$(cd "$3" && pwd) || exit 2
prefix=${ZEPHAN_VM_WINE_PREFIX:-$(dirname "$results")/vm-wine-prefix}

start=$(date +%s)
# shellcheck source=tests/vm/runner/wine-guest-setup.sh
. "$tests/vm/runner/wine-guest-setup.sh"
cycles=${ZEPHAN_VM_WINE_REPLUG_CYCLES:-10}
export ZEPHAN_VM_WINE_REPLUG_CYCLES=$cycles
export ZEPHAN_VM_ENV="${ZEPHAN_VM_ENV:+$ZEPHAN_VM_ENV }ZEPHAN_VM_WINE_REPLUG_CYCLES"
# A cycle took 9 to 11 s in an emulated guest on a busy two-core machine; the guard allows 30.
wine_guest_setup "$prefix" "$results" $((3000 + 30 * cycles)) "$tests" "$(dirname "$installer")" \
    "$(dirname "$board")" "$(dirname "$probe")"
case $? in 0) ;; 77) skip "no Wine prefix" ;; *) exit 2 ;; esac
cd "$results" || exit 2  # a folder the guest sees
# Wine's session, Xvfb and the Qt program together need more than the runner's default.
export ZEPHAN_VM_MEMORY=${ZEPHAN_VM_MEMORY:-2048}
"$runner" "$here/program-in-guest.sh" "$installer" "$board" "$prefix" "$results" "$probe"
rc=$?
echo "Windows program VM case: $(( $(date +%s) - start )) s wall time, status $rc"
exit $rc
