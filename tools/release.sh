#!/usr/bin/env bash
# Runs this tree's README commands on another Debian release, in a fresh minbase chroot.
#   tools/release.sh test RELEASE    the README test command (tools/setup.sh test) in a fresh
#                                    chroot of RELEASE (bookworm, trixie, sid, ...)
#   tools/release.sh package RELEASE the Debian package as a distribution builds it: in a fresh
#                                    chroot with only build-essential and the Build-Depends,
#                                    as a user who is not root, without network, tests included
#   tools/release.sh prepare RELEASE a fresh chroot with what the test command installs, left
#                                    for shell
#   tools/release.sh shell RELEASE [COMMAND...]
#                                    a shell (or COMMAND) in the chroot the last run left, with
#                                    the same isolation, after copying the tree as it stands to
#                                    /build/licht again (its build folders stay)
# LICHT_WORK_NAME names the chroot a run works in (work), so that several can be kept.
# The chroots live outside the clone, in LICHT_CHROOT_CACHE (/var/cache/licht/chroots): a
# minbase one per release, made with mmdebstrap from the archive this machine's apt uses
# where missing, and the packages apt downloaded, kept between runs. Each run starts from a
# fresh copy of the minbase one. What runs inside has a PID, mount and network namespace of
# its own, so that its X servers, buses and screen reader see nothing of this machine's and
# the other way round; for the test command the namespace reaches the archive through
# slirp4netns, the package build has no network at all. Needs root (or sudo).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mode=${1:-}
release=${2:-}
cache=${LICHT_CHROOT_CACHE:-/var/cache/licht/chroots}

usage() {
    echo "usage: $0 test|package|prepare RELEASE | shell RELEASE [COMMAND...]" >&2
    exit 2
}
[ -n "$mode" ] && [ -n "$release" ] || usage
case "$release" in *[!a-z0-9-]*) usage ;; esac

if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=LICHT_CHROOT_CACHE,LICHT_WORK_NAME "$0" "$@"
fi

# What this machine needs to make and enter the chroots.
need=()
for tool in mmdebstrap:mmdebstrap slirp4netns:slirp4netns unshare:util-linux git:git rsync:rsync; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || need+=("${tool#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

# The archive the machine's apt uses for Debian itself.
mirror() {
    local uri
    uri=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 2>/dev/null |
        grep -v -- -security | head -n 1)
    echo "${uri:-http://deb.debian.org/debian/}"
}

base=$cache/$release-base
debs=$cache/$release-debs
work=$cache/$release-${LICHT_WORK_NAME:-work}
mkdir -p "$cache" "$debs"

make_base() {
    [ -e "$base/etc/debian_version" ] && return 0
    rm -rf "$base.new"
    # The frozen copy of unstable that some archives keep is past its Valid-Until.
    mmdebstrap --variant=minbase --aptopt='Acquire::Check-Valid-Until "false"' \
        "$release" "$base.new" "$(mirror)"
    mv "$base.new" "$base"
}

fresh_work() {
    rm -rf "$work"
    cp -a "$base" "$work"
    mkdir -p "$work/var/cache/apt/archives"
    find "$debs" -maxdepth 1 -name '*.deb' \
        -exec cp -n -l -t "$work/var/cache/apt/archives" {} + 2>/dev/null || true
    copy_tree
    # slirp4netns answers name lookups at this address.
    echo "nameserver 10.0.2.3" >"$work/etc/resolv.conf"
}

copy_tree() {
    # The tree as it stands, changes not yet committed included, without what is ignored.
    mkdir -p "$work/build/licht"
    # A file is written only where its content differs, and then with the time of writing,
    # so that a build folder in the chroot rebuilds exactly what changed.
    (cd "$root" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        rsync -rlpc --from0 --files-from=- ./ "$work/build/licht/")
}

# Runs "$@" as root in $work with /proc, /sys, /dev, /dev/pts and /dev/shm of its own, in new
# PID, mount and network namespaces; with network=1 the namespace gets slirp4netns's network.
enter() {
    local network=$1
    shift
    local inside
    inside=$(
        cat <<'EOF'
set -e
w=$1; shift
mount --make-rprivate /
mount -t proc proc "$w/proc"
mount -t sysfs sys "$w/sys"
mount -t tmpfs -o mode=755 dev "$w/dev"
for d in null zero full random urandom tty; do
    touch "$w/dev/$d"; mount --bind "/dev/$d" "$w/dev/$d"
done
mkdir -p "$w/dev/pts" "$w/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$w/dev/pts"
ln -sf pts/ptmx "$w/dev/ptmx"
mount -t tmpfs -o mode=1777 shm "$w/dev/shm"
ln -sf /proc/self/fd "$w/dev/fd"
ip link set lo up 2>/dev/null || true
# Wait for slirp4netns's device where the network was asked for.
if [ "$NETWORK" = 1 ]; then
    for _ in $(seq 100); do [ -e "$w/sys/class/net/tap0" ] && break; sleep 0.1; done
fi
exec chroot "$w" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
EOF
    )
    NETWORK=$network unshare -m -n -p -f --kill-child \
        bash -c "$inside" inside "$work" "$@" &
    local child=$! slirp=
    if [ "$network" = 1 ]; then
        # The namespace's first process is unshare's child, bash.
        local ns=
        for _ in $(seq 100); do
            ns=$(pgrep -P "$child" | head -n 1) && [ -n "$ns" ] && break
            sleep 0.05
        done
        slirp4netns --configure --mtu=65520 --disable-host-loopback "$ns" tap0 >/dev/null 2>&1 &
        slirp=$!
    fi
    local status=0
    wait "$child" || status=$?
    [ -z "$slirp" ] || kill "$slirp" 2>/dev/null || true
    keep_debs
    return "$status"
}

# The packages apt downloaded are kept for the next run, as links: each chroot has a folder of
# its own, so that runs of the same release side by side do not wait for each other's apt.
keep_debs() {
    find "$work/var/cache/apt/archives" -maxdepth 1 -name '*.deb' \
        -exec cp -n -l -t "$debs" {} + 2>/dev/null || true
}

case "$mode" in
test)
    make_base
    fresh_work
    echo "== tools/setup.sh test on $release (chroot $work)"
    enter 1 bash -c 'cd /build/licht && LICHT_AUTOPKGTEST=1 bash tools/setup.sh test'
    ;;
package)
    make_base
    fresh_work
    echo "== the package built on $release as a distribution builds it (chroot $work)"
    # With network: build-essential and the Build-Depends, nothing else; a user to build as.
    enter 1 bash -c 'set -e
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            build-essential
        DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
            /build/licht
        useradd --create-home builder
        chown -R builder: /build'
    # Without network, not root.
    enter 0 su builder -s /bin/sh -c \
        'cd /build/licht && if dpkg-buildpackage --no-sign -b >/build/build.log 2>&1; then
             tail -n 5 /build/build.log; ls -l /build/*.deb
         else
             tail -n 80 /build/build.log; exit 1
         fi'
    ;;
prepare)
    make_base
    fresh_work
    enter 1 bash -c 'cd /build/licht && bash tools/setup.sh deps'
    ;;
shell)
    [ -d "$work" ] || { echo "no chroot at $work; run $0 prepare $release first" >&2; exit 1; }
    copy_tree
    shift 2
    [ $# -gt 0 ] || set -- bash
    enter 1 "$@"
    ;;
*) usage ;;
esac
