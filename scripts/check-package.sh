#!/usr/bin/env bash
# Builds the Debian package as a release is built and checks it:
#  - the release preset from scratch in build/package, with Debian's build flags (hardening
#    all: stack protector, fortified functions, read-only relocations bound at start);
#  - lintian: no error and no warning, and no hardening tag at any level (each info tag that
#    stays is explained in packaging/debian/lintian-info-tags.txt);
#  - the AppStream data (appstreamcli, without the network) and the desktop entry
#    (desktop-file-validate), as the package installs them;
#  - the files a user looks for: each program's man page, the bash completion, the licence and
#    changelog, the udev rule, the icons, the AppStream data.
# Prints each check and its outcome; exits 1 when any fails.
#   scripts/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build test

build=build/package
jobs="$(nproc)"
export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR=true
started=$SECONDS

# The flags dpkg-buildpackage gives a package's build. CMake reads no CPPFLAGS, so the
# preprocessor's go in front of the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
# The man pages carry the release's date, not the build's.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/debian/changelog -STimestamp)
export SOURCE_DATE_EPOCH

echo "=== release build with Debian's flags in $build ==="
echo "CXXFLAGS: $cxxflags"
echo "LDFLAGS: $ldflags"
rm -rf "$build"
# Warnings as a packager's build has them (cmake/ZephanWarnings.cmake): shown, not fatal, since
# the fortified functions' checks are warnings the presets' builds never see. They are listed
# below.
cmake --preset release -B "$build" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
    -DZEPHAN_WARNINGS_AS_ERRORS=OFF >/dev/null
mkdir -p "$build"
cmake --build "$build" -j "$jobs" >"$build/build.log" 2>&1 ||
    { tail -n 50 "$build/build.log"; echo "FAIL the release build ($build/build.log)"; exit 1; }
warnings=$(grep -c ': warning: ' "$build/build.log" || true)
echo "built in $((SECONDS - started)) s, $warnings compiler warnings with Debian's flags:"
grep ': warning: ' "$build/build.log" | sed 's|^[./]*||; s/^/    /' | sort -u || true
(cd "$build" && cpack -G DEB >/dev/null)
deb=("$build"/zephan-hid_*.deb)
echo "=== ${deb[0]} ($(($(stat -c %s "${deb[0]}") / 1024)) KiB) ==="

failures=0
check() {  # check WHAT COMMAND...: runs COMMAND, its output indented, then PASS or FAIL
    local what=$1 status=0
    shift
    echo "--- $what"
    "$@" 2>&1 | sed 's/^/    /' || status=$?
    if [ "$status" -eq 0 ]; then
        echo "PASS $what"
    else
        echo "FAIL $what"
        failures=$((failures + 1))
    fi
}

lintian_log="$build/lintian.log"
lintian_run() {
    local status=0
    # (Root's run is the one CI makes; lintian's warning about it says nothing of the package.)
    lintian --fail-on error,warning --display-info "${deb[0]}" 2>&1 |
        { grep -v '^running with root privileges is not recommended!$' || true; } |
        tee "$lintian_log" || status=$?
    echo "overridden in the package, with the reason (packaging/debian/lintian-overrides):"
    sed 's/^/  /' packaging/debian/lintian-overrides
    return "$status"
}
check "lintian: no error or warning" lintian_run
check "lintian: no hardening tag (Debian's flags took effect)" \
    bash -c "! grep -E ' hardening-' '$lintian_log'"

root="$build/package-root"
rm -rf "$root"
dpkg-deb -x "${deb[0]}" "$root"
check "AppStream data (appstreamcli validate --no-net)" \
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
check "AppStream data with the desktop entry and icons it names (validate-tree)" \
    appstreamcli validate-tree --no-net "$root"
check "desktop entry (desktop-file-validate)" \
    desktop-file-validate "$root"/usr/share/applications/zephan-hid.desktop

contents=$(dpkg-deb -c "${deb[0]}" | awk '{print $6}' | sed 's|^\./|/|')
expected=(
    /usr/bin/Zephan_HID /usr/bin/dorlit-ctl /usr/bin/dorlit-virtual-board
    /usr/share/man/man1/Zephan_HID.1.gz /usr/share/man/man1/dorlit-ctl.1.gz
    /usr/share/man/man1/dorlit-virtual-board.1.gz
    /usr/share/bash-completion/completions/dorlit-ctl
    /usr/share/doc/zephan-hid/copyright /usr/share/doc/zephan-hid/changelog.Debian.gz
    /usr/lib/udev/rules.d/70-dorlit-board.rules
    /usr/share/applications/zephan-hid.desktop
    /usr/share/metainfo/org.example.zephan_hid.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/zephan-hid.svg
)
for size in 16 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/zephan-hid.png")
done
missing_files() {
    local path missing=0
    for path in "${expected[@]}"; do
        if grep -qxF "$path" <<<"$contents"; then
            echo "$path"
        else
            echo "missing: $path"
            missing=1
        fi
    done
    return "$missing"
}
check "the package holds the man pages, completion, documents, udev rule, icons (dpkg-deb -c)" \
    missing_files
man_pages_render() {
    local page status=0
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        # man's own warnings (bad macros, lines it cannot fit) on standard error.
        if warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) &&
            [ -z "$warnings" ]; then
            echo "${page##*/}: $(zcat "$page" | grep -c '') roff lines, renders without warnings"
        else
            echo "${page##*/}: $warnings"
            status=1
        fi
    done
    return "$status"
}
check "each man page renders without man's warnings" man_pages_render

echo "=== $failures failed checks; $((SECONDS - started)) s ==="
[ "$failures" -eq 0 ]
