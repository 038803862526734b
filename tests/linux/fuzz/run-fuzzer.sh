#!/bin/sh
# Builds the report-descriptor fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   run-fuzzer.sh [BUILD_DIR] [SECONDS]     defaults: build/fuzz, 20
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
out=${1:-$root/build/fuzz}
seconds=${2:-20}
cxx=${CLANGXX:-clang++}

mkdir -p "$out/corpus" "$out/artifacts"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" \
    "$here/report_descriptor_fuzzer.cpp" "$root/platform/hid/linux/report_descriptor.cpp" \
    -o "$out/report_descriptor_fuzzer"

# Seeds: the board's descriptor and a numbered one, so the run starts from real shapes.
printf '\006\000\377\011\001\241\001\025\000\046\377\000\165\010\225\001\011\001\201\002\011\001\221\002\300' \
    > "$out/corpus/seed-board"
printf '\006\000\377\011\001\241\001\205\001\165\010\225\077\011\001\201\002\205\002\225\007\011\001\221\002\300' \
    > "$out/corpus/seed-numbered"

exec "$out/report_descriptor_fuzzer" -max_total_time="$seconds" -max_len=4096 \
    -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$out/corpus"
