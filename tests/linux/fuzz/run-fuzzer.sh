#!/bin/sh
# Builds one of the fuzzers with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it from its seeds, with a bound on its run.
#   run-fuzzer.sh NAME [BUILD_DIR] [LIBFUZZER_OPTION...]
#     NAME               report_descriptor, string_descriptor, recording_reader, script_line,
#                        control_line or usbip_message
#     BUILD_DIR          default build/fuzz; the fuzzer, its corpus and any crash go to BUILD_DIR/NAME
#     LIBFUZZER_OPTION   default -max_total_time=20; e.g. -runs=10000000 for a number of executions
# Ends with libFuzzer's final figures (stat::number_of_executed_units, ...).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
[ $# -ge 1 ] || { sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 2; }
name=$1
out=${2:-$root/build/fuzz}/$name
[ $# -ge 2 ] && shift 2 || shift $#
[ $# -ge 1 ] || set -- -max_total_time=20
cxx=${CLANGXX:-clang++}

mkdir -p "$out/corpus" "$out/artifacts"
case "$name" in
    report_descriptor)
        target="$root/tests/descriptor/fuzz/report_descriptor_fuzzer.cpp"
        sources=""
        for part in descriptor/kernel_acceptance descriptor/descriptor_items descriptor/report_layout \
            descriptor/descriptor_checks descriptor/descriptor_reading descriptor/field_values \
            windows/descriptor_rebuild text/hex_text; do
            sources="$sources $root/platform/hid/$part.cpp"
        done
        max_len=4096
        # The board's descriptor and a numbered one, so the run starts from real shapes.
        printf '\006\000\377\011\001\241\001\025\000\046\377\000\165\010\225\001\011\001\201\002\011\001\221\002\300' \
            > "$out/corpus/seed-board"
        printf '\006\000\377\011\001\241\001\205\001\165\010\225\077\011\001\201\002\205\002\225\007\011\001\221\002\300' \
            > "$out/corpus/seed-numbered"
        ;;
    string_descriptor)
        target="$here/string_descriptor_fuzzer.cpp"
        sources="$root/platform/hid/linux/string_descriptor.cpp $root/platform/hid/text/ansi_text.cpp
                 $root/platform/hid/text/unicode_text.cpp"
        max_len=300  # a capacity byte, then at most 255 bytes of descriptor and some beyond
        # Capacity byte first: "Tolvane" into the program's 254 units, the language list
        # (0x0409) into one unit, and a pair (U+1F600) cut by a capacity of 2.
        printf '\376\020\003T\000o\000l\000v\000a\000n\000e\000' > "$out/corpus/seed-manufacturer"
        printf '\001\004\003\011\004' > "$out/corpus/seed-languages"
        printf '\002\010\003A\000\075\330\000\336' > "$out/corpus/seed-cut-pair"
        ;;
    recording_reader)
        target="$here/recording_reader_fuzzer.cpp"
        sources="$root/tools/recording/recording_reader.cpp $root/tools/recording/recording_time.cpp
                 $root/tools/recording/recording_writer.cpp $root/tools/recording/report_limits.cpp
                 $root/tools/recording/report_series.cpp"
        # The report size limit comes from the kernel's acceptance rule and its module.
        for part in descriptor/kernel_acceptance descriptor/descriptor_items descriptor/report_layout \
            descriptor/descriptor_checks descriptor/descriptor_reading descriptor/field_values \
            text/hex_text text/printable_text text/unicode_text; do
            sources="$sources $root/platform/hid/$part.cpp"
        done
        max_len=4096  # a header and some events; the line and file limits have their own tests
        # The fixtures of the reader's tests: our own form and other tools' styles.
        cp "$root"/tests/tools/recordings/*.rec "$out/corpus/"
        ;;
    script_line)
        target="$root/tests/tools/fuzz/script_line_fuzzer.cpp"
        sources="$root/tools/ctl/input/script_words.cpp $root/platform/hid/text/line_splitter.cpp
                 $root/platform/hid/text/printable_text.cpp $root/platform/hid/text/hex_text.cpp"
        max_len=1024  # a limit byte first: lines from 1 to 128 bytes reach the overlong path
        printf '\040%s\n%s\n' 'descriptor --hex "05 01" # quoted' "list --serial 'it'\\''s'" \
            > "$out/corpus/seed-quotes"
        printf '\010leds 0x01 and far too long\nleds "open\n' > "$out/corpus/seed-overlong"
        ;;
    control_line)
        target="$root/tests/tools/fuzz/control_line_fuzzer.cpp"
        sources="$root/tools/virtual_board/control_command.cpp $root/tools/virtual_board/board_fault.cpp
                 $root/platform/hid/text/line_splitter.cpp $root/platform/hid/text/printable_text.cpp
                 $root/platform/hid/text/hex_text.cpp"
        max_len=1024
        printf '\200press\nrelease\ninput 80 01 ff\nfault strings-stalled\nquit\n' \
            > "$out/corpus/seed-commands"
        printf '\010input 01 02 03 04 05 06\njump\n' > "$out/corpus/seed-overlong"
        ;;
    usbip_message)
        target="$root/tests/tools/fuzz/usbip_message_fuzzer.cpp"
        sources=""
        for part in usbip_message usb_control_endpoint usb_descriptors board_identity board_fault \
            report_store; do
            sources="$sources $root/tools/virtual_board/$part.cpp"
        done
        sources="$sources $root/board/dorlit_board.cpp $root/platform/hid/text/unicode_text.cpp
                 $root/platform/hid/text/hex_text.cpp"
        # GET_REPORT and SET_REPORT go by the descriptor's reports.
        for part in descriptor_items report_layout descriptor_checks descriptor_reading \
            kernel_acceptance; do
            sources="$sources $root/platform/hid/descriptor/$part.cpp"
        done
        max_len=1024  # a fault byte, then a few 48-byte requests
        # GET_DESCRIPTOR (device, 18 bytes) on endpoint 0, then an interrupt IN of 1 byte.
        {
            printf '\000'
            printf '\000\000\000\001\000\000\000\001\000\001\000\002\000\000\000\001\000\000\000\000'
            printf '\000\000\000\000\000\000\000\022\000\000\000\000\000\000\000\000\000\000\000\000'
            printf '\200\006\000\001\000\000\022\000'
            printf '\000\000\000\001\000\000\000\002\000\001\000\002\000\000\000\001\000\000\000\001'
            printf '\000\000\000\000\000\000\000\001\000\000\000\000\000\000\000\000\000\000\000\000'
            printf '\000\000\000\000\000\000\000\000'
        } > "$out/corpus/seed-requests"
        ;;
    *)
        echo "run-fuzzer.sh: no fuzzer $name (report_descriptor, string_descriptor, recording_reader," \
            "script_line, control_line, usbip_message)"
        exit 2 ;;
esac

# shellcheck disable=SC2086
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root" "$target" $sources -o "$out/${name}_fuzzer"

exec "$out/${name}_fuzzer" "$@" -max_len="$max_len" -artifact_prefix="$out/artifacts/" \
    -print_final_stats=1 "$out/corpus"
