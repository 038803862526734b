#!/bin/bash
# run-in-vm.sh COMMAND [ARGS...]
# Runs COMMAND as root in a throw-away VM: Debian's kernel under qemu (KVM where /dev/kvm is
# usable, otherwise plain emulation), with this machine's root filesystem shown read-only, so
# programs built here run there unchanged against a real kernel HID stack: /dev/uhid, hidraw,
# dummy_hcd and configfs USB gadgets. No network and no udevd unless the command starts it.
# Prints COMMAND's output and exits with its status; 77 when the VM cannot run on this machine
# (a tool is missing, qemu refuses to start); 124 when the time runs out.
#
# Settings (environment):
#   ZEPHAN_VM_WORK     folder for the kernel, the initramfs and run folders; not under /tmp,
#                      which the guest replaces (default ~/.cache/zephan-vm)
#   ZEPHAN_VM_RESULTS  writable folder shared with the guest at the same path, for files the
#                      command leaves (default: a new folder under the work folder, removed)
#   ZEPHAN_VM_SHARE    more host folders to make writable in the guest, space-separated
#   ZEPHAN_VM_ENV      names of environment variables to pass into the guest
#   ZEPHAN_VM_TIMEOUT  seconds before the VM is stopped (default 280)
#   ZEPHAN_VM_MEMORY   guest memory in MiB (default 1536)    ZEPHAN_VM_CPUS (default 2)
#   ZEPHAN_VM_CONSOLE  1: print the guest's console (kernel messages) at the end
#   ZEPHAN_VM_APPEND   more kernel command-line words (clearcpuid=smap for Wine under TCG)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then sed -n '2,/^set /p' "$0" | sed -n 's/^# \{0,1\}//p'; exit 2; fi

skip() { echo "VM tests skipped: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"

work=${ZEPHAN_VM_WORK:-${HOME:-/root}/.cache/zephan-vm}
case "$work" in /tmp|/tmp/*) echo "ZEPHAN_VM_WORK must not be under /tmp"; exit 2 ;; esac
mkdir -p "$work/boot" "$work/runs" || exit 2
work=$(cd "$work" && pwd)

boot=$work/boot
newest_kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
if [ ! -s "$boot/initramfs.gz" ] || [ "$here/guest-init.sh" -nt "$boot/initramfs.gz" ] ||
   [ "$here/make-initramfs.sh" -nt "$boot/initramfs.gz" ] ||
   [ "${newest_kernel#/boot/vmlinuz-}" != "$(cat "$boot/kernel-release" 2>/dev/null)" ]; then
    why=$("$here/make-initramfs.sh" "$boot" 2>&1); rc=$?
    [ $rc -eq 77 ] && skip "$why"
    [ $rc -eq 0 ] || { echo "cannot make the initramfs: $why"; exit 2; }
fi

if [ -n "${ZEPHAN_VM_RESULTS:-}" ]; then
    exchange=$ZEPHAN_VM_RESULTS; keep=1
    mkdir -p "$exchange" && exchange=$(cd "$exchange" && pwd) || exit 2
    rm -f "$exchange"/vm-*
else
    exchange=$(mktemp -d "$work/runs/run.XXXXXX") || exit 2; keep=0
fi
chmod 755 "$exchange"

quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
{
    echo "export PATH=$(quote "$PATH") HOME=/root LANG=C.UTF-8 ZEPHAN_VM=1 ZEPHAN_VM_RESULTS=$(quote "$exchange")"
    for name in ${ZEPHAN_VM_ENV:-}; do
        [ -n "${!name+set}" ] && echo "export $name=$(quote "${!name}")"
    done
    echo "mkdir -p -m 700 /run/user/0 && export XDG_RUNTIME_DIR=/run/user/0"
    echo "cd $(quote "$PWD") || exit 2"
    printf 'exec'; for word in "$@"; do printf ' %s' "$(quote "$word")"; done; echo
} > "$exchange/vm-command.sh"
echo "$exchange" > "$exchange/vm-host-path"

shares=(-virtfs "local,path=$exchange,mount_tag=exchange,security_model=none,multidevs=remap")
echo "exchange $exchange" > "$exchange/vm-shares"
n=0
for dir in ${ZEPHAN_VM_SHARE:-}; do
    dir=$(cd "$dir" && pwd) || exit 2
    shares+=(-virtfs "local,path=$dir,mount_tag=share$n,security_model=none,multidevs=remap")
    echo "share$n $dir" >> "$exchange/vm-shares"; n=$((n + 1))
done

accel=tcg,thread=multi
[ -r /dev/kvm ] && [ -w /dev/kvm ] && accel=kvm
: > "$exchange/vm-output.log"
tail -n +1 -f "$exchange/vm-output.log" & follower=$!
timeout -k 5 "${ZEPHAN_VM_TIMEOUT:-280}" qemu-system-x86_64 \
    -machine pc -accel "$accel" -cpu max -smp "${ZEPHAN_VM_CPUS:-2}" -m "${ZEPHAN_VM_MEMORY:-1536}" \
    -nodefaults -no-user-config -display none -no-reboot \
    -serial "file:$exchange/vm-console.log" \
    -kernel "$boot/kernel" -initrd "$boot/initramfs.gz" \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 mitigations=off tsc=reliable no_timer_check${ZEPHAN_VM_APPEND:+ $ZEPHAN_VM_APPEND}" \
    -virtfs "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap" \
    "${shares[@]}" < /dev/null 2> "$exchange/vm-qemu.log"
qemu_rc=$?
sleep 0.3; kill "$follower" 2>/dev/null; wait "$follower" 2>/dev/null

[ "${ZEPHAN_VM_CONSOLE:-0}" = 1 ] && cat "$exchange/vm-console.log"
if [ -f "$exchange/vm-status" ]; then
    rc=$(cat "$exchange/vm-status")
elif [ $qemu_rc -eq 124 ] || [ $qemu_rc -eq 137 ]; then
    echo "run-in-vm: the VM was stopped after ${ZEPHAN_VM_TIMEOUT:-280} s"; rc=124; keep=1
elif [ ! -f "$exchange/vm-started" ] && [ $qemu_rc -ne 0 ]; then
    why=$(tail -n 3 "$exchange/vm-qemu.log" | tr '\n' ' ')
    [ $keep = 1 ] || rm -rf "$exchange"
    skip "qemu cannot run here: $why"
else
    echo "run-in-vm: the guest ended without a status; see $exchange/vm-console.log"; rc=2; keep=1
fi
[ $keep = 1 ] || rm -rf "$exchange"
exit "$rc"
