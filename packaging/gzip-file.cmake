# Writes OUTPUT as INPUT compressed the way Debian wants documentation (gzip -9n: the best
# compression, no name or time stamp, so the same input always gives the same bytes), after an
# optional FILTER command that reads INPUT on standard input (scdoc, for a man page).
#   cmake -DINPUT=... -DOUTPUT=... [-DFILTER=/usr/bin/scdoc] -P gzip-file.cmake
foreach(variable INPUT OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "gzip-file.cmake needs -D${variable}=...")
    endif()
endforeach()
find_program(ZEPHAN_GZIP gzip REQUIRED)
if(DEFINED FILTER AND NOT FILTER STREQUAL "")
    execute_process(COMMAND ${FILTER} INPUT_FILE ${INPUT}
                    COMMAND ${ZEPHAN_GZIP} -9n -c OUTPUT_FILE ${OUTPUT}.part
                    COMMAND_ERROR_IS_FATAL ANY)
else()
    execute_process(COMMAND ${ZEPHAN_GZIP} -9n -c INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}.part
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
# Renamed whole: a failed filter leaves no half-written page that looks up to date.
file(RENAME ${OUTPUT}.part ${OUTPUT})
