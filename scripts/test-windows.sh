#!/usr/bin/env bash
# Cross-builds the whole program for Windows with mingw-w64 (preset windows-cross): Zephan_HID.exe
# with its deployable folder, .zip and installer, dorlit-ctl.exe and the tests, against the Qt
# for Windows that scripts/build-qt-windows.sh builds once. Then it runs, under Wine, headless,
# in a Wine prefix of its own under the build folder: the test programs (the window's on a
# virtual X display), dorlit-ctl.exe, and the deployed Zephan_HID.exe.
#   scripts/test-windows.sh            configure, build, run the tests
#   ZEPHAN_JOBS=1 scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/windows-cross
jobs="${ZEPHAN_JOBS:-2}"
wine=/usr/lib/wine/wine64
[ -x "$wine" ] || wine="$(command -v wine64)"

# (scripts/test.sh passes the folder it has already asked for.)
qt_prefix="${ZEPHAN_WINDOWS_QT_PREFIX:-$(scripts/build-qt-windows.sh)}"
cmake --preset windows-cross -DZEPHAN_WINDOWS_QT_PREFIX="$qt_prefix"
cmake --build --preset windows-cross -j "$jobs"

export WINEPREFIX="$PWD/$build/wine-prefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts; no menu entries or file types in the user's home.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== making the Wine prefix $WINEPREFIX ==="
    timeout -k 10 600 "$wine" wineboot -i >/dev/null 2>&1 ||
        { echo "wineboot -i failed or was still making the prefix after 600 s"; exit 1; }
    tests/windows/prepare-wine-prefix.sh "$WINEPREFIX"
fi

# Wine keeps a session (its desktop process among others) a few seconds beyond its last program.
# One begun without a display shows no windows, nor does one whose X display has gone, so each
# step with windows begins when the session before it has ended.
wineserver="$(dirname "$wine")/wineserver"
end_wine_session() {
    timeout -k 10 300 "$wineserver" -w || echo "Wine's session was still running after 300 s"
}

status=0
for test in tests/hid/hid_core_tests.exe tests/windows/windows_backend_tests.exe \
            tests/tools/ctl_tests.exe; do
    echo "=== $test (Wine) ==="
    # A hang guard for a loaded machine: each takes seconds.
    rc=0
    timeout -k 10 900 "$wine" "$build/$test" --gtest_brief=1 || rc=$?
    [ "$rc" = 124 ] && echo "$test was still running after 900 s"
    [ "$rc" = 0 ] || status=1
done

# The Qt glue and the window on Qt's windows platform; ctest gives them the DLLs' folders.
echo "=== Qt glue and window tests (Wine, virtual X display) ==="
end_wine_session
xvfb-run -a -s "-screen 0 1024x768x24" ctest --test-dir "$build" -L gui --output-on-failure ||
    status=1

# The program itself: arguments refused before any I/O, a run against Wine's HID stack
# (which lists only Wine's own devices here, so no board), and standard output on a full disk
# and on a pipe whose reader has gone, both I/O errors.
echo "=== dorlit-ctl.exe (Wine) ==="
ctl_exe="$build/tools/ctl/dorlit-ctl.exe"
ctl() { timeout -k 10 300 "$wine" "$ctl_exe" "$@"; }  # a hang guard: status 124
set +e
ctl leds 0x100 2>/dev/null; usage=$?
ctl list 2>/dev/null; list=$?
ctl --version 2>/dev/null >/dev/full; full=$?
# (Windows names a closed pipe in its own words; watch must still know it for one.)
closed_error=$(bash -c 'exec 3> >(exec 0<&-); wait $!; exec "$@" >&3' closed \
    timeout -k 10 300 "$wine" "$ctl_exe" --version 2>&1); closed=$?
closed_error=${closed_error//$'\r'/}  # the Windows C runtime ends its lines with CR LF
set -e
if [ "$usage" != 2 ] || [ "$list" != 3 ] || [ "$full" != 1 ] || [ "$closed" != 1 ]; then
    echo "dorlit-ctl.exe: exit statuses $usage, $list, $full and $closed, expected 2 (usage)," \
         "3 (no board), 1 and 1 (output to a full disk and a closed pipe); 124: still" \
         "running after 300 s"
    status=1
fi
if [ "$closed_error" != "dorlit-ctl: cannot write standard output: Broken pipe" ]; then
    echo "dorlit-ctl.exe on a closed pipe: '$closed_error', expected it named as a broken pipe"
    status=1
fi

echo "=== the deployed Zephan_HID.exe (Wine, virtual X display) ==="
end_wine_session
tests/windows/deployed-program.sh "$wine" "$build/deploy" "$build"/Zephan_HID-*-win64.zip \
    "$build"/Zephan_HID-*-win64.exe || status=1

"$wineserver" -k 2>/dev/null || true
[ "$status" = 0 ] && echo "Windows cross build: all tests passed under Wine."
exit "$status"
