#!/bin/sh
# trace-in-guest.sh RESULTS COMMAND [ARGS...]
# Runs COMMAND in a guest of tests/vm/runner/run-in-vm.sh with the kernel tracing every
# scheduler switch, wake-up and migration and every system call, stamped on CLOCK_MONOTONIC as
# kernel_bench's lines are, and leaves the trace in RESULTS/trace.txt. With
# KBENCH_BURST_DETAIL=1, kernel_bench names each burst's first send, so its events can be found.
# From build/bench, four bursts per watcher:
#   export KBENCH_BURST_DETAIL=1 KBENCH_ROUNDS=1 KBENCH_BURSTS=4
#   mkdir -p trace && ZEPHAN_VM_ENV="KBENCH_BURST_DETAIL KBENCH_ROUNDS KBENCH_BURSTS" \
#     ZEPHAN_VM_RESULTS=$PWD/trace ZEPHAN_VM_MEMORY=2048 ZEPHAN_VM_SHARE_RO=$PWD \
#     ../../tests/vm/runner/run-in-vm.sh ../../bench/kernel/trace-in-guest.sh $PWD/trace \
#     $PWD/bench/kernel/kernel_bench
set -eu
results=$1
shift
tracing=/sys/kernel/tracing
mountpoint -q "$tracing" || mount -t tracefs nodev "$tracing"
echo mono > "$tracing/trace_clock"
# About 11 MB of events for one round of kernel_bench; room to spare, per CPU.
echo 60000 > "$tracing/buffer_size_kb"
for event in sched/sched_switch sched/sched_waking sched/sched_wakeup sched/sched_migrate_task \
    raw_syscalls/sys_enter raw_syscalls/sys_exit; do
    echo 1 > "$tracing/events/$event/enable"
done
echo 1 > "$tracing/tracing_on"
status=0
"$@" || status=$?
echo 0 > "$tracing/tracing_on"
cat "$tracing/trace" > "$results/trace.txt"
exit $status
