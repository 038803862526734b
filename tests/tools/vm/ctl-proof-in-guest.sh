#!/bin/bash
# ctl-proof-in-guest.sh CTL CTL_EXE BOARD PREFIX RESULTS  (inside the VM, as root)
# The virtual board on a USB gadget; dorlit-ctl in script mode, one program start per stack,
# Linux first, then Windows under Wine: list, an LED byte the board receives, the strings,
# INT1's state and its changes in watch, and the board followed through unplug and replug.
# Then, on Linux: output that cannot reach its reader, and a user without access to the node.
set -u
ctl=$1; ctl_exe=$2; board=$3; prefix=$4; results=$5
scratch=$(mktemp -d)
failures=0
pids=()

cleanup() {
    for fd in 7 8; do [ -e /proc/self/fd/$fd ] && eval "exec $fd>&-"; done
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
}
trap cleanup EXIT

check() {  # check WHAT CONDITION...
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
seen() {  # seen FILE TEXT SECONDS: waits until FILE has TEXT
    for _ in $(seq $(($3 * 5))); do
        grep -q -- "$2" "$1" 2> /dev/null && return 0
        sleep 0.2
    done
    return 1
}
exits() { grep -c '^# exit' "$1" 2> /dev/null; }
done_with() {  # done_with LOG N SECONDS: waits for the Nth command of the script to end
    for _ in $(seq $(($3 * 5))); do
        [ "$(exits "$1")" -ge "$2" ] && return 0
        sleep 0.2
    done
    return 1
}
nth_exit_ok() { [ "$(grep '^# exit' "$1" | sed -n "$2p" | tr -d '\r')" = "# exit 0" ]; }
board_do() { echo "$1" >&7; }

# udevd, so that libudev monitors (the Linux backend's and Wine's winebus) see plug events.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log ||
    { echo "cannot start systemd-udevd"; cat /run/udevd.log; exit 1; }

mkfifo "$scratch/board.in"
"$board" --transport gadget --serial DORLIT-VM --lines < "$scratch/board.in" \
    > "$results/board.log" 2>&1 &
pids+=($!)
exec 7> "$scratch/board.in"
seen "$results/board.log" "plugged" 20 || { echo "the virtual board did not start"; cat "$results/board.log"; exit 1; }
udevadm settle --timeout=30

# prove NAME STRINGS_COMMAND LED_BYTE PROGRAM...: one script-mode run of dorlit-ctl.
prove() {
    local name=$1 strings=$2 leds=$3; shift 3
    local log=$results/$name.log t0
    t0=$(date +%s)
    mkfifo "$scratch/$name.in"
    "$@" --json --wait 90 script < "$scratch/$name.in" > "$log" 2> "$results/$name.err" &
    local pid=$!
    pids+=($pid)
    exec 8> "$scratch/$name.in"

    echo list >&8
    check "$name: list shows the board" done_with "$log" 1 120
    check "$name: list ended with status 0" nth_exit_ok "$log" 1
    echo "  $(grep '^\[' "$log" | head -n 1)"

    echo "leds $leds" >&8
    check "$name: leds $leds ended" done_with "$log" 2 60
    check "$name: leds $leds ended with status 0" nth_exit_ok "$log" 2
    check "$name: the board received LED byte $leds" seen "$results/board.log" "LEDs $leds" 10

    echo "$strings" >&8
    check "$name: $strings ended" done_with "$log" 3 60
    check "$name: $strings gave serial number DORLIT-VM" grep -q '"serial":"DORLIT-VM"' "$log"
    echo "  $(grep '"manufacturer"' "$log" | head -n 1)"

    # The first report of each claim is INT1's state; only the changes after it count.
    echo "watch --count 2 --timeout 150" >&8
    check "$name: watch started" seen "$log" '"event":"watching"' 60
    board_do press
    check "$name: watch gave the state, pressed" seen "$log" '"event":"state","int1":true' 30
    board_do release
    check "$name: watch saw INT1 released" seen "$log" '"event":"released"' 30
    board_do unplug
    check "$name: watch followed the unplug" seen "$log" '"event":"unplugged"' 60
    board_do plug
    check "$name: watch followed the replug" seen "$log" '"event":"plugged"' 60
    board_do press
    board_do release
    check "$name: watch ended after the second INT1 change" done_with "$log" 4 60
    check "$name: watch ended with status 0" nth_exit_ok "$log" 4
    check "$name: watch gave the state again after the replug" \
        [ "$(grep -c '"event":"state"' "$log")" -eq 2 ]

    exec 8>&-
    wait "$pid"
    check "$name: the script ended with status 0" [ $? -eq 0 ]
    echo "  $name: $(( $(date +%s) - t0 )) s for one program start"
}

prove linux "strings" 0x5A "$ctl"
# Strings that Wine does not serve are checked here, on Linux, only.
check "linux: the manufacturer and product strings" \
    grep -q '"manufacturer":"Tolvane","product":"Dorlit Evaluation Board"' "$results/linux.log"

# ends_with STATUS ERROR COMMAND...: the status, and stderr one "dorlit-ctl: ERROR..." line
# (ERROR empty: nothing on stderr).
ends_with() {
    local want=$1 error=$2 got; shift 2
    "$@" 2> "$scratch/stderr"
    got=$?
    [ "$got" -eq "$want" ] || { echo "  status $got, expected $want"; return 1; }
    if [ -z "$error" ]; then
        [ ! -s "$scratch/stderr" ] && return 0
    elif [ "$(wc -l < "$scratch/stderr")" -eq 1 ] && grep -q "^dorlit-ctl: $error" "$scratch/stderr"; then
        return 0
    fi
    echo "  stderr: $(cat "$scratch/stderr")"
    return 1
}
into_full() { "$@" > /dev/full; }
# (The guest's /dev lacks the fd link that bash's process substitution needs.)
[ -e /dev/fd ] || ln -s /proc/self/fd /dev/fd
into_closed_pipe() { bash -c 'exec 3> >(exec 0<&-); wait $!; exec "$@" >&3' closed "$@"; }
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@" > "$scratch/stdout"; }

t0=$(date +%s)
# A failed write of standard output is an I/O error (the session tests cover every command;
# here the real system's errors, few program starts); watch ends quietly on a closed pipe (its
# --count 1 would otherwise end only by --timeout, with status 4).
check "linux: strings --json into a full disk" \
    ends_with 1 "cannot write standard output: No space left" into_full "$ctl" --json strings
check "linux: list into a closed pipe" \
    ends_with 1 "cannot write standard output: Broken pipe" into_closed_pipe "$ctl" list
check "linux: watch into a closed pipe ends quietly" \
    ends_with 0 "" into_closed_pipe "$ctl" watch --count 1 --timeout 60
# Without the udev rule's grant (no login session here) the node is root's only: watch fails
# as leds does, with the permission hint, and does not claim to watch.
as_nobody "$ctl" watch --timeout 60 2> "$scratch/stderr"
got=$?
check "linux: watch without access ends with status 1" [ "$got" -eq 1 ]
check "linux: watch without access names the permission" grep -qi "permission" "$scratch/stderr"
check "linux: watch without access writes nothing to standard output" [ ! -s "$scratch/stdout" ]
echo "  linux: $(( $(date +%s) - t0 )) s for failed output and a user without access"

# Wine: an overlay of the prefix made on the host, with the program copied into C:\ (a
# program started from the 9p mount starts much slower).
modprobe overlay 2> /dev/null
mkdir -p /tmp/wine/upper /tmp/wine/work /tmp/wine/prefix
mount -t overlay overlay -o "lowerdir=$prefix,upperdir=/tmp/wine/upper,workdir=/tmp/wine/work" \
    /tmp/wine/prefix || { echo "cannot lay an overlay over $prefix"; exit 1; }
cp "$ctl_exe" /tmp/wine/prefix/drive_c/dorlit-ctl.exe
export WINEPREFIX=/tmp/wine/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Under Wine 8 the language list (string descriptor 0) cannot be read, so the window's rule
# rejects every serial number: the serial request itself is checked with strings --raw.
prove windows "strings --raw" 0xA5 /usr/lib/wine/wine64 'C:\dorlit-ctl.exe'
/usr/lib/wine/wineserver -k 2> /dev/null

echo "$failures failed steps"
[ "$failures" -eq 0 ]
