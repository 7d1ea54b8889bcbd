#!/usr/bin/env bash
# arm64.sh COMMAND SUITE: Starquill for 64-bit ARM (Debian's arm64), built and proven on an amd64
# Debian machine, as root. Each command is one step of `make package-arm64` or `make test-arm64`:
#
#   buildsys SUITE      the cross-build system of SUITE (bookworm, trixie, forky): a minimal amd64
#                       Debian made with debootstrap, given the arm64 architecture, Debian's
#                       crossbuild-essential-arm64, qemu-user-static and the :arm64 libraries the
#                       game links. Kept in the cache; made again when missing, half-made, a week
#                       old, from another mirror or for another package list.
#   package SUITE       a clone of HEAD cross-built there with the arm64 preset, its Debian package
#                       made by cpack (Depends from the arm64 libraries), its metainfo validated
#                       and lintian run on it: build/arm64/SUITE/starquill_VERSION_arm64.deb
#   reproducible SUITE  a second clone of HEAD, made after the package step's in a folder of
#                       another name, built and packaged: the two .deb files compared byte for byte
#   unit SUITE          the arm64-debug preset's unit tests, cross-built and run by CTest under
#                       qemu-aarch64 (the toolchain's emulator), those that draw under Xvfb
#   system SUITE        a clean Debian arm64 system of SUITE: debootstrap --arch arm64, its second
#                       stage run under qemu through binfmt_misc. Kept in the cache like buildsys.
#   install SUITE       a fresh copy of that system, a player account in it, and the package of
#                       `package` installed with apt, which fetches what its Depends name
#   play SUITE          the installed game played in Xvfb and its list tool used, as that player
#                       (tests/e2e/test_arm64_system.py: Xvfb and xdotool here, the game there)
#   remove SUITE        apt-get remove starquill, after which the player's folder is as it was
#   enter SUITE [--player] COMMAND...
#                       runs COMMAND in the installed system (as its player with --player), or in
#                       the copy of the system that ARM64_ROOT names
#
# Nothing is added to this machine's own dpkg or apt: the arm64 architecture and the packages live
# in the cached systems. arm64 programs run under qemu-user: qemu-aarch64-static -L / inside the
# cross-build system, and in the arm64 system through binfmt_misc, registered in a user namespace
# of the command's own (Linux 6.7 and later give each one its own binfmt_misc), so that nothing is
# registered for this machine. Every chroot runs in mount and PID namespaces of its own, so a
# command that is cut off leaves nothing mounted and nothing running.
#
# Environment:
#   ARM64_CACHE            the cache (/var/cache/starquill/arm64)
#   ARM64_MIRROR           the Debian archive (default: the one this machine's apt uses)
#   ARM64_BUILD_PACKAGES   the cross-build system's own (amd64) packages  } the Makefile's lists
#   ARM64_LIBRARY_PACKAGES the :arm64 packages installed beside them      }
#   ARM64_OUT              where `package` puts the .deb (build/arm64/SUITE of this clone)
#   JOBS                   parallel jobs (the number of cores)
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cache=${ARM64_CACHE:-/var/cache/starquill/arm64}
jobs=${JOBS:-$(nproc)}
max_age=$((7 * 24 * 3600))

say() { printf '%s\n' "$*" >&2; }
die() { say "arm64: $*"; exit 2; }

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, unshare and chroot): run it with sudo"

# The archive this machine's apt reads Debian from, so the systems come from the same place.
mirror=${ARM64_MIRROR:-$(python3 "$repo/tools/debian_archive.py" archive)} ||
    die "found no Debian archive in apt's sources: set ARM64_MIRROR"

# The machine's own release, the default suite.
machine_suite() { . /etc/os-release && printf '%s\n' "${VERSION_CODENAME:-bookworm}"; }

. "$repo/tools/debian_suites.sh"
. "$repo/tools/player_folder.sh"

# mounts ROOT APTCACHE: the mounts a chroot needs, made in the caller's own mount namespace.
mount_system() {
    local root=$1 aptcache=$2
    mount -t proc proc "$root/proc"
    # Recursive, as a user namespace may only take /sys and /dev with the mounts inside them.
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mkdir -p "$aptcache/archives/partial" "$aptcache/lists/partial"
    mount --bind "$aptcache/archives" "$root/var/cache/apt/archives"
    mount --bind "$aptcache/lists" "$root/var/lib/apt/lists"
}

# in_build SUITE COMMAND...: runs COMMAND as root in the cross-build system of SUITE, with apt's
# downloads, ccache's cache and the run's work folder (/root/work) from the cache. With emulated=1
# in its environment, arm64 programs that COMMAND starts run under qemu too (in_emulated), as the
# unit tests' own programs do when they start the list tool.
in_build() {
    local suite=$1
    shift
    local root=$cache/build/$suite wrap=()
    if [ -n "${emulated:-}" ]; then wrap=(in_emulated); fi
    mkdir -p "$cache/ccache/$suite" "$cache/work/$suite-build"
    "${wrap[@]}" unshare --mount --propagation private --pid --fork --kill-child bash -c '
        set -e
        root=$1 aptcache=$2 ccache=$3 work=$4; shift 4
        '"$(declare -f mount_system)"'
        mount_system "$root" "$aptcache"
        mkdir -p "$root/var/cache/ccache" "$root/root/work"
        mount --bind "$ccache" "$root/var/cache/ccache"
        mount --bind "$work" "$root/root/work"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            CCACHE_DIR=/var/cache/ccache CCACHE_BASEDIR=/root/work CCACHE_NOHASHDIR=1 \
            CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache "$@"
    ' bash "$root" "$cache/apt/$suite-amd64" "$cache/ccache/$suite" "$cache/work/$suite-build" "$@"
}

# The magic of a 64-bit little-endian ARM ELF program, as qemu-user-static's binfmt entry has it;
# the F flag opens the emulator at once, so that it runs programs inside a chroot too.
binfmt_aarch64=':qemu-aarch64:M::\x7f\x45\x4c\x46\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-aarch64-static:FP'

# in_emulated COMMAND...: runs COMMAND in a user namespace of its own, whose ids are this machine's
# (root is root, each account itself), with new mount and PID namespaces and a binfmt_misc of its
# own in which qemu-aarch64-static runs arm64 programs. The namespace's ids are mapped from here
# once its first process has made it; that process waits for them before it goes on.
in_emulated() {
    local pid ours
    ours=$(readlink /proc/self/ns/user)
    setpriv --pdeathsig KILL unshare --user --mount --propagation private --pid --fork --kill-child bash -c '
        until grep -q . /proc/self/uid_map 2>/dev/null && grep -q . /proc/self/gid_map 2>/dev/null; do
            sleep 0.02
        done
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
        printf "%s" "$0" >/proc/sys/fs/binfmt_misc/register
        exec "$@"
    ' "$binfmt_aarch64" "$@" &
    pid=$!
    until [ "$(readlink "/proc/$pid/ns/user" 2>/dev/null)" != "$ours" ]; do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    echo '0 0 4294967295' >"/proc/$pid/uid_map"
    echo '0 0 4294967295' >"/proc/$pid/gid_map"
    wait "$pid"
}

# in_system ROOT SUITE [--player] COMMAND...: runs COMMAND in the arm64 system at ROOT, as root or
# as its player (with HOME /home/player), with this machine's X sockets for the player's display.
in_system() {
    local root=$1 suite=$2 player=
    shift 2
    if [ "${1:-}" = --player ]; then
        player=1
        shift
    fi
    in_emulated bash -c '
        set -e
        root=$1 aptcache=$2 player=$3 display=$4; shift 4
        '"$(declare -f mount_system)"'
        mount_system "$root" "$aptcache"
        mkdir -p "$root/tmp/.X11-unix"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
        if [ -n "$player" ]; then
            exec chroot "$root" /usr/bin/env -i TERM=dumb LANG=C.UTF-8 ${display:+DISPLAY=$display} \
                HOME=/home/player USER=player PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games \
                setpriv --reuid=player --regid=player --init-groups "$@"
        fi
        exec chroot "$root" /usr/bin/env -i TERM=dumb LANG=C.UTF-8 ${display:+DISPLAY=$display} HOME=/root \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' bash "$root" "$cache/apt/$suite-arm64" "$player" "${DISPLAY:-}" "$@"
}

# is_fresh STAMP WANT: whether the system that STAMP describes is whole, under a week old and made
# as WANT says (mirror and packages).
is_fresh() {
    local made want
    [ -f "$1" ] || return 1
    read -r made want <"$1" || true
    [ "$want" = "$2" ] && [ $(($(date +%s) - ${made:-0})) -lt "$max_age" ]
}

# bootstrap SUITE TARGET ARCH [--foreign]: debootstrap's minimal system, its downloads kept with apt's.
bootstrap() {
    local suite=$1 target=$2 arch=$3 script
    shift 3
    script=$(debootstrap_script "$suite")
    mkdir -p "$cache/apt/$suite-$arch/archives/partial" "$target/etc/dpkg/dpkg.cfg.d"
    # These systems are remade, not repaired: dpkg need not sync every file it writes.
    echo force-unsafe-io >"$target/etc/dpkg/dpkg.cfg.d/01unsafe-io"
    echo "debootstrap --arch=$arch --variant=minbase $* $suite $target $mirror $script"
    unshare --mount --propagation private --pid --fork --kill-child \
        debootstrap --arch="$arch" --variant=minbase "$@" --cache-dir="$cache/apt/$suite-$arch/archives" \
        "$suite" "$target" "$mirror" ${script:+"$script"}
    if ! is_released "$suite"; then
        echo 'Acquire::Check-Valid-Until "false";' >"$target/etc/apt/apt.conf.d/80valid-until"
    fi
    cp /etc/resolv.conf /etc/hosts "$target/etc/"
}

cmd_buildsys() {
    local suite=$1 base=$cache/build/$1 stamp=$cache/build/$1.made
    [ -n "${ARM64_BUILD_PACKAGES:-}" ] && [ -n "${ARM64_LIBRARY_PACKAGES:-}" ] ||
        die "ARM64_BUILD_PACKAGES and ARM64_LIBRARY_PACKAGES name no packages (the Makefile sets them)"
    local want libraries
    want="$mirror $(printf '%s' "$ARM64_BUILD_PACKAGES|$ARM64_LIBRARY_PACKAGES" | sha256sum | cut -c1-16)"
    if [ -d "$base" ] && is_fresh "$stamp" "$want"; then
        echo "using the cross-build system made $(date -d "@$(cut -d' ' -f1 "$stamp")" '+%F %T') in $base"
        in_build "$suite" dpkg-query -W -f='${Package}:${Architecture} ${Version}\n' libsfml-dev:arm64
        return
    fi
    echo "making the cross-build system of $suite in $base"
    rm -rf --one-file-system "$base" "$base.new" "$stamp"
    mkdir -p "$cache/build"
    bootstrap "$suite" "$base.new" amd64
    mv "$base.new" "$base"
    libraries=$(printf '%s:arm64 ' $ARM64_LIBRARY_PACKAGES)
    in_build "$suite" bash -c "set -e
        dpkg --add-architecture arm64
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            $ARM64_BUILD_PACKAGES $libraries
        apt-get clean
        dpkg-query -W -f='\${Package}:\${Architecture} \${Version}\n' libsfml-dev:arm64 crossbuild-essential-arm64"
    echo "$(date +%s) $want" >"$stamp"
}

# A bundle of HEAD for the clones: the tree is built from its commits, uncommitted work is not.
bundle_head() {
    local work=$cache/work/$1-build branch
    mkdir -p "$work"
    branch=$(git -C "$repo" symbolic-ref -q HEAD || true)
    git -C "$repo" bundle create "$work/starquill.bundle" HEAD $branch 2>/dev/null
    if [ -n "$(git -C "$repo" status --porcelain --untracked-files=no)" ]; then
        say "arm64: note: uncommitted changes are not built; this builds $(git -C "$repo" log -1 --format=%h)"
    fi
}

# The commands, run in the cross-build system, that clone HEAD into /root/work/NAME and make its
# package there: the arm64 preset, cpack, the metainfo's check and lintian's.
package_script='
    set -e
    name=$1
    rm -rf "/root/work/$name"
    git clone --quiet --no-checkout /root/work/starquill.bundle "/root/work/$name"
    cd "/root/work/$name"
    git checkout --quiet --detach HEAD
    git log -1 --format="cloned %h %s"
    cmake --preset arm64 >/dev/null
    cmake --build --preset arm64 -j "$JOBS"
    cd build/arm64
    rm -f starquill_*.deb
    cpack -G DEB
    appstreamcli validate --no-net packaging/*.metainfo.xml
    lintian -I --pedantic --fail-on error,warning,info,pedantic starquill_*_arm64.deb
'

cmd_package() {
    local suite=$1 out=${ARM64_OUT:-$repo/build/arm64/$1} deb t0=$SECONDS
    cmd_buildsys "$suite"
    bundle_head "$suite"
    in_build "$suite" env JOBS="$jobs" bash -c "$package_script" bash starquill
    echo "cross-built and packaged in $((SECONDS - t0)) s"
    deb=$(ls "$cache/work/$suite-build/starquill/build/arm64/"starquill_*_arm64.deb)
    mkdir -p "$out"
    rm -f "$out"/starquill_*_arm64.deb
    cp "$deb" "$out/"
    echo "the package: $out/${deb##*/} ($(stat -c %s "$deb") bytes)"
    in_build "$suite" dpkg-deb -f "/root/work/starquill/build/arm64/${deb##*/}" \
        Package Version Architecture Depends Installed-Size
    in_build "$suite" dpkg-deb -c "/root/work/starquill/build/arm64/${deb##*/}"
}

# The package step's build of HEAD is the first of the two; the second clone is made now, a few
# seconds later at least, in a folder of another name.
cmd_reproducible() {
    local suite=$1 work=$cache/work/$1-build first second
    cmd_buildsys "$suite"
    bundle_head "$suite"
    if [ "$(git -C "$work/starquill" rev-parse HEAD 2>/dev/null)" != "$(git -C "$repo" rev-parse HEAD)" ] ||
        ! ls "$work"/starquill/build/arm64/starquill_*_arm64.deb >/dev/null 2>&1; then
        in_build "$suite" env JOBS="$jobs" bash -c "$package_script" bash starquill
        sleep 2
    fi
    # Compiled anew: ccache, which takes paths below /root/work as the same, could hand the second
    # build the first one's objects.
    in_build "$suite" env JOBS="$jobs" CCACHE_DISABLE=1 bash -c "$package_script" bash second
    first=$(ls "$work"/starquill/build/arm64/starquill_*_arm64.deb)
    second=$(ls "$work"/second/build/arm64/starquill_*_arm64.deb)
    [ "${first##*/}" = "${second##*/}" ] || { echo "DIFFERENT names: ${first##*/} ${second##*/}"; return 1; }
    if cmp "$first" "$second"; then
        echo "same: ${first##*/} ($(stat -c %s "$first") bytes)"
    else
        echo "DIFFERENT: ${first##*/}"
        return 1
    fi
}

cmd_unit() {
    local suite=$1
    cmd_buildsys "$suite"
    bundle_head "$suite"
    # The end-to-end tests drive amd64's own build and package here (make test); the style check,
    # the decks' generator and the build tools' tests (the release's, the step runner's) read files
    # and run Python, not the program: none of them is arm64 code.
    echo "left out, as they test no arm64 code: the tests labelled e2e, style, decks and tools (make test runs them)"
    emulated=1 in_build "$suite" env JOBS="$jobs" bash -c '
        set -e
        rm -rf /root/work/unit
        git clone --quiet --no-checkout /root/work/starquill.bundle /root/work/unit
        cd /root/work/unit
        git checkout --quiet --detach HEAD
        git log -1 --format="cloned %h %s"
        cmake --preset arm64-debug >/dev/null
        cmake --build --preset arm64-debug -j "$JOBS"
        file -b build/arm64-debug/tests/starquill_unit_tests
        # Under qemu each test program starts in a second or so, and mostly waits on it: twice as
        # many at once as there are cores.
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            ctest --preset arm64-debug -j $((2 * JOBS)) --timeout 600
    '
}

cmd_system() {
    local suite=$1 base=$cache/system/$1 stamp=$cache/system/$1.made
    if [ -d "$base" ] && is_fresh "$stamp" "$mirror"; then
        echo "using the arm64 system made $(date -d "@$(cut -d' ' -f1 "$stamp")" '+%F %T') in $base"
        return
    fi
    echo "making the arm64 system of $suite in $base"
    rm -rf --one-file-system "$base" "$base.new" "$stamp"
    mkdir -p "$cache/system"
    # The first stage unpacks here; the second runs the system's own programs, under qemu.
    bootstrap "$suite" "$base.new" arm64 --foreign
    # A user namespace can make no device nodes: told it runs in a container, the second stage
    # keeps the first stage's ones rather than test that it can make them.
    in_emulated env container=lxc chroot "$base.new" /debootstrap/debootstrap --second-stage
    [ -x "$base.new/usr/bin/apt-get" ] || { echo "the second stage made no system"; return 1; }
    rm -rf "$base.new"/var/cache/apt/archives/*.deb "$base.new"/var/lib/apt/lists/*
    mv "$base.new" "$base"
    echo "$(date +%s) $mirror" >"$stamp"
}

cmd_install() {
    local suite=$1 root=$cache/work/$1-arm64 deb
    deb=$(ls "$repo/build/arm64/$suite/"starquill_*_arm64.deb 2>/dev/null) ||
        die "no package in build/arm64/$suite: run the package step first"
    cmd_system "$suite"
    rm -rf --one-file-system "$root"
    local t0=$SECONDS
    cp -a "$cache/system/$suite" "$root"
    echo "copied the system in $((SECONDS - t0)) s"
    cp "$deb" "$root/tmp/"
    in_system "$root" "$suite" bash -c "set -e
        useradd --create-home --shell /bin/bash player
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends /tmp/${deb##*/}
        dpkg-query -W -f='\${Package} \${Version} \${Architecture}\n' starquill libsfml-graphics2.\\* libsqlite3-0
        ls -l /usr/games/starquill /usr/bin/starquill-list /usr/libexec/starquill/starquill"
}

cmd_play() {
    local suite=$1 root=$cache/work/$1-arm64
    [ -d "$root/home/player" ] || die "no installed system in $root: run the install step first"
    cd "$repo/tests/e2e"
    # Software OpenGL, compiled and run as arm64 code under qemu: slow, so the limits are long.
    STARQUILL_ARM64_ROOT=$root STARQUILL_ARM64_RUN="$repo/tools/arm64.sh enter $suite --player" \
        STARQUILL_ASSETS=$repo/assets STARQUILL_ARTIFACTS=$repo/build/arm64-tests/play-artifacts \
        STARQUILL_E2E_LIMIT=${STARQUILL_E2E_LIMIT:-300} PYTHONDONTWRITEBYTECODE=1 \
        python3 -m unittest -v test_arm64_system
}

cmd_remove() {
    local suite=$1 root=$cache/work/$1-arm64 folder before
    folder=$root/home/player/.local/share/starquill
    [ -f "$folder/highscores.db" ] || die "the player's folder holds no scores: run the play step first"
    before=$(folder_state "$folder")
    in_system "$root" "$suite" bash -c 'set -e
        DEBIAN_FRONTEND=noninteractive apt-get remove -y starquill
        ! dpkg-query -W -f="\${Status}\n" starquill | grep -q "ok installed"
        test ! -e /usr/games/starquill && test ! -e /usr/share/games/starquill/acronyms.txt'
    same_folder "$before" "$folder" "apt-get remove"
}

# ARM64_ROOT names another copy of the system (make test-release's).
cmd_enter() {
    local suite=$1
    shift
    in_system "${ARM64_ROOT:-$cache/work/$suite-arm64}" "$suite" "$@"
}

# Read whole before it runs, and ended on the line that calls it, so that an edit of this file
# while it runs changes nothing of that run.
main() {
    [ $# -ge 1 ] || die "usage: arm64.sh buildsys|package|reproducible|unit|system|install|play|remove|enter [SUITE]"
    command=$1
    shift
    suite=${1:-$(machine_suite)}
    [ $# -eq 0 ] || shift
    case $command in
        buildsys | package | reproducible | unit | system | install | play | remove | enter) ;;
        *) die "no command $command" ;;
    esac
    mkdir -p "$cache"
    # One command at a time on each of a suite's systems, the cross-build one and the arm64 one: the
    # system and its work folders are the command's. (enter runs inside play, which holds the lock.)
    case $command in
        buildsys | package | reproducible | unit) kind=build ;;
        system | install | play | remove) kind=system ;;
        *) kind= ;;
    esac
    if [ -n "$kind" ]; then
        exec {lock}>"$cache/$suite-$kind.lock"
        if ! flock -n "$lock"; then
            say "[arm64 $suite] waiting for another run on the $kind system of $suite to finish"
            flock "$lock"
        fi
    fi
    "cmd_$command" "$suite" "$@"
}
main "$@"; exit
