#!/bin/bash
# boot-for-cases.sh RESULTS STEP...  (on the host)
# One VM boot for all VM test cases (see run-cases-in-guest.sh). Afterwards each case's test
# reads its status with case-status.sh. Exit 77 and a note in RESULTS when the VM cannot run.
here=$(cd "$(dirname "$0")" && pwd)
results=$1; shift
mkdir -p "$results" || exit 1
rm -f "$results"/*.rc "$results"/*.log "$results"/*.xml "$results"/*.png "$results"/vm-*
start=$(date +%s)
ZEPHAN_VM_RESULTS=$results "$here/run-in-vm.sh" "$here/run-cases-in-guest.sh" "$results" "$@" |
    tee "$results/boot.txt"
rc=${PIPESTATUS[0]}
echo "VM run: $(( $(date +%s) - start )) s wall time, status $rc"
if [ "$rc" = 77 ]; then
    tail -n 1 "$results/boot.txt" > "$results/skipped.txt"
fi
exit "$rc"
