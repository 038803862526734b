# Qt for the Windows cross build: the Qt that scripts/build-qt-windows.sh builds from Debian's
# qt6-base source into a cache folder outside the checkout (once; later runs only print its
# folder). Its tools (moc, rcc, uic) are the host's, from the same Qt version.
set(ZEPHAN_WINDOWS_QT_PREFIX "" CACHE PATH
    "Qt built for Windows; empty: ask scripts/build-qt-windows.sh, which builds it when missing")
if(NOT ZEPHAN_WINDOWS_QT_PREFIX)
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/build-qt-windows.sh
                    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT IS_DIRECTORY "${prefix}")
        message(FATAL_ERROR "No Qt for Windows: scripts/build-qt-windows.sh failed (${status})")
    endif()
    set(ZEPHAN_WINDOWS_QT_PREFIX "${prefix}" CACHE PATH
        "Qt built for Windows; empty: ask scripts/build-qt-windows.sh, which builds it when missing"
        FORCE)
endif()

# The cross toolchain re-roots every search path under its find root, so the Qt prefix becomes a
# root of its own and its lib/cmake the search path (a prefix path equal to a root path would be
# re-rooted onto itself).
list(PREPEND CMAKE_FIND_ROOT_PATH "${ZEPHAN_WINDOWS_QT_PREFIX}")
list(PREPEND CMAKE_PREFIX_PATH "${ZEPHAN_WINDOWS_QT_PREFIX}/lib/cmake")
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, whose tools the cross build runs")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH
    "The host Qt's CMake packages")

# The compiler's runtime DLLs, which Qt's DLLs and the programs with Qt load.
set(ZEPHAN_MINGW_RUNTIME_DLLS "")
foreach(dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        message(FATAL_ERROR "${CMAKE_CXX_COMPILER} knows no ${dll}")
    endif()
    file(REAL_PATH "${path}" path)
    list(APPEND ZEPHAN_MINGW_RUNTIME_DLLS "${path}")
endforeach()

# WINEPATH for programs run from the build folder: Qt's DLLs (Qt finds its plugins beside them)
# and the runtime's. Drive Z: is the Unix root in a Wine prefix; the semicolons that separate
# Windows paths are escaped for CMake lists (a test's ENVIRONMENT).
set(dll_dirs "${ZEPHAN_WINDOWS_QT_PREFIX}/bin")
foreach(dll IN LISTS ZEPHAN_MINGW_RUNTIME_DLLS)
    get_filename_component(dir "${dll}" DIRECTORY)
    list(APPEND dll_dirs "${dir}")
endforeach()
list(REMOVE_DUPLICATES dll_dirs)
list(TRANSFORM dll_dirs PREPEND "Z:")
string(JOIN "\\;" ZEPHAN_WINE_DLL_PATH ${dll_dirs})
