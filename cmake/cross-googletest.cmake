# GoogleTest for a cross build: Debian ships it only for the build machine, so find_package(GTest)
# is answered by building its sources (the googletest package, /usr/src/googletest) with the
# cross compiler. Used through CMAKE_PROJECT_TOP_LEVEL_INCLUDES by the windows-cross preset.
set(ZEPHAN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")

macro(zephan_provide_googletest method package)
    if("${package}" STREQUAL "GTest")
        if(NOT TARGET gtest)
            set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
            set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
            add_subdirectory(${ZEPHAN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/_googletest
                             EXCLUDE_FROM_ALL SYSTEM)
        endif()
        set(GTest_FOUND TRUE)
        set(GTEST_FOUND TRUE)
    else()
        # Left to find_package's own search: a <Package>_FOUND set by an earlier search in an
        # enclosing folder would tell it that this provider had answered (Qt6 with another
        # component).
        unset(${package}_FOUND)
    endif()
endmacro()

cmake_language(SET_DEPENDENCY_PROVIDER zephan_provide_googletest SUPPORTED_METHODS FIND_PACKAGE)
