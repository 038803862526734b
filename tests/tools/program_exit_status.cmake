# Runs the built dorlit-ctl with arguments that are refused, or answered, before any device is
# touched, and checks the exit status and that an error is exactly one line on stderr.
#   cmake -DPROGRAM=... [-DEMULATOR=...] -P program_exit_status.cmake
set(cases
    "2|leds|0x100"
    "2|leds|P1.18=on|P1.18=off"
    "2|watch|--count|0"
    "2|frobnicate"
    "2"
    "0|--version"
    "0|--help"
)
set(failures 0)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" words "${case}")
    list(POP_FRONT words expected)
    execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${words}
                    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines errorLines)
    if(NOT status STREQUAL expected)
        message(SEND_ERROR "dorlit-ctl ${words}: status ${status}, expected ${expected}")
    elseif(expected STREQUAL "2" AND NOT (errorLines EQUAL 1 AND err MATCHES "^dorlit-ctl: "))
        message(SEND_ERROR "dorlit-ctl ${words}: stderr is not one error line: ${err}")
    elseif(expected STREQUAL "0" AND NOT err STREQUAL "")
        message(SEND_ERROR "dorlit-ctl ${words}: unexpected stderr: ${err}")
    endif()
endforeach()
