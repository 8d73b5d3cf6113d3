#!/usr/bin/env bash
# Remakes every picture the program ships (resources/initial.jpg, Bilder/See_*.jpg and
# resources/icon/licht-*.png, from which the build makes the rows of pixels the program
# carries) from the generator in tools/. The output is the same to the byte on every run, so
# a changed file in git means the painting really changed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-tools"

# Only the generator is built; the tests are left out so that they cannot hold it up.
cmake -S "$root" -B "$build" -DLICHT_BUILD_TOOLS=ON -DLICHT_BUILD_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target licht_assets --parallel
"$build/tools/licht_assets" "$root"
