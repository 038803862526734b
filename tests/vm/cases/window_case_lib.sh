# window_case_lib.sh: sourced by the window cases that run inside the VM. Expects `here` (this
# folder), `results` and `display` to be set; sets `scratch`, `failures` and `pids`, starts
# nothing by itself. `window` names the window that shot and colours look at.
# shellcheck shell=bash
for tool in Xvfb xdotool xwd xwdtopnm pamdepth pnmtopng python3; do
    command -v "$tool" > /dev/null ||
        { echo "window case skipped: $tool not found (install xvfb xdotool x11-apps netpbm)"; exit 77; }
done
scratch=$(mktemp -d)
green=0,128,0; red=255,0,0
failures=0
pids=()

cleanup() {
    [ -e /proc/self/fd/7 ] && { echo quit >&7; exec 7>&-; }
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

check() {  # check WHAT CONDITION...: reports and counts a failed step
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

shot() {  # shot NAME [WINDOW]: the program's window (or WINDOW) as RESULTS/NAME.png
    xwd -display "$display" -id "${2:-$window}" -silent | xwdtopnm 2>/dev/null |
        pnmtopng > "$results/$1.png"
}

colours() {  # prints the count of green and red pixels in the window now
    # A second visual on the screen (a box over the window) makes xwdtopnm write 16-bit samples.
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2>/dev/null | pamdepth 255 \
        > "$scratch/screen.ppm"
    python3 "$here/screen_colour_count.py" "$scratch/screen.ppm" "$green" "$red"
}

# wait_screen TEST: polls the window until TEST "$green_count" "$red_count" holds (30 s).
wait_screen() {
    local test=$1 counts
    for _ in $(seq 60); do
        counts=$(colours)
        # shellcheck disable=SC2086
        [ -n "$counts" ] && $test $counts && return 0
        sleep 0.5
    done
    echo "  screen had green/red pixels: $counts"
    return 1
}
status_green() { [ "$1" -gt 2000 ] && [ "$2" -lt 100 ]; }
int1_red_status_green() { [ "$1" -gt 2000 ] && [ "$2" -gt 1000 ]; }
status_red() { [ "$1" -lt 100 ] && [ "$2" -gt 4000 ]; }

board_said() {  # board_said TEXT: waits until the board's output has a line with TEXT (20 s)
    for _ in $(seq 100); do
        grep -q -- "$1" "$scratch/board.log" && return 0
        sleep 0.2
    done
    echo "  board output:"; sed 's/^/    /' "$scratch/board.log"
    return 1
}

start_xvfb() {  # the X server on $display
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

start_board() {  # start_board BOARD: the virtual board on a USB gadget, commands through fd 7
    mkfifo "$scratch/board.ctl"
    "$1" --transport gadget --lines < "$scratch/board.ctl" > "$scratch/board.log" 2>&1 &
    pids+=($!)
    exec 7> "$scratch/board.ctl"
}

wait_until() {  # wait_until TEST...: polls until TEST holds (20 s)
    for _ in $(seq 100); do
        "$@" && return 0
        sleep 0.2
    done
    return 1
}
