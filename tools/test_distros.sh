#!/usr/bin/env bash
# test_distros.sh STEP SUITE ROOT [BUNDLE]: one step of `make test-distros`, which proves the
# committed tree on clean Debian systems; tools/test_distros.py runs the steps, each under a time
# limit, for each suite, and says what they do. The steps:
#   setup     a fresh copy of SUITE's cached system in ROOT (made first when missing, half-made or
#             a week old), with a clone of the bundle BUNDLE in /root/starquill
#   run, check, e2e, package [OUT]
#             the README's commands in that clone, as a newcomer runs them, as root; package
#             copies its .deb into OUT
#   defaults  `make test-desktop-defaults` in that clone, which installs the package with apt
#   sfml      prints the version of libsfml-dev that the system installed
#   enter     runs a command in a system, as root or as its player (make test-release)
#
# Every chroot command runs in its own mount and PID namespaces, so a run that is cut off (timeout,
# Ctrl-C, a killed CI job) leaves nothing mounted and nothing running.
#
# Environment: DISTROS_CACHE (where the systems and apt's downloads are kept:
# /var/cache/starquill/distros), DISTROS_MIRROR (the Debian archive; test_distros.py names the one
# this machine's apt uses).
set -euo pipefail

if [ $# -lt 3 ]; then
    echo "usage: $0 STEP SUITE ROOT [BUNDLE] (make test-distros, or tools/test_distros.py, runs them all)" >&2
    exit 2
fi
cache=${DISTROS_CACHE:-/var/cache/starquill/distros}
mirror=${DISTROS_MIRROR:?DISTROS_MIRROR names the Debian archive}
max_age=$((7 * 24 * 3600))

. "$(dirname "$0")/debian_suites.sh"

# in_root ROOT SUITE COMMAND...: runs COMMAND as root in the chroot ROOT with apt's downloads and
# lists from the cache, in new mount and PID namespaces (when it ends, everything it started ends
# and every mount goes with the namespace); with player=1, as the system's account "player", on
# this machine's DISPLAY.
in_root() {
    local root=$1 suite=$2
    shift 2
    unshare --mount --propagation private --pid --fork --kill-child bash -c '
        set -e
        root=$1 aptcache=$2 player=$3 display=$4; shift 4
        mount -t proc proc "$root/proc"
        mount --bind /sys "$root/sys"
        mount --bind /dev "$root/dev"
        mount --bind /dev/pts "$root/dev/pts"
        mount -t tmpfs tmpfs "$root/dev/shm"
        mount --bind "$aptcache/archives" "$root/var/cache/apt/archives"
        mount --bind "$aptcache/lists" "$root/var/lib/apt/lists"
        if [ -n "$player" ]; then
            # This machine'"'"'s X sockets, for a display of its own that the player'"'"'s game opens.
            mkdir -p "$root/tmp/.X11-unix"
            mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
            exec chroot "$root" /usr/bin/env -i TERM=dumb LANG=C.UTF-8 ${display:+DISPLAY=$display} \
                HOME=/home/player USER=player PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
                setpriv --reuid=player --regid=player --init-groups "$@"
        fi
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' bash "$root" "$cache/apt/$suite" "${player:-}" "${DISPLAY:-}" "$@"
}

# Makes the cached system of SUITE unless a whole one, made from this mirror, is under a week old.
# It is built beside its place and moved there when complete, and its stamp is written last, so
# an interrupted make is never taken for a system.
ensure_base() {
    local suite=$1 base=$cache/base/$1 stamp=$cache/base/$1.made made mirror_made
    if [ -d "$base" ] && [ -f "$stamp" ]; then
        read -r made mirror_made <"$stamp" || true
        if [ "$mirror_made" = "$mirror" ] && [ $(($(date +%s) - ${made:-0})) -lt "$max_age" ]; then
            echo "using the system made $(date -d "@$made" '+%F %T') in $base"
            return
        fi
        echo "the system in $base is a week old or from another mirror: making it again"
    fi
    rm -rf --one-file-system "$base" "$base.new" "$stamp"
    mkdir -p "$cache/base" "$base.new/etc/dpkg/dpkg.cfg.d"
    # These systems live for one run: dpkg need not sync every file it writes (Debian's container
    # images do the same); each run's copy is told so too.
    echo force-unsafe-io >"$base.new/etc/dpkg/dpkg.cfg.d/01unsafe-io"
    local script debs=$cache/apt/$suite/archives
    script=$(debootstrap_script "$suite")
    echo "debootstrap --variant=minbase --include=git,make $suite $base.new $mirror $script"
    # debootstrap mounts /proc and /sys in the new system: in a namespace of their own, an
    # interrupted debootstrap leaves no mount behind. Its downloads are kept with apt's.
    unshare --mount --propagation private --pid --fork --kill-child \
        debootstrap --variant=minbase --include=git,make --cache-dir="$debs" \
        "$suite" "$base.new" "$mirror" ${script:+"$script"}
    if ! is_released "$suite"; then
        echo 'Acquire::Check-Valid-Until "false";' >"$base.new/etc/apt/apt.conf.d/80valid-until"
    fi
    rm -rf "$base.new"/var/cache/apt/archives/*.deb "$base.new"/var/lib/apt/lists/*
    mv "$base.new" "$base"
    echo "$(date +%s) $mirror" >"$stamp"
}

# step_setup SUITE ROOT BUNDLE: a fresh copy of the cached system with a clone of HEAD in /root.
step_setup() {
    local suite=$1 root=$2 bundle=$3
    mkdir -p "$cache/apt/$suite/archives/partial" "$cache/apt/$suite/lists/partial"
    ensure_base "$suite"
    rm -rf --one-file-system "$root"
    mkdir -p "$(dirname "$root")"
    local t0=$SECONDS
    cp -a "$cache/base/$suite" "$root"
    echo "copied the system in $((SECONDS - t0)) s"
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
    mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/01unsafe-io"
    cp "$bundle" "$root/root/starquill.bundle"
    in_root "$root" "$suite" git clone /root/starquill.bundle /root/starquill
    in_root "$root" "$suite" git -C /root/starquill log -1 --format='cloned %h %s'
}

# in_clone SUITE ROOT COMMAND: COMMAND run by bash in the clone of the system in ROOT.
in_clone() {
    in_root "$2" "$1" bash -c "cd /root/starquill && { $3; }"
}

# `make run` has no display here: it passes when it built the program and then said there is no
# display.
step_run() {
    local suite=$1 root=$2 status=0 said="No display to open the game's window on:"
    in_clone "$suite" "$root" 'make run' 2>&1 | tee "$root/make-run.log" || status=$?
    [ -x "$root/root/starquill/build/release/src/app/starquill" ] ||
        { echo "test-distros: make run built no program"; return 1; }
    [ "$status" -ne 0 ] || { echo "test-distros: make run exited 0 without a display"; return 1; }
    grep -qF "$said" "$root/make-run.log" || { echo "test-distros: make run did not say: $said"; return 1; }
}
step_check() { in_clone "$1" "$2" 'make check'; }
step_e2e() { in_clone "$1" "$2" 'make e2e'; }
# step_package SUITE ROOT OUT: `make package`, its .deb copied into OUT, which outlives the system.
step_package() {
    local out=$3 deb
    in_clone "$1" "$2" 'make package'
    deb=$(ls "$2"/root/starquill/build/release/starquill_*.deb)
    mkdir -p "$out"
    rm -f "$out"/starquill_*.deb
    cp "$deb" "$out/"
    echo "the package: $out/${deb##*/}"
}
step_defaults() { in_clone "$1" "$2" 'make test-desktop-defaults'; }
# enter SUITE ROOT [--player] COMMAND...: COMMAND in the system at ROOT, as root or as its player
# (make test-release installs and plays the released game there).
step_enter() {
    local suite=$1 root=$2 player=
    shift 2
    if [ "${1:-}" = --player ]; then
        player=1
        shift
    fi
    player=$player in_root "$root" "$suite" "$@"
}
# shellcheck disable=SC2016 # dpkg-query's field, for dpkg-query to expand
step_sfml() { in_root "$2" "$1" dpkg-query -W -f='${Version}' libsfml-dev; }

declare -F "step_$1" >/dev/null || { echo "$0: no such step: $1" >&2; exit 2; }
"step_$1" "${@:2}"
