#!/bin/bash
# case-status.sh RESULTS NAME: shows one VM case's output and ends with its status.
results=$1; name=$2
if [ -f "$results/skipped.txt" ]; then cat "$results/skipped.txt"; exit 77; fi
if [ ! -f "$results/$name.rc" ]; then
    if [ -f "$results/$name.log" ]; then
        echo "the VM case $name was still running when the VM ended; its output so far:"
        cat "$results/$name.log"
    else
        echo "the VM case $name did not run; see $results/boot.txt"
    fi
    exit 1
fi
cat "$results/$name.log"
exit "$(cat "$results/$name.rc")"
