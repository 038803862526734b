#!/usr/bin/env bash
# Builds Qt for 64-bit Windows (mingw-w64, shared libraries) from Debian's own qt6-base source
# package, the same version as the host's Qt tools (moc, rcc, uic), and installs it into a
# cache folder outside the checkout. The build runs once: a later run finds the finished
# install (its stamp file is written last) and only prints its path. A change of the Qt version
# or of the options below makes a new folder.
#   scripts/build-qt-windows.sh          prints the install folder as its last line (stdout)
#   ZEPHAN_CACHE=/some/folder            where the cache lives (default ~/.cache/zephan)
#   ZEPHAN_JOBS=N                        parallel build jobs (default: the number of cores)
set -euo pipefail
say() { echo "build-qt-windows: $*" >&2; }

triple=x86_64-w64-mingw32
host_tools=qt6-base-dev-tools
qt_package_version="$(dpkg-query -W -f='${Version}' "$host_tools" 2>/dev/null || true)"
if [ -z "$qt_package_version" ]; then
    say "$host_tools is not installed (scripts/install-packages.sh build installs it)"
    exit 1
fi
qt_version="${qt_package_version%%+*}"  # 6.4.2+dfsg-10 -> 6.4.2

# What the program does not use is left out: it shortens the build and the install. The
# windows platform plugin includes a tablet header that Debian's source drops, hence no tablet
# events; dynamic OpenGL stays on unless the OpenGL input itself is "no"; without Direct2D,
# QtGui leaves out the DirectWrite 3 font database that the plugin would still use.
qt_options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_HOST_PATH=/usr
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DFEATURE_pkg_config=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_doubleconversion=OFF
    -DFEATURE_system_textmarkdownreader=OFF
    -DFEATURE_system_libb2=OFF
    -DFEATURE_zstd=OFF
    -DFEATURE_icu=OFF
    -DFEATURE_sql=OFF
    -DFEATURE_network=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_vulkan=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_ico=OFF
    -DFEATURE_direct2d=OFF
    -DFEATURE_directwrite3=OFF
)
# The cross toolchain Qt is built with: the posix-threads compiler, which std::thread needs.
toolchain="set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $triple-gcc-posix)
set(CMAKE_CXX_COMPILER $triple-g++-posix)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
"

options_hash="$(printf '%s\n' "$qt_package_version" "${qt_options[@]}" "$toolchain" |
    sha256sum | cut -c1-12)"
cache="${ZEPHAN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zephan}"
prefix="$cache/qt-$qt_version-mingw-$options_hash"
stamp="$prefix/.zephan-build-complete"
work="$cache/qt-$qt_version-mingw-$options_hash.work"

mkdir -p "$cache"
cache="$(cd "$cache" && pwd -P)"  # Qt refuses to build in a path with symbolic links
# One build at a time: a second caller waits for the first and then reuses its install.
exec 9>"$prefix.lock"
flock 9

if [ -f "$stamp" ]; then
    say "Qt $qt_version for Windows is built already ($prefix)"
    echo "$prefix"
    exit 0
fi

jobs="${ZEPHAN_JOBS:-$(nproc)}"
minutes=$((80 / jobs + 5))
say "building Qt $qt_version for Windows (mingw-w64) once into $prefix:" \
    "about $minutes minutes with $jobs jobs (log: $work/build.log)"
started=$SECONDS

# apt-get source needs a deb-src entry for the main archive; it is derived from the deb entry
# that names the release, so the machine's own mirror serves it.
add_source_entry() {
    local codename
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    if grep -rqsE "^(deb-src|Types:.*deb-src)" /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        say "apt-get source needs a deb-src entry for $codename main; add one as root"
        exit 1
    fi
    local deb822=/etc/apt/sources.list.d/debian.sources
    local list=/etc/apt/sources.list.d/zephan-deb-src
    if [ -f "$deb822" ]; then
        # The stanza whose suites name the release itself, with its Types turned to deb-src.
        awk -v release="$codename" '
            BEGIN { RS = ""; ORS = "\n\n" }
            $0 ~ ("Suites:[^\n]*(^|[ \t])" release "([ \t\n]|$)") {
                sub(/Types:[^\n]*/, "Types: deb-src"); print; exit
            }' "$deb822" >"$list.sources"
        [ -s "$list.sources" ] || rm -f "$list.sources"
    fi
    if [ ! -f "$list.sources" ] && [ -f /etc/apt/sources.list ]; then
        grep -E "^deb [^ ]+ $codename main" /etc/apt/sources.list | head -1 |
            sed 's/^deb /deb-src /' >"$list.list"
        [ -s "$list.list" ] || rm -f "$list.list"
    fi
    if [ ! -f "$list.sources" ] && [ ! -f "$list.list" ]; then
        say "found no deb entry for $codename main to derive a deb-src entry from"
        exit 1
    fi
    apt-get update >&2
}

log="$work/build.log"
fail() {
    say "$1; the end of $log:"
    tail -n 40 "$log" >&2
    exit 1
}

# An interrupted build of the same version and options resumes where it stopped.
rm -rf "$prefix"
if [ ! -f "$work/.source-unpacked" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    add_source_entry
    (cd "$work" && apt-get source --only-source "qt6-base=$qt_package_version") >>"$log" 2>&1 ||
        fail "apt-get source qt6-base=$qt_package_version failed"
    touch "$work/.source-unpacked"
else
    say "resuming the build in $work"
fi
build_dir="$(cd "$work" && pwd -P)"
source_dir="$(find "$build_dir" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)"
[ -n "$source_dir" ] || fail "no unpacked qt6-base source in $work"
build_dir="$build_dir/build"

printf '%s' "$toolchain" >"$work/toolchain.cmake"
cmake -S "$source_dir" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${qt_options[@]}" >>"$log" 2>&1 || fail "configuring Qt failed"
cmake --build "$build_dir" -j "$jobs" >>"$log" 2>&1 || fail "building Qt failed"
cmake --install "$build_dir" >>"$log" 2>&1 || fail "installing Qt failed"

cp "$log" "$prefix/zephan-build.log"
rm -rf "$work"
date -u +%FT%TZ >"$stamp"
say "Qt $qt_version for Windows built in $(((SECONDS - started) / 60)) minutes"
echo "$prefix"
