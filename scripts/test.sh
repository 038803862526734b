#!/usr/bin/env bash
# Installs what the tests need, builds from scratch and runs every test:
#  0. Qt for Windows, built once from Debian's source into a cache folder (about 45 minutes on
#     two cores the first time; then reused);
#  1. the Windows cross build (mingw-w64): the program with its installer, and the tests under
#     Wine;
#  2. the AddressSanitizer + UndefinedBehaviorSanitizer build with every test, the VM tests on
#     a real Linux kernel's HID stack included (skipped, with the reason, where qemu cannot run);
#  3. the ThreadSanitizer build of the threaded tests (CTest label "threads");
#  4. short runs of the fuzzers: report descriptors, USB string descriptors and narrow text,
#     recording files, script lines, the virtual board's control lines, USB/IP messages;
#  5. the Debian package, built as a release is and checked: lintian, AppStream, the desktop
#     entry, man pages and completion.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build test

jobs="$(nproc)"
# Every build from scratch, yet an object compiled before, here or in another checkout of the
# project, comes from the cache.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
started=$SECONDS
stage() { echo "=== $1 ($((SECONDS - started)) s) ==="; }

stage "Qt for Windows"
qt_prefix="$(ZEPHAN_JOBS="$jobs" scripts/build-qt-windows.sh)"

stage "windows cross build, tests under Wine"
rm -rf build/windows-cross
ZEPHAN_JOBS="$jobs" ZEPHAN_WINDOWS_QT_PREFIX="$qt_prefix" scripts/test-windows.sh

stage "AddressSanitizer + UndefinedBehaviorSanitizer: every test"
rm -rf build/asan
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "ThreadSanitizer: threaded tests"
rm -rf build/tsan
cmake --preset tsan
threaded_targets=(hid_core_tests hidraw_unit_tests ctl_tests gui_tests window_tests)
cmake --build --preset tsan -j "$jobs" --target "${threaded_targets[@]}"
ctest --preset tsan -j "$jobs"

stage "fuzzers: descriptors, strings, recordings, script lines, control lines, USB/IP"
tests/linux/fuzz/run-fuzzer.sh report_descriptor build/fuzz -max_total_time=20
tests/linux/fuzz/run-fuzzer.sh string_descriptor build/fuzz -max_total_time=5
tests/linux/fuzz/run-fuzzer.sh recording_reader build/fuzz -max_total_time=10
tests/linux/fuzz/run-fuzzer.sh script_line build/fuzz -max_total_time=5
tests/linux/fuzz/run-fuzzer.sh control_line build/fuzz -max_total_time=5
tests/linux/fuzz/run-fuzzer.sh usbip_message build/fuzz -max_total_time=5

stage "Debian package: lintian, AppStream, desktop entry, man pages, completion"
scripts/check-package.sh

stage "done"
echo "All tests passed."
