#!/usr/bin/env bash
# deployed-program.sh WINE DEPLOY ZIP INSTALLER  (on the host, WINEPREFIX set)
# What a Windows user gets: the packages hold the deployed folder; every DLL that a program or
# plugin there imports is either beside it or one of the system's own; the program is a GUI
# program with its icon and version; started from that folder under Wine on a virtual X
# display it shows its window with the status on red (Wine lists no board here) and ends with
# status 0 when the window is closed; the installer installs it silently and the uninstaller
# removes it again.
set -u
wine=$1; deploy=$2; zip=$3; installer=$4
here=$(cd "$(dirname "$0")" && pwd)
triple=x86_64-w64-mingw32
failures=0
check() {  # check WHAT CONDITION...
    local what=$1; shift
    if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

check "the zip holds the program and the windows platform plugin" \
    sh -c "unzip -l '$zip' | grep -q '/Zephan_HID.exe\$' && unzip -l '$zip' | grep -q '/platforms/qwindows.dll\$'"
check "the installer is a 64-bit Windows program (Wine's 64-bit part runs it)" sh -c "file '$installer' | grep -q 'PE32+ executable.*x86-64'"

# Imports that are neither in the folder nor in the prefix's system32 (nor API sets, which the
# system's loader resolves) would stop the program or a plugin from loading on a user's machine.
system32="$WINEPREFIX/drive_c/windows/system32"
missing=""
while IFS= read -r binary; do
    for dll in $("$triple-objdump" -p "$binary" | sed -n 's/^\tDLL Name: //p'); do
        case "${dll,,}" in api-ms-win-* | ext-ms-win-*) continue ;; esac
        if [ ! -e "$deploy/$dll" ] && [ -z "$(find "$system32" -maxdepth 1 -iname "$dll")" ]; then
            missing="$missing ${binary#"$deploy"/}:$dll"
        fi
    done
done < <(find "$deploy" -iname '*.exe' -o -iname '*.dll')
check "every imported DLL is deployed or the system's${missing:+ (missing:$missing)}" \
    test -z "$missing"

program="$deploy/Zephan_HID.exe"
check "Zephan_HID.exe is a GUI program" \
    sh -c "$triple-objdump -p '$program' | grep -q '^Subsystem.*Windows GUI'"
resources=$("$triple-windres" -i "$program" -O rc 2>/dev/null)
check "Zephan_HID.exe carries its icon" grep -q "^1 14 .*RT_GROUP_ICON" <<<"$resources"
check "Zephan_HID.exe's icon group lists four images" grep -q "Has 4 elements" <<<"$resources"
# lines_match TEXT PATTERN...: every extended regular expression matches a line of TEXT.
lines_match() {
    local text=$1 pattern
    shift
    for pattern in "$@"; do grep -Eq -- "$pattern" <<<"$text" || return 1; done
}
# Each program's version resource: the product, its own file name and the licence.
for exe in Zephan_HID.exe bin/dorlit-ctl.exe; do
    check "$exe carries its version and licence" lines_match \
        "$("$triple-windres" -i "$deploy/$exe" -O rc 2>/dev/null)" '"ProductName", "Zephan_HID"' \
        "\"OriginalFilename\", \"${exe#bin/}\"" '"LegalCopyright", ".* MIT licence"'
done
# bin/, the folder the installer may add to PATH, holds dorlit-ctl.exe alone: it must load no
# DLL of the deployed folder, which Windows would not find there.
foreign=""
for dll in $("$triple-objdump" -p "$deploy/bin/dorlit-ctl.exe" | sed -n 's/^\tDLL Name: //p'); do
    [ -e "$deploy/$dll" ] && foreign="$foreign $dll"
done
check "bin/dorlit-ctl.exe loads none of the deployed DLLs${foreign:+ (it loads:$foreign)}" \
    test -z "$foreign"
check "the installer carries the program's icon at five sizes and its version" lines_match \
    "$("$triple-windres" -i "$installer" -O rc 2>/dev/null)" "Has 5 elements" \
    '"ProductName", "Zephan_HID"' '"LegalCopyright", ".* MIT licence"'

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The window at start: no board, so the status line is red. Its window is found by its title;
# 180 s is a hang guard for a loaded machine (the window shows in about a second).
cat >"$scratch/start.sh" <<'EOF'
set -u
wine=$1; program=$2; scratch=$3; here=$4
"$wine" "$program" >"$scratch/program.log" 2>&1 &
pid=$!
# (xdotool's --sync wait dies of the X error that a window closing amid its search causes.)
window=""
end=$((SECONDS + 180))
while [ -z "$window" ] && [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    window=$(xdotool search --onlyvisible --name "^Tolvane Zephan HID Example$" 2>/dev/null | head -n 1)
done
if [ -z "$window" ]; then
    kill -0 "$pid" 2>/dev/null && echo "  the program still runs, with no window after 180 s" ||
        echo "  the program ended without showing its window"
    echo "  the program's output:"; sed 's/^/    /' "$scratch/program.log"
    kill "$pid" 2>/dev/null; exit 1
fi
for _ in $(seq 60); do
    xwd -id "$window" -silent | xwdtopnm 2>/dev/null >"$scratch/window.ppm"
    read -r green red < <("$here/../vm/cases/screen_colour_count.sh" \
        "$scratch/window.ppm" 0,128,0 255,0,0)
    [ "$green" -lt 100 ] && [ "$red" -gt 4000 ] && break
    sleep 0.5
done
pnmtopng <"$scratch/window.ppm" >"$scratch/window.png"
echo "  green/red pixels at start: $green/$red"
[ "$green" -lt 100 ] && [ "$red" -gt 4000 ] || { kill "$pid"; exit 2; }
"$wine" taskkill /im Zephan_HID.exe >/dev/null 2>&1  # WM_CLOSE, as the close button sends
timeout 120 tail --pid="$pid" -f /dev/null || { echo "  still running 120 s after the close"; kill "$pid"; exit 3; }
wait "$pid"; status=$?
echo "  exit status after the close: $status"
[ "$status" -eq 0 ] || exit 4
EOF
xvfb-run -a -s "-screen 0 1024x768x24" bash "$scratch/start.sh" "$wine" "$program" "$scratch" \
    "$here"
started=$?
check "the deployed program shows its window, red without a board, and ends when closed" \
    test "$started" -eq 0
[ -f "$scratch/window.png" ] && cp "$scratch/window.png" "$deploy/../deployed-window.png"

# The installer, silently, into this prefix and out again: the program in Program Files, the
# Start-menu entry, the entry in the list of installed programs; the uninstaller removes all.
drive_c="$WINEPREFIX/drive_c"
installed="$drive_c/Program Files/Zephan_HID"
menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zephan Demonstration"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zephan_HID'
# run_to_end WHAT COMMAND...: a Wine program, then Wine's own processes (an uninstaller goes on
# as a copy of itself), within hang guards that say which was still running.
run_to_end() {
    local what=$1 status; shift
    timeout -k 10 600 "$@"
    status=$?
    [ $status -eq 124 ] && echo "  $what was still running after 600 s"
    timeout -k 10 600 "$(dirname "$wine")/wineserver" -w ||
        echo "  Wine's processes were still running 600 s after $what"
    return $status
}
run_to_end "the installer" "$wine" "$installer" /S
check "the installer ran silently and ended with status 0" test $? -eq 0
check "the installer put the deployed folder into Program Files" \
    diff -r "$deploy" "$installed" -x Uninstall.exe -q
check "the Start menu has Zephan Demonstration" test -f "$menu/Zephan Demonstration.lnk"
check "the installed programs list Zephan Demonstration" \
    sh -c "'$wine' reg query '$uninstall_key' /v DisplayName 2>/dev/null | grep -q 'Zephan Demonstration'"
check "the list's entry gives the installed size and the README as its links" lines_match \
    "$("$wine" reg query "$uninstall_key" 2>/dev/null | tr -d '\r')" \
    'EstimatedSize +REG_DWORD +0x0*[1-9a-f]' 'HelpLink +REG_SZ +.*\\Zephan_HID\\README\.txt$' \
    'URLInfoAbout +REG_SZ +.*\\Zephan_HID\\README\.txt$'
environment='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
check "a silent install leaves PATH alone" \
    sh -c "! '$wine' reg query '$environment' /v PATH 2>/dev/null | grep -q Zephan_HID"
run_to_end "the uninstaller" "$wine" "$installed/Uninstall.exe" /S
check "the uninstaller removed the program, its menu entries and its registry entry" \
    sh -c "[ ! -e '$installed' ] && [ ! -e '$menu' ] && ! '$wine' reg query '$uninstall_key' >/dev/null 2>&1"

echo "$failures failed checks"
[ "$failures" -eq 0 ]
