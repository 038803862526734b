#!/bin/bash
# make-wine-prefix.sh PREFIX  (on the host)
# Makes, once, the Wine prefix that the guest lays a tmpfs overlay over, with Wine's hidraw bus
# on: no SDL bus (it would hide hidraw) and no emulated input devices, and ready for programs on
# a virtual X display (tests/windows/prepare-wine-prefix.sh). A finished prefix (its stamp file
# is written last) is left as it is. Exits 77 with the reason where Wine cannot make a prefix.
set -u
prefix=$1
wine=/usr/lib/wine/wine64
mkdir -p "$(dirname "$prefix")" || exit 2
exec 9> "$prefix.lock" && flock 9  # one maker at a time; the others then find it made
[ -f "$prefix/.zephan-ready" ] && exit 0
[ -x "$wine" ] || { echo "wine64 not found (install wine64)"; exit 77; }

start=$(date +%s)
rm -rf "$prefix"
# No Mono or Gecko installer prompts; no menu entries or file types in the user's home.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Hang guards: making a prefix takes some 20 s on an idle machine.
timeout -k 10 300 "$wine" wineboot -i > /dev/null 2>&1; rc=$?
[ $rc -eq 124 ] && { echo "wineboot -i was still making the prefix after 300 s"; exit 1; }
[ $rc -eq 0 ] || { echo "wineboot cannot make a prefix here"; exit 77; }
key='HKLM\System\CurrentControlSet\Services\winebus'
timeout 120 "$wine" reg add "$key" /v "Enable SDL" /t REG_DWORD /d 0 /f > /dev/null 2>&1 &&
    timeout 120 "$wine" reg add "$key" /v DisableInput /t REG_DWORD /d 1 /f > /dev/null 2>&1 ||
    { echo "cannot set the winebus registry values (or wine reg was still running after 120 s)"; exit 2; }
timeout 120 /usr/lib/wine/wineserver -w ||
    { echo "wineserver was still running after 120 s with the new prefix"; exit 1; }
"$(dirname "$0")/../../windows/prepare-wine-prefix.sh" "$prefix" || exit 2
touch "$prefix/.zephan-ready"
echo "Wine prefix made in $(( $(date +%s) - start )) s"
