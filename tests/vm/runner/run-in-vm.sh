#!/bin/bash
# run-in-vm.sh COMMAND [ARGS...]
# Runs COMMAND as root in a throw-away VM: Debian's kernel under qemu (KVM where /dev/kvm is
# usable, otherwise plain emulation), with this machine's root filesystem shown read-only, so
# programs built here run there unchanged against a real kernel HID stack: /dev/uhid, hidraw,
# dummy_hcd and configfs USB gadgets. No network and no udevd unless the command starts it.
# Prints COMMAND's output and exits with its status; 77 when the VM cannot run on this machine
# (a tool is missing, qemu refuses to start); 124 when the time runs out.
#
# The guest sees this machine's root read-only but lays its own tmpfs over /tmp, /run and
# /dev/shm; folders the command needs from there (a checkout or build under /tmp, say) must be
# shared explicitly. The current directory must be visible in the guest.
#
# Settings (environment):
#   ZEPHAN_VM_WORK     folder for the kernel, the initramfs and run folders, anywhere
#                      (default /var/tmp/zephan-vm-<uid>)
#   ZEPHAN_VM_RESULTS  writable folder shared with the guest at the same path, for files the
#                      command leaves (default: a new folder under the work folder, removed)
#   ZEPHAN_VM_SHARE_RO host folders shown read-only at their own paths, colon-separated
#   ZEPHAN_VM_SHARE    host folders shown writable at their own paths, colon-separated
#   ZEPHAN_VM_ENV      names of environment variables to pass into the guest
#   ZEPHAN_VM_TIMEOUT  seconds before the VM is stopped, a guard against a hung guest (default
#                      900: an emulated guest on a loaded two-core machine is slow)
#   ZEPHAN_VM_MEMORY   guest memory in MiB (default 1536)    ZEPHAN_VM_CPUS (default 2)
#   ZEPHAN_VM_CONSOLE  1: print the guest's console (kernel messages) at the end
#   ZEPHAN_VM_APPEND   more kernel command-line words (clearcpuid=smap for Wine under TCG)
#   ZEPHAN_VM_CPU      the guest's -cpu model (default: max without AVX2, see below)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then sed -n '2,/^set /p' "$0" | sed -n 's/^# \{0,1\}//p'; exit 2; fi

skip() { echo "VM tests skipped: $*"; exit 77; }
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 not found (install qemu-system-x86)"

work=${ZEPHAN_VM_WORK:-/var/tmp/zephan-vm-$(id -u)}
mkdir -p "$work/boot" "$work/runs" || exit 2
work=$(cd "$work" && pwd)
timeout_s=${ZEPHAN_VM_TIMEOUT:-900}

# Runs sharing a work folder must not rebuild the initramfs under each other.
boot=$work/boot
exec 9> "$boot/.lock" || exit 2
flock -w 600 9 || { echo "run-in-vm: another run was still making the initramfs in $boot after 600 s"; exit 2; }
newest_kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
if [ ! -s "$boot/initramfs.gz" ] || [ "$here/guest-init.sh" -nt "$boot/initramfs.gz" ] ||
   [ "$here/make-initramfs.sh" -nt "$boot/initramfs.gz" ] ||
   [ "${newest_kernel#/boot/vmlinuz-}" != "$(cat "$boot/kernel-release" 2>/dev/null)" ]; then
    why=$("$here/make-initramfs.sh" "$boot" 2>&1); rc=$?
    [ $rc -eq 77 ] && skip "$why"
    [ $rc -eq 0 ] || { echo "cannot make the initramfs: $why"; exit 2; }
fi
exec 9>&-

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
    echo "cd $(quote "$PWD") 2> /dev/null ||" \
        "{ echo $(quote "run-in-vm: $PWD is not visible in the guest; share it with ZEPHAN_VM_SHARE_RO"); exit 2; }"
    printf 'exec'; for word in "$@"; do printf ' %s' "$(quote "$word")"; done; echo
} > "$exchange/vm-command.sh"
echo "$exchange" > "$exchange/vm-host-path"

# Each shared folder appears at its own path. The guest mounts them parents first (sorted by
# path; a tab sorts before "/"), so the results folder inside a shared build folder stays
# writable; a folder named twice keeps its first, writable, entry.
shares=(-virtfs "local,path=${exchange//,/,,},mount_tag=exchange,security_model=none,multidevs=remap")
listed="$exchange"$'\t'"exchange bind"
n=0
add_shares() {  # add_shares rw|ro COLON_SEPARATED_FOLDERS
    local mode=$1 dir tag options list
    IFS=: read -r -a list <<< "$2"
    for dir in "${list[@]}"; do
        [ -n "$dir" ] || continue
        dir=$(cd "$dir" 2> /dev/null && pwd) || { echo "run-in-vm: no folder $dir to share"; exit 2; }
        tag=$mode$n; n=$((n + 1))
        options="local,path=${dir//,/,,},mount_tag=$tag,security_model=none,multidevs=remap"
        [ "$mode" = ro ] && options+=,readonly=on
        shares+=(-virtfs "$options")
        listed+=$'\n'"$dir"$'\t'"$tag $mode"
    done
}
add_shares rw "${ZEPHAN_VM_SHARE:-}"
add_shares ro "${ZEPHAN_VM_SHARE_RO:-}"
LC_ALL=C sort -s -u -t $'\t' -k1,1 <<< "$listed" |
    while IFS=$'\t' read -r dir how; do echo "$how $dir"; done > "$exchange/vm-shares"

# Qt's AVX2 drawing code (vpmaskmovd) page-faults on masked-off lanes under qemu 7.2's emulation,
# which real CPUs never do, so guests that draw Qt windows get no AVX2; VAES and VPCLMULQDQ go
# too, because Qt's hashing takes AVX2 for granted where it finds VAES.
cpu=${ZEPHAN_VM_CPU:-max,avx2=off,vaes=off,vpclmulqdq=off}
accel=tcg,thread=multi
[ -r /dev/kvm ] && [ -w /dev/kvm ] && accel=kvm
: > "$exchange/vm-output.log"
tail -n +1 -f "$exchange/vm-output.log" & follower=$!
timeout -k 5 "$timeout_s" qemu-system-x86_64 \
    -machine pc -accel "$accel" -cpu "$cpu" -smp "${ZEPHAN_VM_CPUS:-2}" -m "${ZEPHAN_VM_MEMORY:-1536}" \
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
    echo "run-in-vm: the VM was stopped after $timeout_s s (ZEPHAN_VM_TIMEOUT) with this still running: $1"
    rc=124; keep=1
elif [ ! -f "$exchange/vm-started" ] && [ $qemu_rc -ne 0 ]; then
    why=$(tail -n 3 "$exchange/vm-qemu.log" | tr '\n' ' ')
    [ $keep = 1 ] || rm -rf "$exchange"
    skip "qemu cannot run here: $why"
else
    echo "run-in-vm: the guest ended without a status; see $exchange/vm-console.log"; rc=2; keep=1
fi
[ $keep = 1 ] || rm -rf "$exchange"
exit "$rc"
