#!/bin/bash
# run-ctl-proof.sh CTL CTL_EXE BOARD RESULTS  (on the host)
# One VM boot in which dorlit-ctl meets the virtual board on a USB gadget through two real
# HID stacks: the Linux program on hidraw, then dorlit-ctl.exe under Wine's HID stack. Exits
# 77 with the reason where qemu, Wine or a program is missing.
#   ZEPHAN_CTL_WINE_PREFIX  the Wine prefix made here for the guest (default: beside RESULTS)
# The guest sees the programs' folders and the prefix read-only at their own paths. Limits are
# hang guards sized for a busy two-core machine: about 60 s of work when idle, but Wine's first
# start in the emulated guest alone took over 300 s with five jobs per core.
set -u
here=$(cd "$(dirname "$0")" && pwd)
ctl=$1; ctl_exe=$2; board=$3; results=$4
runner=$here/../../vm/runner/run-in-vm.sh
wine=/usr/lib/wine/wine64

skip() { echo "dorlit-ctl VM proof skipped: $*"; exit 77; }
command -v qemu-system-x86_64 > /dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"
[ -x "$wine" ] || skip "wine64 not found (install wine64)"
[ -x "$ctl" ] || skip "$ctl not built"
[ -f "$ctl_exe" ] || skip "$ctl_exe not built (scripts/test-windows.sh builds it)"
[ -x "$board" ] || skip "$board not built"
mkdir -p "$results" && results=$(cd "$results" && pwd) || exit 2
prefix=${ZEPHAN_CTL_WINE_PREFIX:-$(dirname "$results")/ctl-wine-prefix}

# The guest sees the prefix read-only and lays a tmpfs over it; it is made here once, with
# Wine's hidraw bus on: no SDL bus (it would hide hidraw) and no emulated input devices.
start=$(date +%s)
if [ ! -f "$prefix/.zephan-ready" ]; then
    rm -rf "$prefix"
    export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset DISPLAY WAYLAND_DISPLAY
    timeout -k 10 300 "$wine" wineboot -i > /dev/null 2>&1; rc=$?
    [ $rc -eq 124 ] && { echo "wineboot -i was still making the prefix after 300 s"; exit 1; }
    [ $rc -eq 0 ] || skip "wineboot cannot make a prefix here"
    key='HKLM\System\CurrentControlSet\Services\winebus'
    timeout 120 "$wine" reg add "$key" /v "Enable SDL" /t REG_DWORD /d 0 /f > /dev/null 2>&1 &&
        timeout 120 "$wine" reg add "$key" /v DisableInput /t REG_DWORD /d 1 /f > /dev/null 2>&1 ||
        { echo "cannot set the winebus registry values (or wine reg was still running after 120 s)"; exit 2; }
    timeout 120 /usr/lib/wine/wineserver -w ||
        { echo "wineserver was still running after 120 s with the new prefix"; exit 1; }
    touch "$prefix/.zephan-ready"
    echo "Wine prefix made in $(( $(date +%s) - start )) s"
fi

# Without clearcpuid=smap every Wine process in a TCG guest dies of a page fault.
export ZEPHAN_VM_APPEND=clearcpuid=smap ZEPHAN_VM_RESULTS=$results
export ZEPHAN_VM_TIMEOUT=${ZEPHAN_VM_TIMEOUT:-1800}
export ZEPHAN_VM_SHARE_RO=${ZEPHAN_VM_SHARE_RO:+$ZEPHAN_VM_SHARE_RO:}$here:$(dirname "$ctl"):$(dirname "$ctl_exe"):$(dirname "$board"):$prefix
"$runner" "$here/ctl-proof-in-guest.sh" "$ctl" "$ctl_exe" "$board" "$prefix" "$results"
rc=$?
echo "dorlit-ctl VM proof: $(( $(date +%s) - start )) s wall time, status $rc"
exit $rc
