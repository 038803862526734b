#!/usr/bin/env bash
# Installs what the program needs, builds it (release) and starts Zephan_HID. Without a display
# it starts on a virtual X display, so the command works on a headless machine as well.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-packages.sh build

cmake --preset release
cmake --build --preset release --target Zephan_HID -j "$(nproc)"

program=build/release/app/Zephan_HID
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: starting Zephan_HID on a virtual X display (xvfb-run)." >&2
    exec xvfb-run -a "$program"
fi
exec "$program"
