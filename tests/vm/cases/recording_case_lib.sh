# recording_case_lib.sh: sourced by the VM cases that drive dorlit-ctl and the virtual board
# (record_round_trip.sh, tests/tools/vm/ctl-linux-and-wine-in-guest.sh). Expects `scratch` (a folder of
# its own) and `failures` (a count) to be set; starts nothing by itself.
# shellcheck shell=bash

check() {  # check WHAT CONDITION...: reports and counts a failed step
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
seen() {  # seen FILE TEXT SECONDS: waits until FILE has TEXT
    local end=$((SECONDS + $3))
    until grep -q -- "$2" "$1" 2> /dev/null; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.1
    done
}
reading() {  # reading PID SECONDS: waits until PID holds a hidraw node (its reading thread)
    local end=$((SECONDS + $2))
    until ls -l "/proc/$1/fd" 2> /dev/null | grep -q '/dev/hidraw'; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.1
    done
}

# The parts of a recording that a replay must give back.
header() { grep -E "^(${2:-R|N|P|I}):" "$1"; }  # header FILE [LETTERS]
strings_of() { grep '^# S:' "$1"; }
events() { grep '^E:' "$1" | cut -d' ' -f3-; }
times() { grep '^E:' "$1" | cut -d' ' -f2; }
outputs() { grep "$2" "$1" | sed 's/.*# O: [0-9.]* //'; }

# same_replay NAME FIRST SECOND REPLAY_LOG [LETTERS]: SECOND, recorded from a replay of FIRST
# whose output went to REPLAY_LOG, has FIRST's header (the lines of LETTERS, default all) and
# input reports in order, and the replayed board received FIRST's output reports. Each report's
# timing error is printed as a figure.
same_replay() {
    local name=$1 first=$2 second=$3 replay_log=$4 letters=${5:-R|N|P|I}
    header "$first" "$letters" > "$scratch/header-1"
    header "$second" "$letters" > "$scratch/header-2"
    check "$name: the headers are the same" diff "$scratch/header-1" "$scratch/header-2"
    events "$first" > "$scratch/events-1"; events "$second" > "$scratch/events-2"
    check "$name: the input reports are the same, in order" \
        diff "$scratch/events-1" "$scratch/events-2"
    # Each report's time from the first report of its recording; the replay's error, in ms.
    times "$first" > "$scratch/times-1"; times "$second" > "$scratch/times-2"
    local errors median
    errors=$(paste "$scratch/times-1" "$scratch/times-2" | awk '
        NR == 1 { a0 = $1; b0 = $2 }
        NF == 2 { d = (($2 - b0) - ($1 - a0)) * 1000; print (d < 0 ? -d : d) }' | sort -n)
    echo "$name: timing error of each report (ms): $(echo $errors)"
    median=$(echo "$errors" | awk 'NF { v[++n] = $1 }
        END { if (n == 0) print 1e9; else print (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2) }')
    # A figure, not a check: the emulated guest on a shared machine times nothing reliably.
    echo "$name: median timing error: $median ms (goal: 2 ms)"
    outputs "$replay_log" '^# O:' > "$scratch/out-replay"
    outputs "$first" '^# O:' > "$scratch/out-1"
    check "$name: the replayed board received the recorded LED reports" \
        diff "$scratch/out-1" "$scratch/out-replay"
}
