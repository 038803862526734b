# Warnings for the project's own targets only; third-party headers come in as SYSTEM. The
# presets and CI make them errors; a plain build (a packager's, or one from source) only shows
# them, so a newer or older compiler's new warning does not stop it.
option(ZEPHAN_WARNINGS_AS_ERRORS "Fail the build on a compiler warning" OFF)

function(zephan_warnings target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /permissive- /utf-8)
        if(ZEPHAN_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE /WX)
        endif()
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                                 -Wno-sign-conversion)
        if(ZEPHAN_WARNINGS_AS_ERRORS)
            target_compile_options(${target} PRIVATE -Werror)
        endif()
        # GCC 12 reports "literal" + std::string as an overlapping memcpy once optimised
        # (GCC bug 105329), a false alarm that would fail every Release build.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            target_compile_options(${target} PRIVATE -Wno-restrict)
        endif()
    endif()
endfunction()
