# any-device-steps.sh: sourced by ctl-linux-and-wine-in-guest.sh. dorlit-ctl's commands for any
# HID device (devices, send, get, read) against the virtual board with a numbered descriptor
# (tests/tools/descriptors/numbered-reports.hex: input 1 of 4 data bytes, output 2 of 2,
# feature 3 of 3) on usbip's vhci_hcd, beside the gadget board; one program start in script
# mode per stack, so that Wine starts once.
# Expects the case's helpers (await, check, done_with, exits, seen, wait_for_exit) and
# `scratch`, `results`, `board`, `here`.
# shellcheck shell=bash

numbered_do() { echo "$1" >&9; }

# script_step COMMAND: one script command; sets `status` and `output` (its standard output
# lines, "# exit" left out) and `errors` (its stderr lines).
script_step() {
    local n errors_before lines_before
    n=$(( $(exits "$log") + 1 ))
    errors_before=$(wc -l < "$log_err")
    lines_before=$(wc -l < "$log")
    running="$name any device: $1"
    echo "$1" >&8
    await "$name any device: $1 ended" done_with "$log" "$n" 600 || return 1
    status=$(grep '^# exit' "$log" | sed -n "${n}p" | tr -d '\r' | cut -d' ' -f3)
    output=$(tail -n +$((lines_before + 1)) "$log" | grep -v '^# exit' | tr -d '\r')
    errors=$(tail -n +$((errors_before + 1)) "$log_err" | tr -d '\r')
    echo "  $1: status $status; ${output:-(no output)}; ${errors:-(nothing on stderr)}"
}

# one_error_line TEXT: the step's stderr is one "dorlit-ctl: TEXT..." line.
one_error_line() {
    [ "$(grep -c . <<< "$errors")" = 1 ] && grep -qF -- "dorlit-ctl: $1" <<< "$errors"
}

# expect_step COMMAND STATUS TEXT: the command ends with STATUS, and TEXT (a fixed string) is in
# its output (status 0) or its one error line (any other status).
expect_step() {
    script_step "$1" || return 1
    check "$name any device: $1 ended with status $2" [ "$status" = "$2" ]
    if [ "$2" = 0 ]; then
        check "$name any device: $1 gave $3" grep -qF -- "$3" <<< "$output"
    else
        check "$name any device: $1 said why in one line" one_error_line "$3"
    fi
}

# any_device_steps NAME PROGRAM...: the whole part on one stack.
any_device_steps() {
    local name=$1; shift
    local log=$results/$name-any.log log_err=$results/$name-any.err
    local board_log=$results/$name-numbered-board.log running pid status output errors device
    device="--device 04CC:1235:NUMBERED-1"
    [ -e /sys/devices/platform/vhci_hcd.0/attach ] || modprobe vhci-hcd 2> /dev/null
    mkfifo "$scratch/$name-numbered.in" "$scratch/$name-any.in"
    "$board" --transport usbip --serial NUMBERED-1 --lines \
        --descriptor "$here/../descriptors/numbered-reports.hex" \
        < "$scratch/$name-numbered.in" > "$board_log" 2>&1 &
    pids+=("$!")
    exec 9> "$scratch/$name-numbered.in"
    running="the numbered board's plug"
    if await "$name any device: the numbered board is plugged" seen "$board_log" ": plugged" 120; then
        udevadm settle --timeout=120
        "$@" --json --wait 900 script < "$scratch/$name-any.in" > "$log" 2> "$log_err" &
        pid=$!
        pids+=("$pid")
        exec 8> "$scratch/$name-any.in"
        any_device_commands
        exec 8>&-
        running="$name any device: the end of the script"
        await "$name any device: the script ended" wait_for_exit "$pid" 300 ||
            kill "$pid" 2> /dev/null
    fi
    numbered_do quit
    exec 9>&-
    udevadm settle --timeout=120
    echo "--- the numbered board's output ($name)"; cat "$board_log"
}

# The commands, in the script fed on fd 8.
any_device_commands() {
    # --wait applies to the first command: under Wine it waits for Wine's start as well.
    expect_step "devices --vid 04CC" 0 '"usage_page":65280,"usage":1,' || return
    check "$name any device: devices lists the numbered device with its serial number" \
        grep -qF '"serial_number":"NUMBERED-1"' <<< "$output"
    check "$name any device: devices lists the gadget board beside it" \
        grep -qF '"serial_number":"DORLIT-VM"' <<< "$output"

    expect_step "send $device 02 11 22" 0 '{"kind":"output","id":2,"bytes":[2,17,34]}' || return
    check "$name any device: the board took output report 2" seen "$board_log" "^report 2: " 60
    expect_step "send --feature $device 03 11 22 33" 0 '"bytes":[3,17,34,51]' || return
    check "$name any device: the board took feature report 3 as sent" \
        seen "$board_log" "^feature report 03: 11 22 33$" 60
    expect_step "get --feature $device 3" 0 '{"kind":"feature","id":3,"bytes":[3,17,34,51]}' ||
        return
    numbered_do "input 01 a1 a2 a3 a4"
    seen "$board_log" "input report of 5 bytes sent" 60
    expect_step "get --input $device 1" 0 '{"kind":"input","id":1,"bytes":[1,161,162,163,164]}' ||
        return

    # A report sent before the program reads is lost: the board sends until two are read.
    local n=$(( $(exits "$log") + 1 )) end=$((SECONDS + 600))
    running="$name any device: read --count 2"
    echo "read $device --count 2 --timeout 600" >&8
    until [ "$(exits "$log")" -ge "$n" ] || [ $SECONDS -ge "$end" ]; do
        numbered_do "input 01 01 02 03 04"
        sleep 1
    done
    check "$name any device: read --count 2 ended with status 0" nth_exit_ok "$log" "$n"
    check "$name any device: read printed two reports" \
        [ "$(grep -c '"id":1,"bytes":\[1,1,2,3,4\]' "$log")" = 2 ]

    # Refusals, each before anything reaches the device. (A device that is not there would be
    # waited for as long as the script's --wait.)
    expect_step "send $device 05 11" 2 "report 05 is not an output report of this device" || return
    expect_step "send $device 02 11 22 33" 2 "4 bytes are longer than output report 02" || return
    expect_step "get --feature $device 1" 2 "report 01 is not a feature report of this device" ||
        return
    expect_step "get --feature 3" 2 "get needs a device" || return
    # With --raw it reaches the device, which refuses it.
    expect_step "get --feature --raw $device 7" 1 "the device refused the request for feature report 07"
}
