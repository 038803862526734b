#!/bin/bash
# ctl-linux-and-wine-in-guest.sh CTL CTL_EXE BOARD PREFIX RESULTS  (inside the VM, as root)
# The virtual board on a USB gadget; dorlit-ctl in script mode, one program start per stack,
# Linux first, then Windows under Wine: list, an LED byte the board receives, the strings, the
# report descriptor (JSON), a recording of INT1 changes with LEDs switched meanwhile, INT1's
# state and its changes in watch, and the board followed through unplug and replug.
# Then, on Linux: output that cannot reach its reader, and a user without access to the node.
# Under Wine: boards whose firmware never takes output or never answers string requests.
# On both stacks: devices, send, get and read on a device with numbered input, output and
# feature reports (over usbip).
# Last, the two descriptors compared, and Wine's recording replayed on uhid and recorded again
# by the Linux program.
set -u
ctl=$1; ctl_exe=$2; board=$3; prefix=$4; results=$5
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
failures=0
pids=()

cleanup() {
    for fd in 7 8 9; do [ -e /proc/self/fd/$fd ] && eval "exec $fd>&-"; done
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
}
trap cleanup EXIT

# shellcheck source=tests/vm/cases/recording_case_lib.sh
. "$here/../../vm/cases/recording_case_lib.sh"
# await WHAT CONDITION...: a step that waits, within limits sized for Wine in an emulated guest
# on a busy two-core machine. When it fails it says what was still running, and the rest of
# that program run is skipped (its later steps would only wait out their limits one by one).
await() {
    local what=$1; shift
    if "$@"; then echo "PASS $what ($SECONDS s)"; return 0; fi
    echo "FAIL $what ($SECONDS s): still running: $running"
    echo "  --- its output so far"; sed 's/^/  /' "$log"
    echo "  --- its standard error"; sed 's/^/  /' "$log_err"
    echo "  --- the board's last lines"; tail -n 5 "$results/board.log" | sed 's/^/  /'
    echo "  --- the guest kernel's word on killed processes"
    dmesg | grep -i -E "out of memory|killed process" | sed 's/^/  /' || echo "  (none)"
    failures=$((failures + 1))
    return 1
}
exits() { grep -c '^# exit' "$1" 2> /dev/null; }
done_with() {  # done_with LOG N SECONDS: waits for the Nth command of the script to end
    local end=$((SECONDS + $3))
    until [ "$(exits "$1")" -ge "$2" ]; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.2
    done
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
seen "$results/board.log" "plugged" 120 ||
    { echo "the virtual board was still starting after 120 s:"; cat "$results/board.log"; exit 1; }
udevadm settle --timeout=120 || echo "udevadm settle: events still queued after 120 s"

int1=released
toggle_int1() {
    if [ $int1 = released ]; then board_do press; int1=pressed; else board_do release; int1=released; fi
}
reports_in() { grep -c '^E:' "$1" 2> /dev/null; }
more_reports() {  # more_reports FILE N SECONDS: waits until FILE holds more than N input reports
    local end=$((SECONDS + $3))
    until [ "$(reports_in "$1")" -gt "$2" ]; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.2
    done
}
# first_report FILE SECONDS: INT1 switched until FILE holds a report. A report sent before the
# program reads is lost, and under Wine nothing outside the program shows when it starts to.
first_report() {
    local end=$((SECONDS + $2))
    until [ "$(reports_in "$1")" -gt 0 ]; do
        [ $SECONDS -lt "$end" ] || return 1
        toggle_int1
        more_reports "$1" 0 5
    done
}

# record_steps NAME SCRIPT_FILE FILE: the script's record into SCRIPT_FILE (FILE here), four
# INT1 changes, LEDs switched meanwhile by the Linux program with --record into the same file.
record_steps() {
    local name=$1 script_file=$2 file=$3 n
    running="$name: record $script_file --count 4"
    echo "record $script_file --count 4 --timeout 1800" >&8
    await "$name: record wrote the header" seen "$file" "^I: 3 04cc 1235" 300 || return
    await "$name: record took a first INT1 report" first_report "$file" 300 || return
    check "$name: leds 0x04 --record (the Linux program) into the recording" \
        "$ctl" leds 0x04 --record "$file" > /dev/null
    until [ "$(reports_in "$file")" -ge 4 ]; do
        n=$(reports_in "$file")
        [ "$n" = 3 ] && check "$name: leds 0x81 --record into the recording" \
            "$ctl" leds 0x81 --record "$file" > /dev/null
        toggle_int1
        await "$name: record took INT1 report $((n + 1))" more_reports "$file" "$n" 300 || return
    done
    await "$name: record ended after 4 reports" done_with "$log" 5 300 || return
    check "$name: record ended with status 0" nth_exit_ok "$log" 5
    check "$name: the recording holds 4 input reports" [ "$(reports_in "$file")" = 4 ]
    check "$name: the recording holds the 2 LED reports" \
        [ "$(outputs "$file" '^# O:' | tr '\n' '/')" = "2 00 04/2 00 81/" ]
    [ $int1 = released ] || toggle_int1  # watch starts from a released INT1
}

# run_steps NAME STRINGS_COMMAND LED_BYTE RECORD_ARGUMENT RECORD_FILE: the script fed to one
# running dorlit-ctl on fd 8 (record before watch, whose replug under Wine is the slowest step).
run_steps() {
    local name=$1 strings=$2 leds=$3 record_argument=$4 record_file=$5

    running="$name: list (the first command; under Wine it includes Wine's start)"
    echo list >&8
    await "$name: list shows the board" done_with "$log" 1 900 || return
    check "$name: list ended with status 0" nth_exit_ok "$log" 1
    echo "  $(grep '^\[' "$log" | head -n 1)"

    running="$name: leds $leds"
    echo "leds $leds" >&8
    await "$name: leds $leds ended" done_with "$log" 2 300 || return
    check "$name: leds $leds ended with status 0" nth_exit_ok "$log" 2
    running="the board's reading of LED byte $leds"
    await "$name: the board received LED byte $leds" seen "$results/board.log" "LEDs $leds" 300 || return

    running="$name: $strings"
    echo "$strings" >&8
    await "$name: $strings ended" done_with "$log" 3 300 || return
    check "$name: $strings gave serial number DORLIT-VM" grep -q '"serial":"DORLIT-VM"' "$log"
    echo "  $(grep '"manufacturer"' "$log" | head -n 1)"

    running="$name: descriptor"
    echo "descriptor" >&8
    await "$name: descriptor ended" done_with "$log" 4 300 || return
    check "$name: descriptor ended with status 0" nth_exit_ok "$log" 4
    grep '^{"rebuilt"' "$log" | head -n 1 > "$results/$name-descriptor.json"

    record_steps "$name" "$record_argument" "$record_file" || return

    # Each claim first asks INT1's state; only the changes after it count: pressed, released,
    # then after the replug pressed and released again make four.
    running="$name: watch --count 4"
    echo "watch --count 4 --timeout 1800" >&8
    await "$name: watch started" seen "$log" '"event":"watching"' 300 || return
    await "$name: watch gave the state, not pressed" seen "$log" '"event":"state","int1":false' 300 || return
    board_do press
    await "$name: watch saw INT1 pressed" seen "$log" '"event":"pressed"' 300 || return
    board_do release
    await "$name: watch saw INT1 released" seen "$log" '"event":"released"' 300 || return
    board_do unplug
    await "$name: watch followed the unplug" seen "$log" '"event":"unplugged"' 300 || return
    board_do plug
    await "$name: watch followed the replug" seen "$log" '"event":"plugged"' 300 || return
    board_do press
    board_do release
    await "$name: watch ended after the fourth INT1 change" done_with "$log" 6 300 || return
    check "$name: watch ended with status 0" nth_exit_ok "$log" 6
    check "$name: watch gave the state again after the replug" \
        [ "$(grep -c '"event":"state"' "$log")" -eq 2 ]

}

# prove NAME STRINGS_COMMAND LED_BYTE RECORD_ARGUMENT RECORD_FILE PROGRAM...: one script-mode
# run of dorlit-ctl.
prove() {
    local name=$1 strings=$2 leds=$3 record_argument=$4 record_file=$5; shift 5
    local log=$results/$name.log log_err=$results/$name.err running t0
    t0=$(date +%s)
    mkfifo "$scratch/$name.in"
    "$@" --json --wait 900 script < "$scratch/$name.in" > "$log" 2> "$log_err" &
    local pid=$!
    pids+=($pid)
    exec 8> "$scratch/$name.in"

    if run_steps "$name" "$strings" "$leds" "$record_argument" "$record_file"; then
        exec 8>&-
        running="$name: the end of the script after its input closed"
        await "$name: the script ended" wait_for_exit "$pid" 300 &&
            check "$name: the script ended with status 0" [ "$(cat "$scratch/$name.status")" = 0 ]
    else
        exec 8>&-
        kill "$pid" 2> /dev/null
        board_do plug
        board_do release
        int1=released
    fi
    echo "  $name: $(( $(date +%s) - t0 )) s for one program start"
}

# wait_for_exit PID SECONDS: waits for the program's end; its status goes to $scratch/$name.status.
wait_for_exit() {
    local end=$((SECONDS + $2))
    while kill -0 "$1" 2> /dev/null; do
        [ $SECONDS -lt "$end" ] || return 1
        sleep 0.2
    done
    wait "$1"; echo $? > "$scratch/$name.status"
}

prove linux "strings" 0x5A "$results/linux.rec" "$results/linux.rec" "$ctl"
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
    ends_with 0 "" into_closed_pipe "$ctl" watch --count 1 --timeout 300
# Without the udev rule's grant (no login session here) the node is root's only: watch fails
# as leds does, with the permission hint, and does not claim to watch.
as_nobody "$ctl" watch --timeout 300 2> "$scratch/stderr"
got=$?
check "linux: watch without access ends with status 1" [ "$got" -eq 1 ]
check "linux: watch without access names the permission" grep -qi "permission" "$scratch/stderr"
check "linux: watch without access writes nothing to standard output" [ ! -s "$scratch/stdout" ]
echo "  linux: $(( $(date +%s) - t0 )) s for failed output and a user without access"

# shellcheck source=tests/tools/vm/any-device-steps.sh
. "$here/any-device-steps.sh"
t0=$(date +%s)
any_device_steps linux "$ctl"
echo "  linux any device: $(( $(date +%s) - t0 )) s"

# Wine: an overlay of the prefix made on the host, with the program copied into C:\ (a
# program started from the 9p mount starts much slower).
modprobe overlay 2> /dev/null
mkdir -p /tmp/wine/upper /tmp/wine/work /tmp/wine/prefix
mount -t overlay overlay -o "lowerdir=$prefix,upperdir=/tmp/wine/upper,workdir=/tmp/wine/work" \
    /tmp/wine/prefix || { echo "cannot lay an overlay over $prefix"; exit 1; }
cp "$ctl_exe" /tmp/wine/prefix/drive_c/dorlit-ctl.exe
export WINEPREFIX=/tmp/wine/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"  # no Linux menu entries
unset DISPLAY WAYLAND_DISPLAY
# Wine's session before the program, as Windows has its services running before any program:
# a program that starts Wine's session registers for device changes before Wine's
# plug-and-play service answers, and then never hears of an unplug.
/usr/lib/wine/wineserver -p
timeout 300 /usr/lib/wine/wine64 wineboot > /dev/null 2>&1 || echo "  wineboot did not end within 300 s"
seen_process() { pgrep -f "$1" > /dev/null; }
wait_for_process() {  # wait_for_process NAME SECONDS
    local end=$((SECONDS + $2))
    until seen_process "$1"; do
        [ $SECONDS -lt "$end" ] || { echo "  $1 still not running after $2 s"; return 1; }
        sleep 0.5
    done
}
wait_for_process plugplay.exe 300
# Under Wine 8 the language list (string descriptor 0) cannot be read, so the window's rule
# rejects every serial number: the serial request itself is checked with strings --raw.
prove windows "strings --raw" 0xA5 'C:\windows.rec' /tmp/wine/prefix/drive_c/windows.rec \
    /usr/lib/wine/wine64 'C:\dorlit-ctl.exe'
# Before the hostile boards, whose part unplugs the gadget board and plugs it again last.
t0=$(date +%s)
any_device_steps windows /usr/lib/wine/wine64 'C:\dorlit-ctl.exe'
echo "  wine any device: $(( $(date +%s) - t0 )) s for one program start"
# shellcheck source=tests/tools/vm/hostile-boards-under-wine.sh
. "$here/hostile-boards-under-wine.sh"
t0=$(date +%s)
hostile_boards_under_wine /usr/lib/wine/wine64 'C:\dorlit-ctl.exe'
echo "  wine hostile: $(( $(date +%s) - t0 )) s for one program start"
/usr/lib/wine/wineserver -k 2> /dev/null
cp /tmp/wine/prefix/drive_c/windows.rec "$results/windows.rec" 2> /dev/null

# The descriptor both stacks give: Linux the kernel's, Wine one rebuilt from HID.dll's parsed
# form, which keeps the reports and their bits but not the items.
check "descriptor: Linux gives the kernel's descriptor, Wine a rebuilt one" \
    [ "$(jq -c .rebuilt "$results/linux-descriptor.json" "$results/windows-descriptor.json" |
        tr '\n' /)" = "false/true/" ]
check "descriptor: the same reports and fields on Linux and under Wine" \
    diff <(jq -S .reports "$results/linux-descriptor.json") \
        <(jq -S .reports "$results/windows-descriptor.json")
check "descriptor: the same problems on Linux and under Wine" \
    diff <(jq -S .problems "$results/linux-descriptor.json") \
        <(jq -S .problems "$results/windows-descriptor.json")

# Wine's recording of the gadget board against Linux's, then replayed on uhid (the gadget board
# gone) and recorded again by the Linux program, the LEDs switched as recorded. The name comes
# from the manufacturer string, which Wine answers as "hidraw", and Windows gives no physical
# path: those lines differ from Linux's and are shown.
echo "--- the recording under Wine"; cat "$results/windows.rec"
check "record: the same descriptor and IDs under Wine as on Linux" \
    diff <(header "$results/linux.rec" 'R|I') <(header "$results/windows.rec" 'R|I')
echo "  name and path on Linux: $(header "$results/linux.rec" 'N|P' | tr '\n' '|')"
echo "  name and path under Wine: $(header "$results/windows.rec" 'N|P' | tr '\n' '|')"
board_do quit
exec 7>&-
udevadm settle --timeout=120
"$board" --replay "$results/windows.rec" > "$results/windows-replay.log" 2>&1 &
replay_pid=$!
pids+=($replay_pid)
if [ "$(reports_in "$results/windows.rec")" = 4 ] &&
    seen "$results/windows-replay.log" "waiting for the host" 120; then
    udevadm settle --timeout=120
    "$ctl" --wait 120 record "$results/windows-replayed.rec" --count 4 --timeout 300 \
        2> "$scratch/replayed.err" &
    record_pid=$!
    if reading $record_pid 120; then
        check "replay: leds 0x04" "$ctl" leds 0x04 > /dev/null
        check "replay: leds 0x81" "$ctl" leds 0x81 > /dev/null
    fi
    wait $record_pid
    check "replay: record ended with status 0 after 4 reports" [ $? = 0 ]
    kill -INT $replay_pid
    wait $replay_pid
    echo "--- the replay recorded by Linux"; cat "$results/windows-replayed.rec"
    # The replay gives a device whose recorded physical path is empty one of its own.
    same_replay "replay of Wine's recording" "$results/windows.rec" \
        "$results/windows-replayed.rec" "$results/windows-replay.log" 'R|N|I'
else
    check "replay: Wine's recording of 4 reports is played" false
    cat "$results/windows-replay.log"
fi

echo "$failures failed steps"
[ "$failures" -eq 0 ]
