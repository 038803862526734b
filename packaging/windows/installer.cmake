# The Windows packages of a deployable folder, made by CPack: a .zip of the folder as it is and an
# NSIS installer of it. Set before including:
#   ZEPHAN_DEPLOY_DIR      the folder (the window program at its root, dorlit-ctl.exe in bin/,
#                          README.txt and LICENSE.txt)
#   ZEPHAN_INSTALLER_ICON  the program's icon as an .ico file, for the installer and uninstaller
#   ZEPHAN_LICENSE_TXT     the licence as the installer shows it
#   ZEPHAN_VENDOR, ZEPHAN_COPYRIGHT, and the project's version and description
set(CPACK_GENERATOR "ZIP;NSIS")
# The values below hold NSIS's $ variables and registry paths' backslashes, written as they are.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME "Zephan_HID")
set(CPACK_PACKAGE_VENDOR "${ZEPHAN_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_SYSTEM_NAME "win64")
set(CPACK_PACKAGE_FILE_NAME "Zephan_HID-${PROJECT_VERSION}-win64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Zephan_HID")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Zephan_HID")
# The packages hold the deployable folder as it is; CPack installs nothing itself.
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "${ZEPHAN_DEPLOY_DIR};.")
set(CPACK_RESOURCE_FILE_LICENSE "${ZEPHAN_LICENSE_TXT}")

# The installer: into Program Files, a Start-menu entry for the program, an uninstaller (with
# its own Start-menu entry) and an entry in the system's list of installed programs.
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_EXECUTABLES "Zephan_HID;Zephan Demonstration")
set(CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
set(CPACK_NSIS_PACKAGE_NAME "Zephan Demonstration")
set(CPACK_NSIS_DISPLAY_NAME "Zephan Demonstration")
set(CPACK_NSIS_INSTALLED_ICON_NAME "Zephan_HID.exe")
set(CPACK_NSIS_MUI_ICON "${ZEPHAN_INSTALLER_ICON}")
set(CPACK_NSIS_MUI_UNIICON "${ZEPHAN_INSTALLER_ICON}")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# A page that offers to add the install folder's bin\ to PATH, for all users or the current one
# (not by default, nor in a silent install). CPack's installer adds <install folder>\bin; only
# dorlit-ctl.exe is there, which carries its runtime inside: the Qt and C++ runtime DLLs beside
# the window program stay off PATH, where another program could load them in place of its own.
set(CPACK_NSIS_MODIFY_PATH ON)
# The entry in the list of installed programs. With no web site, its links open the README
# that the installer puts beside the program (paths, which Windows opens as it opens a file).
set(CPACK_NSIS_URL_INFO_ABOUT "$INSTDIR\\README.txt")
set(CPACK_NSIS_HELP_LINK "$INSTDIR\\README.txt")
set(uninstall_key
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\${CPACK_PACKAGE_INSTALL_REGISTRY_KEY}")
# The size the list shows, in KiB: what the install folder holds once installed.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS
    "\${GetSize} \"$INSTDIR\" \"/S=0K\" $0 $1 $2
  IntFmt $0 \"0x%08X\" $0
  WriteRegDWORD SHCTX \"${uninstall_key}\" \"EstimatedSize\" \"$0\"")
# A 64-bit installer, like the program: it also runs where only 64-bit Windows programs do
# (Wine without its 32-bit part). The installer's own version resource (language 1033, US
# English, as the programs' 0x409).
set(CPACK_NSIS_DEFINES "  Target amd64-unicode
  !include \"FileFunc.nsh\"
  VIProductVersion \"${PROJECT_VERSION}.0\"
  VIFileVersion \"${PROJECT_VERSION}.0\"
  VIAddVersionKey /LANG=1033 \"ProductName\" \"Zephan_HID\"
  VIAddVersionKey /LANG=1033 \"ProductVersion\" \"${PROJECT_VERSION}\"
  VIAddVersionKey /LANG=1033 \"CompanyName\" \"${ZEPHAN_VENDOR}\"
  VIAddVersionKey /LANG=1033 \"FileDescription\" \"Zephan_HID ${PROJECT_VERSION} installer\"
  VIAddVersionKey /LANG=1033 \"FileVersion\" \"${PROJECT_VERSION}\"
  VIAddVersionKey /LANG=1033 \"LegalCopyright\" \"${ZEPHAN_COPYRIGHT}\"")
include(CPack)
