# Runs a built program with the options every program of the project answers without a device
# or a display, --help, -h and --version, and checks the exit status, the first words of the
# answer and that an error is exactly one line on stderr. Standard output on a full disk
# (/dev/full) must give status 1 and that line rather than a silent success. The window program
# runs with no display in its environment: it must answer before Qt looks for one.
#   cmake -DPROGRAM=... -DNAME=... -DVERSION=... [-DEMULATOR=...] -P program_info_options.cmake
# Each case: the expected status, where standard output goes (- for a pipe read to the end,
# full), how the output starts (help, version, or - for no check), the arguments.
set(cases
    "0|-|help|--help"
    "0|-|help|-h"
    "0|-|version|--version"
    "0|-|help|--version|--help"
    "1|full|-|--help"
    "1|full|-|--version"
)
set(usage_line "(^|\n)[Uu]sage: ${NAME} ")
set(starts_version "${NAME} ${VERSION}\n")
set(no_display ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
               --unset=QT_QPA_PLATFORM)
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" words "${case}")
    list(POP_FRONT words expected output start)
    set(out "")
    if(output STREQUAL "full")
        execute_process(COMMAND ${no_display} ${EMULATOR} ${PROGRAM} ${words}
                        OUTPUT_FILE /dev/full RESULT_VARIABLE status ERROR_VARIABLE err
                        TIMEOUT 60)
    else()
        execute_process(COMMAND ${no_display} ${EMULATOR} ${PROGRAM} ${words}
                        RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err
                        TIMEOUT 60)
    endif()
    string(REGEX MATCHALL "\n" newlines "${err}")
    list(LENGTH newlines errorLines)
    set(what "${NAME} ${words} (standard output: ${output})")
    if(NOT status STREQUAL expected)
        message(SEND_ERROR "${what}: status ${status}, expected ${expected}; stderr: ${err}")
    elseif(NOT expected STREQUAL "0" AND NOT (errorLines EQUAL 1 AND err MATCHES "^${NAME}: "))
        message(SEND_ERROR "${what}: stderr is not one error line: ${err}")
    elseif(expected STREQUAL "0" AND NOT err STREQUAL "")
        message(SEND_ERROR "${what}: unexpected stderr: ${err}")
    elseif(start STREQUAL "version" AND NOT out STREQUAL starts_version)
        message(SEND_ERROR "${what}: printed '${out}', expected '${starts_version}'")
    elseif(start STREQUAL "help")
        if(NOT out MATCHES "${usage_line}")
            message(SEND_ERROR "${what}: the help has no line 'usage: ${NAME} ...': ${out}")
        endif()
    endif()
endforeach()
