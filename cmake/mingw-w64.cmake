# Cross build for 64-bit Windows with Debian's mingw-w64 (the posix-threads compiler, which
# std::thread needs). Which programs link the compiler's runtime statically is the project's
# choice (CMakeLists.txt).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEPHAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEPHAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEPHAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEPHAN_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZEPHAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine (ctest and test discovery alike).
find_program(ZEPHAN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZEPHAN_WINE64 NAMES wine64)
if(ZEPHAN_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEPHAN_WINE64})
endif()
