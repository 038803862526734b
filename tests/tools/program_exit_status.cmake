# Runs a built program, dorlit-ctl or dorlit-virtual-board, with arguments that are refused, or
# answered, before any device is touched, and checks the exit status, that an error is exactly
# one line on stderr, and what --version prints. Where standard output is a full disk
# (/dev/full) or a pipe its reader has closed, dorlit-ctl's answer is an I/O error too, reported
# in one line rather than a silent success or death by SIGPIPE.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -P program_exit_status.cmake
# Each case: the expected status, where standard output goes (- for a pipe read to the end,
# full, closed), the arguments.
get_filename_component(name ${PROGRAM} NAME_WE)
if(name STREQUAL "dorlit-virtual-board")
    set(cases
        "0|-|--version"
        "0|-|--help"
        "0|-|--bogus|--help"
        "2|-|--bogus"
        "2|-|--serial|A-1|--serial|B-2"
        "2|-|--lines=yes"
        "2|-|--speed|2"
        "2|-|--replay|none.rec|--speed|1e-12"
        "2|-|--replay|none.rec|--speed|0.009"
        "2|-|--replay|none.rec|--speed|1001"
        "2|-|--replay|none.rec|--speed|1|--speed|2"
        "2|-|--descriptor|none.hex|--replay|none.rec"
        "1|-|--descriptor|/nonexistent/none.hex"
    )
else()
    set(cases
        "2|-|leds|0x100"
        "2|-|leds|P1.18=on|P1.18=off"
        "2|-|watch|--count|0"
        "2|-|frobnicate"
        "2|-|list|--serial|A-1|--path|/dev/hidraw0"
        "2|-|descriptor|--hex|05 01|--hex|09 02"
        "2|-"
        "0|-|--version"
        "0|-|--help"
        "0|-|leds|--help"
        "1|full|--version"
        "1|full|--help"
        "1|closed|--version"
    )
endif()
# Runs a command with standard output on a pipe whose reader has ended before the command
# starts. (Lines, not semicolons: a semicolon would split the CMake list.)
set(closed_pipe bash -c [[
exec 3> >(exec 0<&-)
wait $!
exec "$@" >&3
]] closed-pipe)
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" words "${case}")
    list(POP_FRONT words expected output)
    if(output STREQUAL "full")
        execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${words} OUTPUT_FILE /dev/full
                        RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 60)
    elseif(output STREQUAL "closed")
        execute_process(COMMAND ${closed_pipe} ${EMULATOR} ${PROGRAM} ${words}
                        RESULT_VARIABLE status ERROR_VARIABLE err TIMEOUT 60)
    else()
        execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${words}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    endif()
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines errorLines)
    set(what "${name} ${words} (standard output: ${output})")
    if(NOT status STREQUAL expected)
        message(SEND_ERROR "${what}: status ${status}, expected ${expected}; stderr: ${err}")
    elseif(NOT expected STREQUAL "0" AND NOT (errorLines EQUAL 1 AND err MATCHES "^${name}: "))
        message(SEND_ERROR "${what}: stderr is not one error line: ${err}")
    elseif(expected STREQUAL "0" AND NOT err STREQUAL "")
        message(SEND_ERROR "${what}: unexpected stderr: ${err}")
    elseif(words STREQUAL "--version" AND output STREQUAL "-"
           AND NOT out MATCHES "^${name} [0-9]+\\.[0-9]+\\.[0-9]+\r?\n$")
        message(SEND_ERROR "${what}: not its name and version: ${out}")
    endif()
endforeach()
