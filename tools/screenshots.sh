#!/usr/bin/env bash
# Remakes the README's screenshots in docs/: the program runs under Xvfb with openbox, with
# the pictures from this repository's Bilder/, and is shot at start, lamp on, day held,
# alarm and with the error box, and with the lamp on at twice the size (Xft.dpi 192).
#   tools/screenshots.sh            builds the program in build/ (or $LICHT_BUILD_DIR) first
# Needs the test packages (tools/setup.sh test installs them).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LICHT_BUILD_DIR:-$root/build}

cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target licht
# Debian's python3-xlib belongs to the system's interpreter.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$root/tests/e2e/screenshots.py" "$build/licht" "$root/Bilder" "$root/docs"
