#!/bin/bash
# boot-for-cases.sh RESULTS STEP...  (on the host)
# One VM boot for all VM test cases (see run-cases-in-guest.sh). Afterwards each case's test
# reads its status with case-status.sh. Exit 77 and a note in RESULTS when the VM cannot run.
# The VM is stopped after ZEPHAN_VM_TIMEOUT seconds (default 2400, a hang guard: the cases take
# about 7 minutes on a busy two-core machine, and each case has a limit of its own).
here=$(cd "$(dirname "$0")" && pwd)
results=$1; shift
mkdir -p "$results" || exit 1
rm -f "$results"/*.rc "$results"/*.log "$results"/*.xml "$results"/*.png "$results"/vm-*
start=$(date +%s)
export ZEPHAN_VM_TIMEOUT=${ZEPHAN_VM_TIMEOUT:-2400}
ZEPHAN_VM_RESULTS=$results "$here/run-in-vm.sh" "$here/run-cases-in-guest.sh" "$results" "$@" |
    tee "$results/boot.txt"
rc=${PIPESTATUS[0]}
echo "VM run: $(( $(date +%s) - start )) s wall time, status $rc"
if [ "$rc" = 77 ]; then
    tail -n 1 "$results/boot.txt" > "$results/skipped.txt"
elif [ "$rc" = 124 ]; then
    for log in "$results"/*.log; do
        name=$(basename "$log" .log)
        case "$name" in vm-*) continue ;; esac
        [ -f "$results/$name.rc" ] || echo "still running when the VM was stopped: the case $name"
    done
fi
exit "$rc"
