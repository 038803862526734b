#!/usr/bin/env bash
# Installs the Debian packages that the given lists name (build, test): as root with apt-get,
# otherwise it prints the one command to run and fails when something is missing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

packages=()
for list in "$@"; do
    while read -r line; do
        line="${line%%#*}"
        for package in $line; do packages+=("$package"); done
    done < "$here/packages-$list.txt"
done

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
else
    echo "Missing Debian packages; install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
