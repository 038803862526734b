# hostile-boards-under-wine.sh: sourced by ctl-linux-and-wine-in-guest.sh once Wine's session runs.
# dorlit-ctl.exe in script mode against a board played whole over usbip's vhci_hcd, whose
# firmware never takes output reports, never answers string requests, or stalls them. Each
# command must end within its bound, timed from the command line to its "# exit" line so that
# Wine's start does not count: leds with one error line and a status that is not 0, well
# before the kernel's own 5 s, which is when Wine's write to hidraw returns. Strings under
# Wine come from what Wine read at the plug, so there the faults decide only how fast.
# Expects the case's helpers (await, check, done_with, exits, seen) and `scratch`, `results`.
# shellcheck shell=bash

# dorlit-ctl's stated bounds: leds 1 s (its write's bound on Windows), strings 2.5 s for the
# first string left unanswered. The leds limit is what tells a cancelled write from one that
# waited for the kernel: just under its 5 s (1.5 s was seen in a busy guest). The strings limit
# is a hang guard with the room the Linux case gives.
hostile_leds_limit_ms=4800
hostile_strings_limit_ms=22500

# timed_command COMMAND LIMIT_MS WANT_ERROR: one script command, timed to its "# exit" line.
timed_command() {
    local command=$1 limit=$2 want_error=$3 n errors_before start elapsed status errors
    n=$(( $(exits "$log") + 1 ))
    errors_before=$(wc -l < "$log_err")
    running="wine hostile ($fault): $command"
    start=$(date +%s%N)
    echo "$command" >&8
    await "wine hostile ($fault): $command ended" done_with "$log" "$n" 60 || return 1
    elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
    status=$(grep '^# exit' "$log" | sed -n "${n}p" | tr -d '\r' | cut -d' ' -f3)
    errors=$(tail -n +$((errors_before + 1)) "$log_err" | tr -d '\r')
    echo "  $command: status $status after $elapsed ms; stderr: ${errors:-(nothing)}"
    check "wine hostile ($fault): $command ended within ${limit} ms" [ "$elapsed" -le "$limit" ]
    if [ "$want_error" = error ] || [ "$status" != 0 ]; then
        check "wine hostile ($fault): $command failed with one error line" \
            failed_with_one_error "$status" "$errors"
    fi
}

failed_with_one_error() {  # failed_with_one_error STATUS STDERR
    [ "$1" != 0 ] && [ "$(printf '%s\n' "$2" | grep -c '^dorlit-ctl: ')" = 1 ] &&
        [ "$(printf '%s\n' "$2" | grep -c .)" = 1 ]
}

hostile_board_do() { echo "$1" >&9; }

# hostile_boards_under_wine PROGRAM...: the whole part, one program start.
hostile_boards_under_wine() {
    local log=$results/windows-hostile.log log_err=$results/windows-hostile.err
    local board_log=$results/hostile-board.log running fault pid
    [ -e /sys/devices/platform/vhci_hcd.0/attach ] || modprobe vhci-hcd 2> /dev/null
    if [ ! -e /sys/devices/platform/vhci_hcd.0/attach ]; then
        check "wine hostile: usbip's vhci_hcd is there" false
        return
    fi
    # The gadget board leaves, so that the hostile board is the only one.
    board_do unplug
    mkfifo "$scratch/hostile.in" "$scratch/hostile-script.in"
    "$board" --transport usbip --serial DORLIT-HOSTILE --lines < "$scratch/hostile.in" \
        > "$board_log" 2>&1 &
    pids+=("$!")
    exec 9> "$scratch/hostile.in"
    running="the hostile board's plug"
    await "wine hostile: the board is plugged" seen "$board_log" ": plugged" 120 || return
    udevadm settle --timeout=120

    "$@" --json --wait 900 script < "$scratch/hostile-script.in" > "$log" 2> "$log_err" &
    pid=$!
    pids+=("$pid")
    exec 8> "$scratch/hostile-script.in"
    fault=good
    running="wine hostile: list (the program's start under Wine)"
    echo list >&8
    if await "wine hostile: list shows the board" done_with "$log" 1 900; then
        for fault in output-never-taken strings-never-answered strings-stalled; do
            hostile_board_do "fault $fault"
            running="the board's fault $fault"
            await "wine hostile: the board plays $fault" seen "$board_log" "^fault $fault\$" 60 ||
                break
            if [ "$fault" = output-never-taken ]; then
                timed_command "leds 0x5A" "$hostile_leds_limit_ms" error || break
            else
                timed_command strings "$hostile_strings_limit_ms" any || break
            fi
        done
    fi
    exec 8>&-
    hostile_board_do "fault good"
    running="wine hostile: the end of the script"
    local name=windows-hostile
    await "wine hostile: the script ended" wait_for_exit "$pid" 300 ||
        kill "$pid" 2> /dev/null
    hostile_board_do quit
    exec 9>&-
    udevadm settle --timeout=120
    board_do plug
}
