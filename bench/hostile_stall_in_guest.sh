#!/bin/bash
# hostile_stall_in_guest.sh BUILD  (runs inside the VM, as root, with udevd; bench/run --hostile)
# The hostile board over USB/IP and stall_bench on the system's backend against it: one case
# with a good board, then one per fault.
set -u
build=$1
control=/run/hostile-board.ctl
mkfifo "$control"
"$build/tools/virtual_board/dorlit-virtual-board" --transport usbip --lines < "$control" \
    > /run/hostile-board.log 2>&1 &
board=$!
exec 7> "$control"  # held open, so the board's commands never reach their end
for _ in $(seq 100); do grep -q ": plugged" /run/hostile-board.log && break; sleep 0.2; done
udevadm settle --timeout=60
"$build/bench/stall_bench" --system "$control" good output-never-taken strings-never-answered \
    strings-stalled
status=$?
echo quit >&7
wait "$board"
echo "--- board output"
cat /run/hostile-board.log
exit "$status"
