#!/bin/bash
# case-status.sh RESULTS NAME: shows one VM case's output and ends with its status.
results=$1; name=$2
if [ -f "$results/skipped.txt" ]; then cat "$results/skipped.txt"; exit 77; fi
if [ ! -f "$results/$name.rc" ]; then
    echo "the VM case $name did not run; see $results/boot.txt"
    exit 1
fi
cat "$results/$name.log"
exit "$(cat "$results/$name.rc")"
