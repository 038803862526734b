#!/bin/bash
# record_round_trip.sh CTL BOARD RESULTS  (inside the VM, as root, with udevd)
# A session of the virtual board on a USB gadget (INT1 pressed and released, LEDs switched by
# dorlit-ctl leds --record) recorded by dorlit-ctl record; that file replayed by the virtual
# board and recorded again. The two recordings must agree: the same header and input reports
# in order (each report's timing error is printed as a figure), and the output reports the
# replayed board received the ones the recording holds. The replay runs on uhid, whose open
# and close events tell exactly when dorlit-ctl reads (on the gadget only a report taken by
# the host tells, and dorlit-ctl's own rescan opens the device long before it reads on an
# emulated machine); uhid has no USB strings, so those lines of the header are compared with
# the gadget's in a replay of its own.
# Waits are hang guards sized for an emulated guest on a busy two-core machine.
set -u
ctl=$1; board=$2; results=$3
first=$results/record-first.rec
second=$results/record-second.rec
scratch=$(mktemp -d)
failures=0
pids=()

cleanup() {
    [ -e /proc/self/fd/7 ] && exec 7>&-
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
}
trap cleanup EXIT

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/vm/cases/recording_case_lib.sh
. "$here/recording_case_lib.sh"
must() {  # must WHAT CONDITION...: a step the rest depends on
    local what=$1; shift
    "$@" && { echo "PASS $what"; return; }
    echo "FAIL $what"
    for log in "$scratch"/*.err "$results"/record-board.log "$results"/record-replay.log; do
        [ -f "$log" ] && { echo "  --- $log"; tail -n 20 "$log" | sed 's/^/  /'; }
    done
    exit 1
}
board_do() { echo "$1" >&7; }

if [ ! -e /run/udev/control ]; then  # alone, outside the shared boot
    export SYSTEMD_IGNORE_CHROOT=1
    /lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log
fi
rm -f "$first" "$second"

# 1. The board's session, recorded.
mkfifo "$scratch/board.in"
"$board" --transport gadget --serial DORLIT-REC --lines < "$scratch/board.in" \
    > "$results/record-board.log" 2>&1 &
pids+=($!)
board_pid=$!
exec 7> "$scratch/board.in"
must "the virtual board is plugged" seen "$results/record-board.log" ": plugged" 120
udevadm settle --timeout=120

"$ctl" --wait 120 record "$first" 2> "$scratch/first.err" &
record_pid=$!
pids+=($record_pid)
must "record wrote the header" seen "$first" "^I: 3 04cc 1235" 120
must "record reads the board" reading $record_pid 120
board_do press
sleep 0.5
check "leds 0x04 --record" "$ctl" leds 0x04 --record "$first"
sleep 0.3
board_do release
sleep 0.7
board_do press
sleep 0.2
board_do release
sleep 0.4
check "leds 0x81 --record" "$ctl" leds 0x81 --record "$first"
sleep 0.5
kill -INT $record_pid
wait $record_pid
check "record ended with status 0 on Ctrl+C" [ $? = 0 ]
check "the recording holds the 4 input reports" [ "$(events "$first" | wc -l)" = 4 ]
check "the recording holds the 2 LED reports" \
    [ "$(outputs "$first" '^# O:' | tr '\n' '/')" = "2 00 04/2 00 81/" ]
board_do quit
wait $board_pid
exec 7>&-
udevadm settle --timeout=120
echo "--- the first recording"; cat "$first"

# 2. The file replayed on uhid and recorded again, the LEDs switched again.
"$board" --replay "$first" > "$results/record-replay.log" 2>&1 &
replay_pid=$!
pids+=($replay_pid)
must "the replay waits for the host" seen "$results/record-replay.log" "waiting for the host" 120
udevadm settle --timeout=120
"$ctl" --wait 120 record "$second" --count 4 --timeout 300 2> "$scratch/second.err" &
second_pid=$!
must "the second record wrote the header" seen "$second" "^I: 3 04cc 1235" 120
must "the second record reads the board" reading $second_pid 120
check "leds 0x04 on the replayed board" "$ctl" leds 0x04
check "leds 0x81 on the replayed board" "$ctl" leds 0x81
wait $second_pid
check "the second record ended with status 0 after 4 reports" [ $? = 0 ]
kill -INT $replay_pid
wait $replay_pid
echo "--- the second recording"; cat "$second"
echo "--- the replay's output"; cat "$results/record-replay.log"

same_replay "replay on uhid" "$first" "$second" "$results/record-replay.log"

# 3. On the gadget the replayed device serves the recorded USB strings.
"$board" --replay "$first" --transport gadget > "$results/record-replay-gadget.log" 2>&1 &
gadget_pid=$!
pids+=($gadget_pid)
must "the gadget replay waits for the host" seen "$results/record-replay-gadget.log" \
    "waiting for the host" 120
udevadm settle --timeout=120
"$ctl" --wait 120 record "$results/record-gadget.rec" --timeout 3 2> "$scratch/gadget.err"
header "$results/record-gadget.rec" > "$scratch/header-3"
strings_of "$first" > "$scratch/strings-1"
strings_of "$results/record-gadget.rec" > "$scratch/strings-3"
check "the gadget replay has the recorded header" diff "$scratch/header-1" "$scratch/header-3"
check "the gadget replay has the recorded USB strings" diff "$scratch/strings-1" "$scratch/strings-3"
kill -INT $gadget_pid
wait $gadget_pid

echo "record round trip: $failures failure(s)"
[ "$failures" = 0 ]
