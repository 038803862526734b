# replug_cycles.sh: sourced by program-in-guest.sh (inside the VM). Defines replug_cycles; starts
# nothing by itself. Expects what program-in-guest.sh sets: wine, drive_c, scratch, results,
# fd 7 to the board, the window (window_case_lib.sh's waits) and app_pid.
# shellcheck shell=bash

# probe_settled IMAGE: the probe's figures ("pid N", "handles N", "handles_from S",
# "threads N") for the running process IMAGE, once two readings a second apart agree: a plug
# sets threads and handles going (the claim, its reading thread, Wine's own device thread) that
# can still be settling when the window already shows it. The last reading where they never do.
probe_settled() {
    local previous="" now _
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        now=$(timeout -k 10 120 "$wine" 'C:\process_probe.exe' "$1" 2>> "$scratch/probe.err" |
            tr -d '\r')
        [ -n "$now" ] && [ "$now" = "$previous" ] && break
        previous=$now
        sleep 1
    done
    echo "$now"
}
# kept START END GROWTH: END is a count, at most GROWTH above START.
kept() { [ -n "$1" ] && [ -n "$2" ] && [ "$2" -le $(($1 + $3)) ]; }
figure() { sed -n "s/^$2 //p" <<< "$1"; }  # figure PROBE_OUTPUT NAME

watch_lines() { grep -c " $1 " "$scratch/watch.log"; }  # watch_lines unplugged|plugged
watch_has() { [ "$(watch_lines "$1")" -ge "$2" ]; }     # watch_has EVENT N

# one_cycle N: unplugs and plugs the board once; false when a program missed either.
one_cycle() {
    local before
    before=$(lines_of "^LEDs 0x00:")
    echo unplug >&7
    check_quietly "cycle $1: watch printed its unplugged line" wait_until watch_has unplugged "$1" ||
        return 1
    check_quietly "cycle $1: the window turned red" wait_screen status_red || return 1
    echo plug >&7
    check_quietly "cycle $1: watch printed its plugged line" wait_until watch_has plugged "$1" ||
        return 1
    check_quietly "cycle $1: the window turned green" wait_screen status_green || return 1
    check_quietly "cycle $1: the window sent its all-off report again" \
        wait_until more_lines "^LEDs 0x00:" "$before"
}

# replug_cycles N PROBE: with the window's program running and the board plugged, starts the
# installed dorlit-ctl.exe watch beside it, then unplugs and plugs the board N times. Each cycle
# must reach both programs: watch prints an unplugged and a plugged line, the window turns red
# then green and sends its all-off report anew. Then each program's thread count after the last
# cycle must be that after the first (see the baseline below), its handle count at most a few
# above it (see the allowance below), and the figures
# go to RESULTS/replug-figures.txt as "name value" lines. PROBE is process_probe.exe of the
# windows-cross build. Returns non-zero when a cycle was lost or a count grew.
replug_cycles() {
    local cycles=$1 probe=$2 n t0 start_app start_ctl end_app end_ctl failed_before
    failed_before=$failures
    cp "$probe" "$drive_c/process_probe.exe" || { check "the process probe is there" false; return 1; }
    "$wine" 'C:\Program Files\Zephan_HID\bin\dorlit-ctl.exe' watch > "$scratch/watch.log" \
        2> "$scratch/watch.err" &
    pids+=($!)
    # shellcheck disable=SC2317  # called through wait_until
    watching() { grep -q " watching " "$scratch/watch.log"; }
    check "dorlit-ctl.exe watch started beside the window" wait_until watching || return 1
    t0=$SECONDS
    for ((n = 1; n <= cycles; n++)); do
        one_cycle "$n" || break
        [ $((n % 25)) = 0 ] && echo "  $n cycles in $((SECONDS - t0)) s"
        # The baseline is taken after the first cycle, not before it: both programs are then in
        # the state they end in (the board plugged, found again after an unplug), and what the
        # first replug makes once and keeps (Wine's device objects, the reading thread's
        # handles, caches) is counted on both sides. Compared so, any growth is what cycles leave.
        if [ "$n" = 1 ]; then
            start_app=$(probe_settled Zephan_HID.exe)
            start_ctl=$(probe_settled dorlit-ctl.exe)
        fi
    done
    cycles_done=$((n - 1))
    check "$cycles_done of $cycles unplug/plug cycles reached both programs" [ "$cycles_done" = "$cycles" ]
    echo "  $cycles_done cycles in $((SECONDS - t0)) s"
    end_app=$(probe_settled Zephan_HID.exe)
    end_ctl=$(probe_settled dorlit-ctl.exe)
    check "watch printed one unplugged and one plugged line a cycle" \
        [ "$(watch_lines unplugged)/$(watch_lines plugged)" = "$cycles_done/$cycles_done" ]
    {
        echo "wine_replug_cycles $cycles_done"
        echo "wine_replug_handles_from $(figure "$end_app" handles_from)"
        for side in app ctl; do
            local start end
            [ $side = app ] && start=$start_app end=$end_app || start=$start_ctl end=$end_ctl
            for count in handles threads; do
                echo "wine_replug_${side}_${count}_start $(figure "$start" $count)"
                echo "wine_replug_${side}_${count}_end $(figure "$end" $count)"
            done
        done
    } > "$results/replug-figures.txt"
    sed 's/^/  /' "$results/replug-figures.txt"
    # Threads must come back exactly. Handles may end a few above: the 200-cycle soak under
    # Wine 8 ended 1 (window) and 3 (watch) above the first cycle's count, steady between
    # readings, where a handle kept per cycle would have shown 199; so the allowance is a fixed
    # few, below what one handle a cycle leaves after 10 cycles.
    for side in app ctl; do
        for count in handles threads; do
            local start end growth=0
            [ $count = handles ] && growth=5
            start=$(sed -n "s/^wine_replug_${side}_${count}_start //p" "$results/replug-figures.txt")
            end=$(sed -n "s/^wine_replug_${side}_${count}_end //p" "$results/replug-figures.txt")
            check "$side: $count after cycle $cycles_done ($end) at most $growth above cycle 1's ($start)" \
                kept "$start" "$end" "$growth"
        done
    done
    "$wine" taskkill /f /im dorlit-ctl.exe > /dev/null 2>&1
    [ "$failures" -eq "$failed_before" ]
}

# check_quietly WHAT CONDITION...: as check, but says nothing when it passes (a line per
# cycle step would bury the log).
check_quietly() {
    local what=$1; shift
    "$@" && return 0
    echo "FAIL $what ($SECONDS s)"
    failures=$((failures + 1))
    return 1
}
