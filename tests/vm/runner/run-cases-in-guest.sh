#!/bin/bash
# run-cases-in-guest.sh RESULTS STEP...  (runs inside the VM)
# Runs the VM test cases one after another in a single boot. A STEP is either
#   NAME=PROGRAM[,ARG...]  a case: its output goes to RESULTS/NAME.log, its status to NAME.rc
#   start-udevd            starts systemd-udevd, so later cases see the "udev" event source
# Exits 0 once every step has run; the cases' own statuses are in their .rc files.
#
# A case still running after ZEPHAN_VM_CASE_LIMIT seconds (default 1200: several times what the
# slowest case, the window's, needs on a busy two-core machine) is stopped as hung, so the
# others still run.
results=$1; shift
limit=${ZEPHAN_VM_CASE_LIMIT:-1200}
for step in "$@"; do
    if [ "$step" = start-udevd ]; then
        # PID 1 is the initramfs's shell and the root is a read-only chroot: tell udevd so.
        export SYSTEMD_IGNORE_CHROOT=1
        /lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log ||
            { echo "cannot start systemd-udevd:"; cat /run/udevd.log; exit 1; }
        udevadm trigger --action=add -s hidraw -s hid -s usb -s misc
        udevadm settle --timeout=120 || echo "udevadm settle: events still queued after 120 s"
        continue
    fi
    name=${step%%=*}
    IFS=, read -r -a command <<< "${step#*=}"
    echo "=== $name"
    start=$(date +%s.%N)
    timeout --kill-after=10 "$limit" "${command[@]}" > "$results/$name.log" 2>&1
    rc=$?
    if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
        echo "HANG: the case $name was still running after $limit s and was stopped;" \
            "its output above shows how far it got" >> "$results/$name.log"
    fi
    echo "$rc" > "$results/$name.rc"
    tail -n 3 "$results/$name.log"
    echo "=== $name: status $rc, $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s"
done
exit 0
