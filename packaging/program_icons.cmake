# The program's icon as PNG files, one per size (ZEPHAN_ICON_<size>, sizes in
# ZEPHAN_ICON_SIZES), for the desktop's icon theme and the Windows icon files: the pictures kept
# in the tree at 16 to 48 pixels, where each pixel was chosen, and renders of the SVG at 64, 128
# and 256, made at build time by rsvg-convert (Debian package librsvg2-bin) so they always
# follow the SVG. Without rsvg-convert the larger sizes are left out, with a note.
set(ZEPHAN_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/desktop/zephan-hid.svg)
# The program's icon at 32 px; the form's icon, the same picture, at the other small sizes.
set(ZEPHAN_ICON_16 ${PROJECT_SOURCE_DIR}/app/icons/zephan-form-16.png)
set(ZEPHAN_ICON_24 ${PROJECT_SOURCE_DIR}/app/icons/zephan-form-24.png)
set(ZEPHAN_ICON_32 ${PROJECT_SOURCE_DIR}/packaging/desktop/zephan-hid-32.png)
set(ZEPHAN_ICON_48 ${PROJECT_SOURCE_DIR}/app/icons/zephan-form-48.png)
set(ZEPHAN_ICON_SIZES 16 24 32 48)

find_program(ZEPHAN_RSVG_CONVERT rsvg-convert)
if(NOT ZEPHAN_RSVG_CONVERT)
    message(STATUS "rsvg-convert not found (Debian package librsvg2-bin): the program's icon "
                   "at 16 to 48 pixels only")
    return()
endif()
set(rendered)
foreach(size 64 128 256)
    set(ZEPHAN_ICON_${size} ${CMAKE_CURRENT_BINARY_DIR}/icons/zephan-hid-${size}.png)
    add_custom_command(
        OUTPUT ${ZEPHAN_ICON_${size}}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons
        COMMAND ${ZEPHAN_RSVG_CONVERT} --width ${size} --height ${size}
                --output ${ZEPHAN_ICON_${size}} ${ZEPHAN_ICON_SVG}
        DEPENDS ${ZEPHAN_ICON_SVG}
        COMMENT "The program's icon at ${size} pixels"
        VERBATIM)
    list(APPEND rendered ${ZEPHAN_ICON_${size}})
    list(APPEND ZEPHAN_ICON_SIZES ${size})
endforeach()
add_custom_target(program_icons ALL DEPENDS ${rendered})
