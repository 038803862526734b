# window_case_lib.sh: sourced by the window cases that run inside the VM. Expects `here` (this
# folder), `results` and `display` to be set; sets `scratch`, `failures` and `pids`, starts
# nothing by itself. `window` names the window that shot and colours look at; `app_pid`, once
# set, is the program whose end stops every wait.
# Waits are hang guards sized for an emulated guest on a busy two-core machine (`step_limit`
# seconds for each step); a failed wait says what was still running.
# shellcheck shell=bash
for tool in Xvfb xdotool xwd xwdtopnm pamdepth pnmtopng ppmhist python3; do
    command -v "$tool" > /dev/null ||
        { echo "window case skipped: $tool not found (install xvfb xdotool x11-apps netpbm)"; exit 77; }
done
scratch=$(mktemp -d)
green=0,128,0; red=255,0,0
failures=0
pids=()
step_limit=120
window_limit=300
app_pid=
app_status=

cleanup() {
    [ -e /proc/self/fd/7 ] && { echo quit >&7; exec 7>&-; }
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap cleanup EXIT

check() {  # check WHAT CONDITION...: reports and counts a failed step
    local what=$1; shift
    if "$@"; then echo "PASS $what ($SECONDS s)"; else echo "FAIL $what ($SECONDS s)"; failures=$((failures + 1)); fi
}

shot() {  # shot NAME [WINDOW]: the program's window (or WINDOW) as RESULTS/NAME.png
    xwd -display "$display" -id "${2:-$window}" -silent | xwdtopnm 2>/dev/null |
        pnmtopng > "$results/$1.png"
}

colours() {  # prints the count of green and red pixels in the window now
    # A second visual on the screen (a box over the window) makes xwdtopnm write 16-bit samples.
    xwd -display "$display" -id "$window" -silent | xwdtopnm 2>/dev/null | pamdepth 255 \
        > "$scratch/screen.ppm"
    "$here/screen_colour_count.sh" "$scratch/screen.ppm" "$green" "$red"
}

# still_going WHAT: true while the wait may go on; says why it stops when the program has ended.
still_going() {
    if [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null; then
        [ -n "$app_status" ] || { wait "$app_pid"; app_status=$?; }
        echo "  Zephan_HID ended (status $app_status) while waiting for $1"
        return 1
    fi
}

# wait_screen TEST: polls the window until TEST "$green_count" "$red_count" holds.
wait_screen() {
    local test=$1 counts="" end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ] && still_going "the screen ($test)"; do
        counts=$(colours)
        # shellcheck disable=SC2086
        [ -n "$counts" ] && $test $counts && return 0
        sleep 0.5
    done
    echo "  screen had green/red pixels: $counts; still waiting after $step_limit s for $test"
    return 1
}
status_green() { [ "$1" -gt 2000 ] && [ "$2" -lt 100 ]; }
int1_red_status_green() { [ "$1" -gt 2000 ] && [ "$2" -gt 1000 ]; }
status_red() { [ "$1" -lt 100 ] && [ "$2" -gt 4000 ]; }

board_said() {  # board_said TEXT: waits until the board's output has a line with TEXT
    local end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ] && still_going "the board to say \"$1\""; do
        grep -q -- "$1" "$scratch/board.log" && return 0
        sleep 0.2
    done
    echo "  still waiting after $step_limit s for the board to say \"$1\"; board output:"
    sed 's/^/    /' "$scratch/board.log"
    return 1
}

start_xvfb() {  # the X server on $display
    Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$scratch/xvfb.log" 2>&1 &
    pids+=($!)
    local end=$((SECONDS + step_limit))
    until [ -S "/tmp/.X11-unix/X${display#:}" ]; do
        [ $SECONDS -lt $end ] || { echo "Xvfb still not listening after $step_limit s:"; cat "$scratch/xvfb.log"; exit 1; }
        sleep 0.1
    done
}

# start_board BOARD [OPTION...]: the virtual board on a USB gadget (or on `board_transport`),
# commands through fd 7
start_board() {
    mkfifo "$scratch/board.ctl"
    "$1" --transport "${board_transport:-gadget}" --lines "${@:2}" < "$scratch/board.ctl" \
        > "$scratch/board.log" 2>&1 &
    pids+=($!)
    exec 7> "$scratch/board.ctl"
}

# find_window TITLE: the visible window with that title once it shows, or nothing after
# `window_limit` seconds (or when the program has ended).
# (xdotool's own --sync wait dies of the X error that a window closing amid its search causes,
# as programs' early windows do, so each search is a fresh one.)
find_window() {
    local id end=$((SECONDS + window_limit))
    while [ $SECONDS -lt $end ]; do
        id=$(DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        [ -z "$app_pid" ] || kill -0 "$app_pid" 2>/dev/null || return 1
        sleep 0.5
    done
    return 1
}

# show_window: once the program runs in the background as `app_pid`, waits for its window
# (`window`) and the board's green status; ends the case when no window shows.
show_window() {
    pids+=("$app_pid")
    window=$(find_window "Tolvane Zephan HID Example")
    check "window shown" test -n "$window"
    [ -n "$window" ] || { window_missing; exit 1; }
    check "status green (board detected)" wait_screen status_green
}

# window_missing: after a failed find_window, says why and what the program wrote.
window_missing() {
    still_going "the window" && echo "  Zephan_HID still running, no window after $window_limit s"
    echo "--- program output"; cat "$scratch/app.log"
}

wait_until() {  # wait_until TEST...: polls until TEST holds
    local end=$((SECONDS + step_limit))
    while [ $SECONDS -lt $end ]; do
        "$@" && return 0
        sleep 0.2
    done
    echo "  still waiting after $step_limit s for: $*"
    return 1
}
