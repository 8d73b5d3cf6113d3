#!/usr/bin/env bash
# Sets up, builds and runs Licht on Debian 12 (bookworm), 13 (trixie) and unstable (sid).
#   tools/setup.sh run    install what is missing, build (Release) and start the program
#   tools/setup.sh test   install what is missing (test tools too), build and run every test;
#                         with LICHT_AUTOPKGTEST=1 also build the Debian package, install it
#                         system-wide and run its autopkgtest (debian/tests/), then purge it
#   tools/setup.sh bench  install what is missing, build (Release) in build-bench/ and run the
#                         benchmarks; prints the table and writes bench/RESULTS.md
#   tools/setup.sh fuzz   install what is missing, build the picture loader's fuzz target with
#                         clang in build-fuzz/ and run it for LICHT_FUZZ_SECONDS (3600)
#   tools/setup.sh deps   install what test needs, and nothing else
#   tools/setup.sh test-release RELEASE
#                         the test command in a fresh minbase chroot of another release
#                         (bookworm, trixie, sid), isolated from this machine (tools/release.sh)
#   tools/setup.sh package-release RELEASE
#                         the Debian package built there as a distribution builds it: only
#                         build-essential and the Build-Depends, not root, no network
# Works as root or as a user who may use sudo; packages already there are not touched.
set -euo pipefail

mode=${1:-}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${LICHT_BUILD_DIR:-$root/build}

run_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libjpeg-dev libxcb1-dev fonts-dejavu-core)
# pytest runs the end-to-end scripts; Pillow reads the pictures they compare.
test_packages=(xvfb xauth x11-utils x11-xserver-utils xdotool openbox imagemagick python3 python3-xlib
               python3-pytest python3-pil
               # GNOME's font on Debian, whose two switch captions fit at different sizes
               fonts-noto-core
               desktop-file-utils appstream dpkg-dev file qt6-base-private-dev
               lintian groff-base man-db)
# The Debian package is built by dpkg-buildpackage with debhelper (tst_package), twice to the
# same bytes or diffoscope's account of why not (tst_reproducible), and its autopkgtest runs
# under autopkgtest's null runner.
test_packages+=(build-essential debhelper autopkgtest diffoscope-minimal)
# The Wayland session test runs the program under a headless weston through Qt's Wayland plugin.
test_packages+=(weston qt6-wayland)
# The screen-reader test talks to the program over the accessibility bus (at-spi2) in a D-Bus
# session of its own, through pyatspi.
test_packages+=(at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-gi dbus)
# The Orca test hears the program through Orca, whose speech goes through speech-dispatcher's
# generic module into a file (the generic module's audio output is ALSA's null device, which
# speech-dispatcher's audio plugins bring); pgrep tells whether another Orca runs.
test_packages+=(orca speech-dispatcher python3-speechd procps)
# The fuzz target needs clang with libFuzzer and the sanitizer runtimes.
test_packages+=(clang libclang-rt-dev)
# The captions at the desktop's font are checked with qt6ct as the platform theme; the GTK
# platform theme, which Qt loads on GNOME, is what the accessibility test's GNOME case runs
# under.
test_packages+=(qt6ct qt6-gtk-platformtheme)
# The window's place is checked under several window managers besides openbox. xfwm4 reads
# its settings from xfconf's daemon, which it starts on a session bus of its own.
test_packages+=(fluxbox icewm xfwm4 xfconf metacity)
# And the managers of GNOME and KDE, mutter and kwin_x11 (with KDE's own window decoration,
# Breeze, without which it draws no frame at all).
test_packages+=(mutter kwin-x11 kwin-style-breeze)
bench_packages=(libbenchmark-dev xvfb xdotool python3 python3-xlib valgrind)

install_missing() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The autopkgtest as Debian's CI runs it: the package built from a copy of the tree, installed
# on this machine by autopkgtest's null runner, debian/tests run against it. The package is
# purged afterwards, so that nothing later starts this installed licht instead of the one it
# builds; a licht package that was installed before is left as the test installed it.
run_autopkgtest() {
    local sudo=() package deb status=0 had_licht=0
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    dpkg-query -W -f='${Status}' licht 2>/dev/null | grep -q "ok installed" && had_licht=1
    # The package the tests just built from a copy of the tree (with changes not yet
    # committed), or a new build where the files have changed since; python3-xlib belongs to
    # the system's Python.
    package="$build/debian-package"
    deb=$(/usr/bin/python3 "$root/tests/debpackage.py" "$package")
    "${sudo[@]}" autopkgtest "$deb" "$package/licht" -- null || status=$?
    if [ "$had_licht" -eq 0 ]; then
        "${sudo[@]}" apt-get purge -y -qq licht
    else
        echo "The licht package installed before is now the one this test built."
    fi
    return "$status"
}

configure_and_build() {
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
    cmake --build "$build"
}

case "$mode" in
deps)
    # What test needs, installed and nothing else done.
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    ;;
run)
    install_missing "${run_packages[@]}"
    configure_and_build -DLICHT_BUILD_TESTS=OFF
    # The program finds its pictures in Bilder/ below the working directory.
    cd "$root"
    exec "$build/licht"
    ;;
test)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    configure_and_build -DLICHT_BUILD_TESTS=ON
    # Everything is installed now: a test that finds a tool missing fails instead of skipping.
    (cd "$build" && LICHT_REQUIRE_TOOLS=1 ctest --output-on-failure --timeout 600)
    if [ "${LICHT_AUTOPKGTEST:-}" = 1 ]; then
        run_autopkgtest
    else
        echo "Not run: the autopkgtest (debian/tests/), which installs the licht package" \
             "system-wide; LICHT_AUTOPKGTEST=1 tools/setup.sh test runs it and purges the" \
             "package afterwards."
    fi
    ;;
bench)
    install_missing "${run_packages[@]}" "${bench_packages[@]}"
    # A folder of its own: the benchmarks want Release without tests, whatever build/ holds.
    bench_build=${LICHT_BENCH_BUILD_DIR:-$root/build-bench}
    cmake -S "$root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DLICHT_BUILD_BENCH=ON -DLICHT_BUILD_TESTS=OFF
    cmake --build "$bench_build" --target licht_benchmarks --parallel "$(nproc)"
    # python3-xlib belongs to the system's Python, whichever python3 comes first on PATH.
    exec /usr/bin/python3 "$root/bench/run_bench.py" --build "$bench_build"
    ;;
fuzz)
    install_missing "${run_packages[@]}" "${test_packages[@]}"
    fuzz_build=${LICHT_FUZZ_BUILD_DIR:-$root/build-fuzz}
    cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ -DLICHT_BUILD_FUZZ=ON -DLICHT_BUILD_TESTS=OFF
    cmake --build "$fuzz_build" --target fuzz_picture fuzz_make_seeds
    mkdir -p "$fuzz_build/seeds" "$fuzz_build/corpus" "$fuzz_build/artifacts"
    "$fuzz_build/fuzz/fuzz_make_seeds" "$fuzz_build/seeds"
    # New finds go to corpus/ (kept between runs), inputs that break an invariant to
    # artifacts/. Limits: a picture may take 256 MiB, so no single allocation needs more
    # than 512 MiB and the whole process not more than 2 GiB; no input may take 30 s.
    exec "$fuzz_build/fuzz/fuzz_picture" -max_total_time="${LICHT_FUZZ_SECONDS:-3600}" \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=30 -print_final_stats=1 \
        -dict="$root/fuzz/jpeg.dict" -artifact_prefix="$fuzz_build/artifacts/" \
        "$fuzz_build/corpus" "$fuzz_build/seeds"
    ;;
test-release)
    exec bash "$root/tools/release.sh" test "${2:?usage: $0 test-release RELEASE}"
    ;;
package-release)
    exec bash "$root/tools/release.sh" package "${2:?usage: $0 package-release RELEASE}"
    ;;
*)
    echo "usage: $0 run|test|bench|fuzz|deps | test-release|package-release RELEASE" >&2
    exit 2
    ;;
esac
