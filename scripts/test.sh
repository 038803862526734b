#!/usr/bin/env bash
# Installs what the tests need, builds from scratch and runs every test: the debug build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, and the ThreadSanitizer build of the
# threaded tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build test

jobs="$(nproc)"
run_preset() {
    local preset="$1"
    echo "=== $preset ==="
    rm -rf "build/$preset"
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$jobs"
    ctest --preset "$preset" -j "$jobs"
}

run_preset debug
run_preset asan
run_preset tsan
echo "All tests passed."
