# CLI11 (the command lines of dorlit-ctl and dorlit-virtual-board) and nlohmann-json (dorlit-ctl's
# JSON output) as the targets CLI11::CLI11 and nlohmann_json::nlohmann_json. Both are
# header-only, so Debian's packages for the build machine serve every build. A cross build
# searches only under its target's root (cmake/mingw-w64.cmake), where they are not: it takes
# the build machine's headers through a folder of the build tree that holds only these two
# libraries, since /usr/include as a whole would hide the target's own C headers.
if(NOT CMAKE_CROSSCOMPILING)
    find_package(CLI11 2.1 CONFIG REQUIRED)
    find_package(nlohmann_json 3.10 REQUIRED)
    return()
endif()

set(ZEPHAN_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZEPHAN_HOST_HEADERS})
foreach(library IN ITEMS "CLI11|CLI/CLI.hpp" "nlohmann_json|nlohmann/json.hpp")
    string(REPLACE "|" ";" parts "${library}")
    list(GET parts 0 name)
    list(GET parts 1 header)
    find_path(ZEPHAN_HOST_${name}_INCLUDE_DIR ${header} NO_CMAKE_FIND_ROOT_PATH)
    if(NOT ZEPHAN_HOST_${name}_INCLUDE_DIR)
        message(FATAL_ERROR "${header} not found on the build machine: install "
                            "libcli11-dev and nlohmann-json3-dev (scripts/packages-build.txt)")
    endif()
    get_filename_component(folder ${header} DIRECTORY)
    file(CREATE_LINK ${ZEPHAN_HOST_${name}_INCLUDE_DIR}/${folder} ${ZEPHAN_HOST_HEADERS}/${folder}
         SYMBOLIC)
    add_library(${name}::${name} INTERFACE IMPORTED)
    target_include_directories(${name}::${name} SYSTEM INTERFACE ${ZEPHAN_HOST_HEADERS})
endforeach()
