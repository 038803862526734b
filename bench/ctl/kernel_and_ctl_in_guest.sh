#!/bin/bash
# kernel_and_ctl_in_guest.sh BUILD [NAME=CTL...]  (inside the VM, as root)
# One boot's figures for bench/run --kernel: kernel_bench's report path first, while nothing
# else runs, then dorlit-ctl's whole-process timings against hidapi's (ctl_timing_in_guest.sh)
# for the build's dorlit-ctl as "ours" and each other NAME=CTL, with the same name prefix.
set -u
build=$1; shift
here=$(cd "$(dirname "$0")" && pwd)
status=0
"$build/bench/kernel/kernel_bench" || status=1
prefix=vm$(nproc)cpu_
"$here/ctl_timing_in_guest.sh" "$build/tools/virtual_board/dorlit-virtual-board" \
    "$build/bench/ctl/peer_list" "$build/bench/ctl/peer_write" \
    "ours=$build/tools/ctl/dorlit-ctl" "$@" | sed "s/^/$prefix/" || status=1
exit $status
