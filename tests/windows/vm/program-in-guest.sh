#!/bin/bash
# program-in-guest.sh INSTALLER BOARD PREFIX RESULTS  (inside the VM, as root)
# What a Windows user does, under Wine on a real kernel's USB/HID stack: the installer runs
# silently, then the installed Zephan_HID.exe runs on Xvfb while the virtual board, a USB
# gadget, is plugged, switched, pressed, asked for its serial number, unplugged and plugged
# again. A screenshot of each step goes to RESULTS (win-*.png).
set -u
installer=$1; board=$2; prefix=$3; results=$4
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
for tool in Xvfb xdotool xwd xwdtopnm pnmtopng python3; do
    command -v "$tool" > /dev/null ||
        { echo "Windows program case skipped: $tool not found (install xvfb xdotool x11-apps netpbm)"; exit 77; }
done
scratch=$(mktemp -d)
display=:42
green=0,128,0; red=255,0,0
failures=0
pids=()
window=""

cleanup() {
    [ -e /proc/self/fd/7 ] && { echo quit >&7; exec 7>&-; }
    /usr/lib/wine/wineserver -k 2> /dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    wait 2> /dev/null
}
trap cleanup EXIT

check() {  # check WHAT CONDITION...: reports and counts a failed step
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}
elapsed() { echo "  ($(( $(date +%s) - t0 )) s since the VM case began)"; }

shot() {  # shot NAME: the program's window as RESULTS/NAME.png
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2> /dev/null |
        pnmtopng > "$results/$1.png"
}
colours() {  # prints the count of green and red pixels in the window now
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2> /dev/null > "$scratch/screen.ppm"
    python3 "$here/../../vm/cases/screen_colour_count.py" "$scratch/screen.ppm" "$green" "$red"
}
# wait_screen TEST SECONDS: polls the window until TEST "$green_count" "$red_count" holds.
wait_screen() {
    local test=$1 counts
    for _ in $(seq $(($2 * 2))); do
        counts=$(colours)
        # shellcheck disable=SC2086
        $test $counts && return 0
        sleep 0.5
    done
    echo "  screen had green/red pixels: $counts"
    return 1
}
status_green() { [ "$1" -gt 2000 ] && [ "$2" -lt 100 ]; }
int1_red_status_green() { [ "$1" -gt 2000 ] && [ "$2" -gt 1000 ]; }
status_red() { [ "$1" -lt 100 ] && [ "$2" -gt 4000 ]; }

leds_lines() { grep -c "^LEDs $1:" "$scratch/board.log"; }
# board_said TEXT SECONDS [COUNT]: waits until the board has printed COUNT (1) lines with TEXT.
board_said() {
    for _ in $(seq $(($2 * 5))); do
        [ "$(grep -c -- "$1" "$scratch/board.log")" -ge "${3:-1}" ] && return 0
        sleep 0.2
    done
    echo "  board output:"; sed 's/^/    /' "$scratch/board.log"
    return 1
}
click() {  # click X Y: a left click at X,Y of the window's client area
    DISPLAY=$display xdotool mousemove --window "$window" "$1" "$2" click 1
}
t0=$(date +%s)

# udevd, so that Wine's winebus hears of the gadget's hidraw node coming and going.
export SYSTEMD_IGNORE_CHROOT=1
/lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log ||
    { echo "cannot start systemd-udevd"; cat /run/udevd.log; exit 1; }

Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY=$display  # the installer and the program alike, as on a desktop

# Wine: an overlay of the prefix made on the host; the installer copied into C:\ (a program
# started from the 9p mount starts much slower).
modprobe overlay 2> /dev/null
mkdir -p /tmp/wine/upper /tmp/wine/work /tmp/wine/prefix
mount -t overlay overlay -o "lowerdir=$prefix,upperdir=/tmp/wine/upper,workdir=/tmp/wine/work" \
    /tmp/wine/prefix || { echo "cannot lay an overlay over $prefix"; exit 1; }
# Wine's own errors only, in the program's output below.
export WINEPREFIX=/tmp/wine/prefix WINEDEBUG=err+all,fixme-all WINEDLLOVERRIDES="mscoree,mshtml="
drive_c=$WINEPREFIX/drive_c
cp "$installer" "$drive_c/setup.exe"

"$wine" 'C:\setup.exe' /S > "$scratch/setup.log" 2>&1
check "the installer ran silently and ended with status 0" [ $? -eq 0 ]
/usr/lib/wine/wineserver -w
installed="$drive_c/Program Files/Zephan_HID"
check "the program is installed in Program Files" test -f "$installed/Zephan_HID.exe"
check "the uninstaller is installed" test -f "$installed/Uninstall.exe"
entry=$(find "$drive_c" -path '*Start Menu*' -name 'Zephan Demonstration.lnk' | head -n 1)
check "the Start menu has Zephan Demonstration" test -n "$entry"
echo "  Start-menu entry: ${entry#"$drive_c"/}"
elapsed

# The board starts unplugged, so the window first shows no board.
mkfifo "$scratch/board.ctl"
"$board" --transport gadget --unplugged --serial DORLIT-VM --lines < "$scratch/board.ctl" \
    > "$scratch/board.log" 2>&1 &
pids+=($!)
exec 7> "$scratch/board.ctl"
check "virtual board ready, unplugged" board_said ": unplugged" 20

t_start=$(date +%s)
"$wine" 'C:\Program Files\Zephan_HID\Zephan_HID.exe' > "$scratch/app.log" 2>&1 &
pids+=($!)
app=$!
# A Windows program's first start in the guest takes a minute or more; 420 s is a hang guard.
window=$(DISPLAY=$display timeout 420 xdotool search --sync --onlyvisible \
    --name "^Tolvane Zephan HID Example$" | head -n 1)
check "window shown" test -n "$window"
echo "  the window showed $(( $(date +%s) - t_start )) s after the program's start"
if [ -z "$window" ]; then
    echo "--- no window after 420 s; the program $(kill -0 "$app" 2> /dev/null && echo "still runs" || echo "has ended")"
    xwininfo -root -tree | sed -n '1,30p'
    xwd -display "$display" -root -silent | xwdtopnm 2> /dev/null | pnmtopng > "$results/win-0-screen.png"
    echo "--- program output"; cat "$scratch/app.log"
    exit 1
fi
elapsed

check "status red at start (no board)" wait_screen status_red 60
shot win-1-no-board

echo plug >&7
check "plugging turns the status green" wait_screen status_green 120
check "the board received the all-off report 00 00" board_said "^LEDs 0x00:" 30
shot win-2-board-detected
elapsed

# The LED boxes: P1.16 at (8, 12) of the client area, one every 16 pixels down.
click 16 52
check "ticking P1.18 sends 04" board_said "^LEDs 0x04: P1.16 off, P1.17 off, P1.18 on" 30
shot win-3-p1-18-ticked
click 16 100
check "ticking P1.21 then sends 24" board_said "^LEDs 0x24:.* P1.18 on, .* P1.21 on" 30
shot win-4-p1-21-ticked

echo press >&7
check "INT1 held: the indicator turns red, the status stays green" \
    wait_screen int1_red_status_green 60
shot win-5-int1-pressed
echo release >&7

# The Serial Number button shows what Wine serves for the serial number string.
click 123 86
sleep 5
check "the program still runs after the serial number request" kill -0 "$app"
shot win-6-serial-number

before=$(leds_lines 0x00)
echo unplug >&7
check "unplugging turns the status red" wait_screen status_red 120
shot win-7-unplugged

echo plug >&7
check "plugging again turns the status green" wait_screen status_green 120
check "the board received a fresh all-off report 00 00" \
    board_said "^LEDs 0x00:" 30 $((before + 1))
shot win-8-replugged
elapsed

"$wine" taskkill /im Zephan_HID.exe > /dev/null 2>&1  # WM_CLOSE, as the close button sends
timeout 120 tail --pid="$app" -f /dev/null
check "the program ended when its window was closed" ! kill -0 "$app" 2> /dev/null

echo "--- board output"; cat "$scratch/board.log"
echo "--- program output"; cat "$scratch/app.log"
echo "$failures step(s) failed"
[ "$failures" -eq 0 ]
