#!/usr/bin/env bash
# Soak run, not part of the test command: long runs that look for leaks, races and hangs.
#  1. plug/unplug cycles of a streaming board with writes interleaved (the controller over the
#     simulated backend), under AddressSanitizer + UndefinedBehaviorSanitizer (preset asan) and
#     under ThreadSanitizer (preset tsan), with the process's descriptors and threads counted;
#  2. every fuzzer of outside input: report descriptors, USB string descriptors, recordings,
#     script lines, control lines, USB/IP messages (libFuzzer with AddressSanitizer +
#     UndefinedBehaviorSanitizer), a number of executions each;
#  3. the VM tests on a real kernel (hostile devices and plug/unplug cycles among them) in the
#     asan build;
#  4. Windows through endless replugs: the Windows cross build's Zephan_HID.exe and dorlit-ctl.exe
#     watch beside it, under Wine in the VM, follow the virtual board (a USB gadget) through
#     unplug/plug cycles, with both processes' handles and threads counted after the first cycle
#     and after the last (the case vm.windows_program, run at length).
# Then it prints one figure per line, "name value". Builds reuse build/asan, build/tsan and
# build/windows-cross (against the Qt for Windows that scripts/build-qt-windows.sh keeps).
#
#   scripts/soak.sh [OUT_DIR]            logs and figures go to OUT_DIR (default build/soak)
#   ZEPHAN_SOAK_CYCLES      plug/unplug cycles per sanitizer (default 10000)
#   ZEPHAN_SOAK_FUZZ_RUNS   executions per fuzzer (default 10000000)
#   ZEPHAN_SOAK_VM_CYCLES   plug/unplug cycles on the real kernel (default 300)
#   ZEPHAN_SOAK_WINE_CYCLES unplug/plug cycles of the Windows programs under Wine (default 200)
#   ZEPHAN_JOBS             parallel build jobs (default: the number of processors)
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build test || exit 1

out=${1:-build/soak}
mkdir -p "$out" && out=$(cd "$out" && pwd) || exit 1
cycles=${ZEPHAN_SOAK_CYCLES:-10000}
fuzz_runs=${ZEPHAN_SOAK_FUZZ_RUNS:-10000000}
fuzzers=(report_descriptor string_descriptor recording_reader script_line control_line usbip_message)
vm_cycles=${ZEPHAN_SOAK_VM_CYCLES:-300}
wine_cycles=${ZEPHAN_SOAK_WINE_CYCLES:-200}
jobs=${ZEPHAN_JOBS:-$(nproc)}
hang_limit=14400  # seconds for any one step: only a hang comes near it
failed_steps=()
started=$SECONDS

stage() { echo "=== $1 ($((SECONDS - started)) s)" >&2; }

# step NAME LOG COMMAND...: runs one part within the hang limit; notes a failure or a hang.
step() {
    local name=$1 log=$2; shift 2
    stage "$name"
    timeout -k 30 "$hang_limit" "$@" > "$log" 2>&1
    local rc=$?
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
        echo "HANG: $name was still running after $hang_limit s" | tee -a "$log" >&2
        failed_steps+=("$name")
    elif [ $rc -ne 0 ]; then
        echo "$name failed with status $rc; see $log" >&2
        failed_steps+=("$name")
    fi
}

# property XML NAME: a figure a test recorded with RecordProperty, or 0.
property() {
    grep -o -e "name=\"$2\" value=\"[0-9]*\"" -e " $2=\"[0-9]*\"" "$1" 2> /dev/null |
        grep -o '[0-9]*"$' | tr -d '"' | tail -n 1 | grep . || echo 0
}

# count REGEX FILE...: lines matching the extended REGEX in the files that exist.
count() {
    local regex=$1; shift
    cat "$@" 2> /dev/null | grep -c -E -e "$regex"
}

for preset in asan tsan; do
    [ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" > "$out/configure-$preset.log" 2>&1 ||
        { echo "cmake --preset $preset failed; see $out/configure-$preset.log" >&2; exit 1; }
done
stage "building (asan: everything, tsan: the controller tests)"
cmake --build --preset asan -j "$jobs" > "$out/build-asan.log" 2>&1 &&
    cmake --build --preset tsan -j "$jobs" --target hid_core_tests > "$out/build-tsan.log" 2>&1 ||
    { echo "the build failed; see $out/build-*.log" >&2; exit 1; }
stage "building (windows-cross: the installer and the process probe)"
qt_prefix=$(scripts/build-qt-windows.sh 2> "$out/build-windows.log") &&
    cmake --preset windows-cross -DZEPHAN_WINDOWS_QT_PREFIX="$qt_prefix" >> "$out/build-windows.log" 2>&1 &&
    cmake --build --preset windows-cross -j "$jobs" >> "$out/build-windows.log" 2>&1 ||
    { echo "the Windows cross build failed; see $out/build-windows.log" >&2; exit 1; }

for preset in asan tsan; do
    step "plug/unplug stress ($preset)" "$out/stress-$preset.log" \
        env ZEPHAN_STRESS_CYCLES="$cycles" "build/$preset/tests/hid/hid_core_tests" \
        --gtest_filter='*PlugUnplugStress' --gtest_output="xml:$out/stress-$preset.xml"
done

for fuzzer in "${fuzzers[@]}"; do
    step "$fuzzer fuzzer" "$out/fuzz-$fuzzer.log" \
        tests/linux/fuzz/run-fuzzer.sh "$fuzzer" "$out/fuzz" -runs="$fuzz_runs"
done

# The VM tests read their plug/unplug cycle count inside the guest; that case gets more time.
# The Windows program's case runs in step 4, at length.
vm_results=build/asan/vm-results
step "VM tests (asan)" "$out/vm.log" \
    env ZEPHAN_VM_ENV="ZEPHAN_VM_PLUG_CYCLES ZEPHAN_VM_CASE_LIMIT" \
    ZEPHAN_VM_PLUG_CYCLES="$vm_cycles" ZEPHAN_VM_CASE_LIMIT=$((1200 + 2 * vm_cycles)) \
    ctest --test-dir build/asan -L vm -E '^vm[.]windows_program$' --output-on-failure

# As CTest runs vm.windows_program (tests/windows/CMakeLists.txt), with more cycles and without
# CTest's limit: the case sizes its VM's hang guard by the cycles.
wine_results=build/asan/windows-soak-results
rm -f "$wine_results/replug-figures.txt"
step "Windows programs through unplug/plug cycles (Wine in the VM)" "$out/wine-replug.log" \
    env ZEPHAN_VM_WORK="$PWD/build/asan/vm-work" ZEPHAN_VM_SHARE_RO="$PWD:$PWD/build/asan" \
    ZEPHAN_VM_WINE_REPLUG_CYCLES="$wine_cycles" \
    tests/windows/vm/run-windows-program.sh build/windows-cross/Zephan_HID-*-win64.exe \
    build/asan/tools/virtual_board/dorlit-virtual-board "$wine_results" \
    build/windows-cross/tests/windows/process_probe.exe
stage "done"

# Each program's own output once: the VM cases' logs, not ctest's copies of them.
logs=("$out"/stress-*.log "$out"/fuzz-*.log)
for log in "$vm_results"/*.log build/asan/ctl-vm-results/*.log build/asan/ctl-vm-results/*.err \
           "$out/wine-replug.log"; do
    case "$(basename "$log")" in vm-*) ;; *) [ -f "$log" ] && logs+=("$log") ;; esac
done
{
    for preset in asan tsan; do
        xml=$out/stress-$preset.xml
        echo "stress_cycles_$preset $(property "$xml" cycles)"
        for figure in fds_start fds_end threads_start threads_end; do
            echo "stress_${figure}_$preset $(property "$xml" "$figure")"
        done
    done
    for fuzzer in "${fuzzers[@]}"; do
        executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/fuzz-$fuzzer.log" |
            grep -o '[0-9]*$' | tail -n 1)
        echo "fuzz_executions_$fuzzer ${executions:-0}"
        echo "fuzz_crashes_$fuzzer $(find "$out/fuzz/$fuzzer/artifacts" -type f 2> /dev/null | wc -l)"
    done
    xml=$vm_results/backend_kernel_events.xml
    echo "vm_plug_cycles $(property "$xml" cycles)"
    for figure in fds_start fds_end threads_start threads_end; do
        echo "vm_plug_$figure $(property "$xml" "$figure")"
    done
    read -r vm_failed vm_total < <(grep -o '[0-9]* tests failed out of [0-9]*' "$out/vm.log" |
        awk '{ print $1, $6 }' | tail -n 1)
    vm_skipped=$(count '\*\*\*Skipped' "$out/vm.log")
    echo "vm_tests_passed $(( ${vm_total:-0} - ${vm_failed:-0} - vm_skipped ))"
    echo "vm_tests_failed ${vm_failed:-0}"
    echo "vm_tests_skipped $vm_skipped"
    # The handle and thread counts of Zephan_HID.exe (app) and dorlit-ctl.exe watch (ctl) after
    # the first cycle and after the last.
    grep . "$wine_results/replug-figures.txt" 2> /dev/null || echo "wine_replug_cycles 0"
    echo "leaks $(count 'ERROR: LeakSanitizer' "${logs[@]}")"
    echo "races $(count 'WARNING: ThreadSanitizer' "${logs[@]}")"
    echo "sanitizer_errors $(count 'ERROR: AddressSanitizer|runtime error:' "${logs[@]}")"
    echo "hangs $(( $(count '^HANG:|ERROR: libFuzzer: timeout' "${logs[@]}") +
        $(count '\*\*\*Timeout' "$out/vm.log") + $(count 'still running after' "$out/wine-replug.log") ))"
    echo "failed_steps ${#failed_steps[@]}"
    echo "seconds $((SECONDS - started))"
} | tee "$out/figures.txt"
[ ${#failed_steps[@]} -eq 0 ]
