#!/bin/bash
# program-in-guest.sh INSTALLER BOARD PREFIX RESULTS PROBE  (inside the VM, as root)
# What a Windows user does, under Wine on a real kernel's USB/HID stack: the installer runs
# silently, then the installed Zephan_HID.exe runs on Xvfb while the virtual board, a USB
# gadget, is plugged, switched, pressed, asked for its strings, unplugged and plugged again, then
# unplugged and plugged ZEPHAN_VM_WINE_REPLUG_CYCLES times (default 10) with the installed
# dorlit-ctl.exe watch beside it, their handles and threads counted by PROBE; then
# once more with the board plugged before the program starts, at last with a board that takes no
# output reports; then the uninstaller removes the program. A screenshot of each step goes to
# RESULTS (win-*.png).
# Waits are hang guards sized for Wine in an emulated guest on a busy two-core machine, where
# one start of a Windows program alone can take minutes; a failed wait says what was running.
set -u
installer=$1; board=$2; prefix=$3; results=$4; probe=$5
here=$(cd "$(dirname "$0")/../../vm/cases" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
display=:42
# shellcheck source=tests/vm/cases/window_case_lib.sh
. "$here/window_case_lib.sh"
# shellcheck source=tests/windows/vm/replug_cycles.sh
. "$(dirname "$0")/replug_cycles.sh"
step_limit=300
window_limit=900
trap '"$wineserver" -k 2> /dev/null; cleanup' EXIT

# wine_step LIMIT WHAT COMMAND...: a Wine program run to its end; says so where it was still
# running after LIMIT s.
wine_step() {
    local limit=$1 what=$2 status; shift 2
    timeout -k 10 "$limit" "$@" >> "$scratch/setup.log" 2>&1
    status=$?
    [ $status -eq 124 ] && { echo "  $what was still running after $limit s"; return 1; }
    [ $status -eq 0 ] || echo "  $what ended with status $status"
    return $status
}
navy_in_label() {  # navy_in_label ROW: navy (label text) pixels in the label of button row ROW
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2> /dev/null | pamdepth 255 |
        pamcut -left $((client_x + 164)) -top $((client_y + 10 + 32 * $1)) -height 24 \
        > "$scratch/label.ppm"
    "$here/screen_colour_count.sh" "$scratch/label.ppm" 0,0,128
}
lines_of() { grep -c -- "$1" "$scratch/board.log"; }
more_lines() { [ "$(lines_of "$1")" -gt "$2" ]; }  # more_lines TEXT N: the board said TEXT N+ times
report() {
    echo "--- board output"; cat "$scratch/board.log"
    echo "--- installer and uninstaller output"; cat "$scratch/setup.log"
    echo "--- program output"; cat "$scratch/app.log"
    echo "--- the guest kernel's word on killed processes"
    dmesg | grep -i -E "out of memory|killed process" || echo "(none)"
}
# must WHAT CONDITION...: a step the later ones build on; when it fails, the case ends there
# (each later wait would only run out its limit).
must() {
    local failed_before=$failures
    check "$@"
    [ "$failures" -eq "$failed_before" ] && return 0
    report
    exit 1
}
# With no window manager Wine draws the window's frame (caption and borders) into the window
# itself; the client area, 330 x 227 as designed, sits inside it, borders alike left, right and
# at the bottom. Sets client_x and client_y.
find_client_area() {
    local size
    size=$(xwininfo -display "$display" -id "$window" |
        awk '/^ *Width:/ { w = $2 } /^ *Height:/ { h = $2 } END { print w, h }')
    read -r width height <<< "$size"
    client_x=$(((width - 330) / 2))
    client_y=$((height - 227 - client_x))
    echo "  window ${width} x ${height}; its client area from (${client_x}, ${client_y})"
}
click() {  # click X Y: a left click at X,Y of the window's client area
    DISPLAY=$display xdotool mousemove --window "$window" $((client_x + $1)) $((client_y + $2)) \
        click 1
}
box_picture() {  # box_picture K: a checksum of LED box K (0 for P1.16) as the window shows it
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2> /dev/null | pamdepth 255 |
        pamcut -left $((client_x + 4)) -top $((client_y + 12 + 16 * $1)) -width 24 -height 14 |
        md5sum
}
box_changed() { [ "$(box_picture "$1")" != "$2" ]; }  # box_changed K PICTURE
# ms_since START_NS: milliseconds since START_NS (date +%s%N)
ms_since() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
# drawn_after_click K: clicks LED box K and says how long the window took to draw the change;
# false when it did not within the step's limit.
drawn_after_click() {
    local before start
    before=$(box_picture "$1")
    start=$(date +%s%N)
    click 16 $((20 + 16 * $1))
    wait_until box_changed "$1" "$before" || return 1
    echo "  the click on LED box $1 was drawn after $(ms_since "$start") ms"
}

# find_program_window MARKS: the program's window once it shows; nothing after `window_limit`
# seconds, when the program has ended, or when Wine's log has more than MARKS lines saying its
# desktop process did not start in time.
desktop_failed() { grep -c "The explorer process failed to start" "$scratch/app.log"; }
find_program_window() {
    local id end=$((SECONDS + window_limit))
    while [ $SECONDS -lt $end ]; do
        id=$(DISPLAY=$display xdotool search --onlyvisible --name "^Tolvane Zephan HID Example\$" \
            2> /dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        kill -0 "$app_pid" 2> /dev/null || return 1
        [ "$(desktop_failed)" -gt "$1" ] && return 1
        sleep 0.5
    done
    return 1
}

# start_program: starts the installed program and finds its window and client area; the case
# ends when no window shows.
start_program() {
    local t_start=$SECONDS attempt marks
    app_status=
    # Wine starts its desktop process (explorer.exe /desktop) for a program's first window and
    # gives it 10 s; in an emulated guest beside other jobs it can take longer, and the program
    # then shows no window at all. The desktop process goes on starting, so a second start finds
    # it ready.
    for attempt in 1 2; do
        marks=$(desktop_failed)
        # Through start /wait, whose status is the program's own exit code as Windows reports
        # it: in a slow guest Wine may kill a process's Unix side that takes over a second to go
        # after the program itself has ended.
        "$wine" start /wait 'C:\Program Files\Zephan_HID\Zephan_HID.exe' >> "$scratch/app.log" 2>&1 &
        app_pid=$!
        pids+=("$app_pid")
        window=$(find_program_window "$marks")
        [ -n "$window" ] || [ "$(desktop_failed)" -eq "$marks" ] || [ $attempt = 2 ] && break
        echo "  Wine's desktop process was not ready in time for the window; the program once more"
        "$wine" taskkill /f /im Zephan_HID.exe > /dev/null 2>&1
        wait "$app_pid" 2> /dev/null
        desktop_running() { pgrep -f 'explorer.exe /desktop' > /dev/null; }
        wait_until desktop_running || break
    done
    check "window shown, $((SECONDS - t_start)) s after the program's start" test -n "$window"
    if [ -z "$window" ]; then
        window_missing
        echo "--- X windows"; xwininfo -root -tree | sed -n '1,40p'
        xwd -display "$display" -root -silent | xwdtopnm 2> /dev/null |
            pnmtopng > "$results/win-0-screen.png"
        exit 1
    fi
    find_client_area
}
# close_program: closes the window as its close button does; the program must end with 0.
close_program() {
    "$wine" taskkill /im Zephan_HID.exe > /dev/null 2>&1  # WM_CLOSE
    program_ended() { ! kill -0 "$app_pid" 2> /dev/null; }
    check "the program ended when its window was closed" wait_until program_ended
    if [ -z "$app_status" ] && ! kill -0 "$app_pid" 2> /dev/null; then
        wait "$app_pid"; app_status=$?
    fi
    check "the program ended with status 0" [ "$app_status" = 0 ]
}

# udevd, so that Wine's winebus hears of the gadget's hidraw node coming and going.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log ||
    { echo "cannot start systemd-udevd"; cat /run/udevd.log; exit 1; }
start_xvfb
export DISPLAY=$display  # the installer and the program alike, as on a desktop

# Wine: an overlay of the prefix made on the host, with the installer copied into C:\ (a
# program started from the 9p mount starts much slower).
modprobe overlay 2> /dev/null
mkdir -p /tmp/wine/upper /tmp/wine/work /tmp/wine/prefix
mount -t overlay overlay -o "lowerdir=$prefix,upperdir=/tmp/wine/upper,workdir=/tmp/wine/work" \
    /tmp/wine/prefix || { echo "cannot lay an overlay over $prefix"; exit 1; }
# Wine's own errors only, in the program's output below; no menu entries for the Linux desktop
# (the guest's home is read-only).
export WINEPREFIX=/tmp/wine/prefix WINEDEBUG=err+all,fixme-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# One Wine session for every step: a new session per program start made each start wait for
# Wine's desktop process, which in a busy guest can start later than Wine's own limit, and the
# window then could not be made ("The explorer process failed to start").
"$wineserver" -p
# Wine's desktop process, started ahead of the first window, which would otherwise give it only
# 10 s (see start_program); the installer's run gives it time.
"$wine" explorer.exe /desktop >> "$scratch/setup.log" 2>&1 &
drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Zephan_HID"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zephan Demonstration"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zephan_HID'
cp "$installer" "$drive_c/setup.exe"

must "the installer ran silently and ended with status 0" \
    wine_step 900 "the installer (setup.exe /S)" "$wine" 'C:\setup.exe' /S
must "the program is installed in Program Files" test -f "$installed/Zephan_HID.exe"
check "the Start menu has Zephan Demonstration" test -f "$menu/Zephan Demonstration.lnk"

# The board starts unplugged, so the window first shows no board.
start_board "$board" --unplugged --serial DORLIT-VM
must "virtual board ready, unplugged" board_said ": unplugged"

start_program
must "status red at start (no board)" wait_screen status_red
shot win-1-no-board

echo plug >&7
must "plugging turns the status green" wait_screen status_green
must "the board received the all-off report 00 00" board_said "^LEDs 0x00:"
shot win-2-board-detected

# The LED boxes: P1.16 at (8, 12) of the client area, one every 16 pixels down.
click 16 52
must "ticking P1.18 sends 04" board_said "^LEDs 0x04: P1.16 off, P1.17 off, P1.18 on"
sleep 1  # the report leaves before the box is drawn ticked; the picture shows the tick
shot win-3-p1-18-ticked
click 16 100
must "ticking P1.21 then sends 24" board_said "^LEDs 0x24:.* P1.18 on, .* P1.21 on"
sleep 1
shot win-4-p1-21-ticked

echo press >&7
must "INT1 held: the indicator turns red, the status stays green" \
    wait_screen int1_red_status_green
shot win-5-int1-pressed
echo release >&7
must "INT1 released: the indicator leaves red" wait_screen status_green

# The string buttons, one row every 32 pixels from (123, 22): each label then shows what Wine
# serves for that string, as the program's rules pass it (an empty label leaves no navy).
serial_before=$(navy_in_label 2)
serial_label_changed() { [ "$(navy_in_label 2)" != "$serial_before" ]; }
for row in 0 1 2 3; do click 123 $((22 + 32 * row)); done
wait_until serial_label_changed > /dev/null
must "the program still runs after the string requests" kill -0 "$app_pid"
serial_after=$(navy_in_label 2)
check "the serial number label no longer shows its caption" test "$serial_after" != "$serial_before"
echo "  serial number label: $serial_after navy pixels (0: empty text), the caption had $serial_before"
shot win-6-strings

before=$(lines_of "^LEDs 0x00:")
echo unplug >&7
must "unplugging turns the status red" wait_screen status_red
shot win-7-unplugged

echo plug >&7
must "plugging again turns the status green" wait_screen status_green
check "the board received a fresh all-off report 00 00" wait_until more_lines "^LEDs 0x00:" "$before"
shot win-8-replugged

# Endless plugging: the window and dorlit-ctl.exe watch beside it follow every unplug and plug,
# and neither keeps handles or threads from them (ZEPHAN_VM_WINE_REPLUG_CYCLES, 0 for none).
replug_count=${ZEPHAN_VM_WINE_REPLUG_CYCLES:-10}
if [ "$replug_count" -gt 0 ]; then
    replug_cycles "$replug_count" "$probe"
    shot win-8b-after-replug-cycles
fi

t_close=$(date +%s%N)
close_program
echo "  good board: the program ended $(ms_since "$t_close") ms after the close"

# Again with the board plugged before the program starts, as a user who plugs it in first does:
# the claim at start and its all-off report, a click, INT1, unplug and replug.
all_off=$(lines_of "^LEDs 0x00:")
start_program
must "board plugged at the start: the status turns green" wait_screen status_green
must "the claim at start sent the all-off report 00 00" \
    wait_until more_lines "^LEDs 0x00:" "$all_off"
shot win-9-plugged-at-start
p1_18=$(lines_of "^LEDs 0x04:")
check "good board: a click on P1.18 is drawn" drawn_after_click 2
must "ticking P1.18 sends 04" wait_until more_lines "^LEDs 0x04:" "$p1_18"
sleep 1
shot win-10-plugged-at-start-p1-18-ticked
t_press=$(date +%s%N)
echo press >&7
must "INT1 held: the indicator turns red" wait_screen int1_red_status_green
echo "  good board: the indicator turned red $(ms_since "$t_press") ms after the press"
shot win-11-plugged-at-start-int1-pressed
echo release >&7
must "INT1 released: the indicator leaves red" wait_screen status_green
all_off=$(lines_of "^LEDs 0x00:")
echo unplug >&7
must "unplugging turns the status red" wait_screen status_red
shot win-12-plugged-at-start-unplugged
echo plug >&7
must "plugging again turns the status green" wait_screen status_green
check "the board received a fresh all-off report 00 00" \
    wait_until more_lines "^LEDs 0x00:" "$all_off"
shot win-13-plugged-at-start-replugged

# A board whose firmware stops taking output reports. Wine writes to hidraw itself, so each
# write stays in the kernel for its 5 s; the window must still draw clicks, follow INT1 and
# close amid them. The times are printed beside the good board's above: Wine's HID driver makes
# the stuck writes itself, and INT1 may reach the program late behind them under Wine.
echo "fault output-never-taken" >&7
must "the board stops taking output reports" board_said "^fault output-never-taken\$"
for k in 0 1 2 3 4 5 6 7; do click 16 $((20 + 16 * k)); done
for row in 0 1 2 3; do click 123 $((22 + 32 * row)); done
check "writes stuck: a click on P1.16 is drawn" drawn_after_click 0
t_press=$(date +%s%N)
echo press >&7
check "writes stuck: INT1 held turns the indicator red" wait_screen int1_red_status_green
echo "  writes stuck: the indicator turned red $(ms_since "$t_press") ms after the press"
shot win-14-writes-stuck-int1-pressed
echo release >&7
check "writes stuck: INT1 released, the indicator leaves red" wait_screen status_green
t_close=$(date +%s%N)
close_program
echo "  writes stuck: the program ended $(ms_since "$t_close") ms after the close"

check "the uninstaller ran silently and ended with status 0" \
    wine_step 900 "the uninstaller (Uninstall.exe /S)" \
    "$wine" 'C:\Program Files\Zephan_HID\Uninstall.exe' /S
uninstalled() {  # the uninstaller goes on as a copy of itself after Uninstall.exe has ended
    [ ! -e "$installed" ] && [ ! -e "$menu" ] &&
        ! timeout 300 "$wine" reg query "$uninstall_key" > /dev/null 2>&1
}
check "the uninstaller removed the program, its menu entries and its registry entry" \
    wait_until uninstalled

report
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
