#!/bin/bash
# hostile_boards.sh ZEPHAN_HID DORLIT_CTL BOARD RESULTS  (runs inside the VM, as root, with udevd)
# The real program under Xvfb with a board whose firmware misbehaves, played whole over usbip's
# vhci_hcd: output reports never taken, string requests never answered, string requests
# stalled. For each fault, while it lasts: LED boxes and string buttons are clicked, an INT1
# press turns the indicator red, dorlit-ctl leds and strings end within their bounds with one
# error line, and unplugging turns the status red. At the end the window is closed amid a stuck
# write and the program must end with 0. All the while a sampler reads the main thread's wchan
# and kernel stack and fails the case if the main thread is ever in a HID or USB call.
set -u
app=$1; ctl=$2; board=$3; results=$4
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$app" ] || { echo "hostile boards case skipped: $app not built (ZEPHAN_BUILD_GUI off?)"; exit 77; }
[ -e /sys/devices/platform/vhci_hcd.0/attach ] ||
    { echo "hostile boards case skipped: no vhci_hcd (modprobe vhci-hcd)"; exit 77; }
display=:43
board_transport=usbip
# shellcheck source=tests/vm/cases/window_case_lib.sh
. "$here/window_case_lib.sh"
# dorlit-ctl's stated bounds (dorlit-ctl --help): leds up to 5 s (the kernel's USB timeout),
# strings 2.5 s for the first one left unanswered, which ends the reads; plus a hang guard's
# room for the program's start and its search for the board in an emulated guest that shares
# the host with another guest, where a start costs seconds and strings ten times their bound.
# The times are printed.
leds_limit=5; strings_limit=3; start_allowance=20

# A board that died must fail the steps that follow, not end the case without its output.
trap '' PIPE
start_xvfb
start_board "$board"
check "hostile board plugged" board_said ": plugged"

# On a real X display Qt's xcb platform keeps a D-Bus buffer for the life of the process: the
# sanitizer build's leak check is told so, as the window's other tests on Xvfb tell it.
DISPLAY=$display QT_QPA_PLATFORM=xcb LSAN_OPTIONS="suppressions=$here/../../gui/qt-lsan.supp" \
    "$app" > "$scratch/app.log" 2>&1 &
app_pid=$!
show_window
check "board received the all-off report" board_said "LEDs 0x00:"

python3 "$here/main_thread_sampler.py" "$app_pid" > "$scratch/sampler.log" 2>&1 &
sampler=$!

click() { DISPLAY=$display xdotool mousemove --window "$window" "$1" "$2" click 1; }
# Every LED box (P1.16 at y 20, 16 pixels apart) and the four string buttons.
click_everything() {
    local k
    for k in 0 1 2 3 4 5 6 7; do click 16 $((20 + 16 * k)); done
    for y in 23 54 86 118; do click 123 "$y"; done
}

# ctl_within LIMIT COMMAND...: dorlit-ctl ends in time with one error line and status != 0
ctl_within() {
    local limit=$1 start status elapsed lines; shift
    start=$(date +%s%N)
    timeout 30 "$ctl" "$@" > "$scratch/ctl.out" 2> "$scratch/ctl.err"
    status=$?
    elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
    lines=$(wc -l < "$scratch/ctl.err")
    echo "  dorlit-ctl $*: status $status after $elapsed ms; stderr: $(cat "$scratch/ctl.err")"
    [ "$status" -ne 0 ] && [ "$status" -ne 124 ] && [ "$lines" -eq 1 ] &&
        [ "$elapsed" -le $(( (limit + start_allowance) * 1000 )) ]
}

for fault in output-never-taken strings-never-answered strings-stalled; do
    echo "--- $fault"
    echo "fault $fault" >&7
    check "$fault: board misbehaves" board_said "^fault $fault\$"
    click_everything
    [ "$fault" = output-never-taken ] || check "$fault: strings asked" board_said "string .* requested"
    echo press >&7
    check "$fault: INT1 press turns the indicator red" wait_screen int1_red_status_green
    shot "hostile-$fault"
    echo release >&7  # seen with the replug below: the status is green only with INT1 released
    if [ "$fault" = output-never-taken ]; then
        check "$fault: dorlit-ctl leds ends in time with an error" ctl_within $leds_limit leds 0x5A
    else
        check "$fault: dorlit-ctl strings ends in time with an error" ctl_within $strings_limit strings
        # The line tells a silent board from one that refuses.
        case $fault in
            strings-never-answered) said="manufacturer: no answer, the request timed out" ;;
            *) said="manufacturer: refused" ;;
        esac
        check "$fault: dorlit-ctl strings says \"$said\"" grep -qF "$said" "$scratch/ctl.err"
    fi
    click_everything
    echo unplug >&7
    check "$fault: unplugging turns the status red" wait_screen status_red
    echo "fault good" >&7
    echo plug >&7
    check "$fault: plugged again, good" wait_screen status_green
done

# The close amid a stuck write: the program must end, with 0, while the board still holds it.
echo "fault output-never-taken" >&7
click_everything
python3 "$here/close_window.py" "$display" "$window"
closed_in_time() {
    local end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ]; do
        kill -0 "$app_pid" 2> /dev/null || { wait "$app_pid"; app_status=$?; return 0; }
        sleep 0.2
    done
    return 1
}
check "window closed amid a stuck write: the program ended" closed_in_time
check "the program ended with 0" test "${app_status:-none}" = 0
wait "$sampler"
sampler_status=$?
echo "--- main thread samples"
cat "$scratch/sampler.log"
check "the main thread was never in a HID or USB call" test "$sampler_status" -eq 0

echo "--- board output"; cat "$scratch/board.log"
echo "--- program output"; cat "$scratch/app.log"
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
