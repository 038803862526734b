#!/bin/bash
# ctl_timing_in_guest.sh BOARD PEER_LIST PEER_WRITE NAME=CTL...  (inside the VM, as root)
# Whole-process timings of dorlit-ctl's commands against hidapi programs that do the same, on
# a virtual board on a USB gadget (a real USB device, so the serial number read over control
# requests costs what it costs on hardware; uhid has no USB strings). Each NAME=CTL is a build
# of dorlit-ctl (another commit's, say); the runs alternate between them and the peer,
# ZEPHAN_BENCH_RUNS times (default 20), output dropped. Prints "ctl_<case>_<who>_median_ms"
# and "ctl_<case>_<NAME>_to_peer" lines; with ZEPHAN_BENCH_PROFILE=1 the first build's runs
# are also traced (strace -c, perf stat, LD_DEBUG=statistics) into $ZEPHAN_VM_RESULTS.
set -u
board=$1; peer_list=$2; peer_write=$3; shift 3
runs=${ZEPHAN_BENCH_RUNS:-20}
cases=${ZEPHAN_BENCH_CASES:-leds leds_json list send}
scratch=$(mktemp -d)
names=(); ctls=()
for build in "$@"; do names+=("${build%%=*}"); ctls+=("${build#*=}"); done

if [ ! -e /run/udev/control ]; then
    export SYSTEMD_IGNORE_CHROOT=1
    /lib/systemd/systemd-udevd --daemon --resolve-names=never 2> /run/udevd.log
fi
mkfifo "$scratch/board.in"
"$board" --transport gadget --serial DORLIT-BENCH --lines < "$scratch/board.in" \
    > "$scratch/board.log" 2>&1 &
board_pid=$!
exec 7> "$scratch/board.in"
trap 'exec 7>&-; kill $board_pid 2> /dev/null; wait' EXIT
for _ in $(seq 1200); do grep -q ': plugged' "$scratch/board.log" && break; sleep 0.1; done
udevadm settle --timeout=120
# The kernel may name the hidraw node a little after the gadget's plug line: look again.
path=
for _ in $(seq 600); do
    path=$("$peer_list" | awk 'NR == 1 { print $1 }')
    [ -n "$path" ] && break
    sleep 0.1
done
[ -n "$path" ] || { echo "the gadget board did not appear:"; cat "$scratch/board.log"; exit 1; }

# The command's wall time in microseconds, from bash's clock: the fork and exec are counted
# alike for every program.
elapsed_us() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null 2>> "$scratch/errors" || echo "failed: $*" >> "$scratch/errors"
    local end=$EPOCHREALTIME
    echo $(( ${end/./} - ${start/./} ))
}
median_ms() { sort -n "$1" | awk '{ v[++n] = $1 } END { m = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }
ours_args() {  # the command line of case $1
    case $1 in
        leds) echo "leds 0x5a" ;;
        leds_json) echo "--json leds 0x5a" ;;  # reads the serial number, which the line shows
        list) echo "list" ;;
        send) echo "--path $path send 00 5a" ;;
    esac
}
peer_command() {
    case $1 in
        leds | leds_json) echo "$peer_write 00 5a" ;;
        list) echo "$peer_list" ;;
        send) echo "$peer_write --path $path 00 5a" ;;
    esac
}

for case in $cases; do
    read -r -a args <<< "$(ours_args "$case")"
    read -r -a peer <<< "$(peer_command "$case")"
    "${peer[@]}" > /dev/null 2>&1  # a first run of each, untimed, fills the guest's caches
    for ctl in "${ctls[@]}"; do "$ctl" "${args[@]}" > /dev/null 2>&1; done
    for _ in $(seq "$runs"); do
        for i in "${!ctls[@]}"; do
            elapsed_us "${ctls[$i]}" "${args[@]}" >> "$scratch/$case-${names[$i]}"
            elapsed_us "${peer[@]}" >> "$scratch/$case-peer"
        done
    done
    peer_ms=$(median_ms "$scratch/$case-peer")
    echo "ctl_${case}_peer_median_ms $peer_ms"
    for name in "${names[@]}"; do
        ms=$(median_ms "$scratch/$case-$name")
        echo "ctl_${case}_${name}_median_ms $ms"
        echo "ctl_${case}_${name}_to_peer $(awk -v a="$ms" -v b="$peer_ms" 'BEGIN { printf "%.2f", a / b }')"
    done
done
[ -s "$scratch/errors" ] && { echo "errors:" >&2; sort "$scratch/errors" | uniq -c >&2; }

if [ "${ZEPHAN_BENCH_PROFILE:-0}" = 1 ] && [ -n "${ZEPHAN_VM_RESULTS:-}" ]; then
    out=$ZEPHAN_VM_RESULTS
    for case in $cases; do
        read -r -a args <<< "$(ours_args "$case")"
        read -r -a peer <<< "$(peer_command "$case")"
        strace -f -c -o "$out/strace-c-$case-ours.txt" "${ctls[0]}" "${args[@]}" > /dev/null 2>&1
        strace -f -c -o "$out/strace-c-$case-peer.txt" "${peer[@]}" > /dev/null 2>&1
        # CPU time against wall time: what is left is waiting (threads, the bus, the disk).
        for _ in 1 2 3; do
            perf stat -e task-clock,context-switches,cpu-migrations -- "${ctls[0]}" "${args[@]}" \
                > /dev/null 2>> "$out/perf-stat-$case-ours.txt"
            perf stat -e task-clock,context-switches,cpu-migrations -- "${peer[@]}" \
                > /dev/null 2>> "$out/perf-stat-$case-peer.txt"
        done
        LD_DEBUG=statistics "${ctls[0]}" "${args[@]}" > /dev/null 2> "$out/ld-$case-ours.txt"
        LD_DEBUG=statistics "${peer[@]}" > /dev/null 2> "$out/ld-$case-peer.txt"
    done
    # Where a one-shot command's time goes, step by step: a process that does nothing; the
    # version (the whole command line's parser); a plain line that the LED parser refuses
    # (start and parse); a send to no device (also the backend, the session, the interrupt
    # watch and the listing); the peer's open of no device (its start). Failures are the point
    # here, so they are not counted as errors.
    quiet_us() {
        local start=$EPOCHREALTIME
        "$@" > /dev/null 2>&1
        local end=$EPOCHREALTIME
        echo $(( ${end/./} - ${start/./} ))
    }
    for _ in $(seq "$runs"); do
        quiet_us /bin/true >> "$scratch/true"
        quiet_us "${ctls[0]}" --version >> "$scratch/version"
        quiet_us "${ctls[0]}" leds zz >> "$scratch/parse"
        quiet_us "${ctls[0]}" --path /nonexistent send 00 >> "$scratch/no_device"
        quiet_us "$peer_write" --path /nonexistent 00 >> "$scratch/peer_no_device"
    done
    echo "process_true_median_ms $(median_ms "$scratch/true")"
    echo "ctl_version_median_ms $(median_ms "$scratch/version")"
    echo "ctl_parse_only_median_ms $(median_ms "$scratch/parse")"
    echo "ctl_send_no_device_median_ms $(median_ms "$scratch/no_device")"
    echo "peer_no_device_median_ms $(median_ms "$scratch/peer_no_device")"
fi
exit 0
