#!/usr/bin/env bash
# test_distros.sh [SUITE...]: proves the committed tree on clean Debian systems, one after another.
#
# For each suite (default: bookworm trixie forky) it keeps a minimal Debian system made with
# debootstrap in a cache outside the clone, made again when missing, half-made or a week old. Each
# run works in a fresh copy of it: a clone of this repository's HEAD at /root/starquill runs the
# README's commands as a newcomer would, as root (`make run` without a display, `make check`,
# `make e2e`, `make package`, and `make test-desktop-defaults`, which installs the package with apt),
# each under a time limit. The packages the Makefile installs are
# downloaded once into the cache and kept there; nothing but git and make is put into the cached
# system itself. It ends with one table: suite, SFML version, each step's result and time.
#
# Every chroot command runs in its own mount and PID namespaces, so a run that is cut off (timeout,
# Ctrl-C, a killed CI job) leaves nothing mounted and nothing running.
#
# Environment:
#   DISTROS_CACHE   where the systems and apt's downloads are kept (/var/cache/starquill/distros)
#   DISTROS_LOGS    where each step's full log goes (build/distros of this clone)
#   DISTROS_MIRROR  the Debian archive (default: the one this machine's apt uses)
#   DISTROS_BUDGET  seconds for the whole run (2700); a step gets no more than what is left
#   DISTROS_STEPS   the steps to run after the set-up (run check e2e package defaults)
#   DISTROS_KEEP=1  keeps each run's system in DISTROS_CACHE/work/SUITE to look around in
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
if [ $# -eq 0 ]; then set -- bookworm trixie forky; fi
cache=${DISTROS_CACHE:-/var/cache/starquill/distros}
logs=${DISTROS_LOGS:-$repo/build/distros}
budget=${DISTROS_BUDGET:-2700}
max_age=$((7 * 24 * 3600))

steps=(setup run check e2e package defaults)
# DISTROS_STEPS="run" runs only those after the set-up; the others are left out of the verdict.
read -r -a chosen <<<"${DISTROS_STEPS:-${steps[*]}}"
# Each step's time limit in seconds: generous beside what it takes (see the README), short
# enough that a hang cannot eat the run.
declare -A limit=([setup]=900 [run]=1200 [check]=1200 [e2e]=1800 [package]=900 [defaults]=900)
# What each step runs in the clone. `make run` has no display here: it passes when it built the
# program and then said there is no display.
declare -A command=(
    [run]='make run; status=$?; test -x build/release/src/app/starquill || { echo "test-distros: make run built no program"; exit 1; }; test $status -ne 0 || { echo "test-distros: make run exited 0 without a display"; exit 1; }'
    [check]='make check'
    [e2e]='make e2e'
    [package]='make package'
    [defaults]='make test-desktop-defaults'
)
no_display_line="No display to open the game's window on:"

say() { printf '%s\n' "$*" >&2; }
die() { say "test-distros: $*"; exit 2; }

[ "$(id -u)" -eq 0 ] || die "needs root (debootstrap, unshare and chroot): run it with sudo"
for tool in debootstrap unshare setpriv flock timeout chroot; do
    command -v "$tool" >/dev/null || die "$tool is missing (make test-distros installs it)"
done

# The archive this machine's apt reads Debian from, so the systems come from the same place.
apt_mirror() {
    local uri
    uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
    if [ -z "$uri" ]; then
        uri=$(awk '$1 == "deb" && $2 !~ /^\[/ && $2 !~ /security/ { print $2; exit }' \
            /etc/apt/sources.list 2>/dev/null || true)
    fi
    [ -n "$uri" ] || die "found no Debian archive in apt's sources: set DISTROS_MIRROR"
    printf '%s\n' "$uri"
}
mirror=${DISTROS_MIRROR:-$(apt_mirror)}

# debootstrap 1.0.128 (Debian 12) has no script of its own for suites newer than trixie.
debootstrap_script() {
    case $1 in
        bookworm | trixie) ;;
        *) echo /usr/share/debootstrap/scripts/sid ;;
    esac
}

# Testing's and unstable's Release files in this archive may be past their Valid-Until date.
is_released() { case $1 in bookworm | trixie) return 0 ;; *) return 1 ;; esac; }

# in_root ROOT SUITE COMMAND...: runs COMMAND as root in the chroot ROOT with apt's downloads and
# lists from the cache, in new mount and PID namespaces (when it ends, everything it started ends
# and every mount goes with the namespace).
in_root() {
    local root=$1 suite=$2
    shift 2
    unshare --mount --propagation private --pid --fork --kill-child bash -c '
        set -e
        root=$1 aptcache=$2; shift 2
        mount -t proc proc "$root/proc"
        mount --bind /sys "$root/sys"
        mount --bind /dev "$root/dev"
        mount --bind /dev/pts "$root/dev/pts"
        mount -t tmpfs tmpfs "$root/dev/shm"
        mount --bind "$aptcache/archives" "$root/var/cache/apt/archives"
        mount --bind "$aptcache/lists" "$root/var/lib/apt/lists"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
    ' bash "$root" "$cache/apt/$suite" "$@"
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

# setup SUITE ROOT BUNDLE: a fresh copy of the cached system with a clone of HEAD in /root.
setup() {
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

# The steps run in a shell of their own under `timeout`.
export -f in_root ensure_base setup debootstrap_script is_released
export cache mirror max_age

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# The step being run, so that an interrupt can end it (its namespaces take the rest with it).
child=
stop() {
    if [ -n "$child" ]; then kill -KILL "$child" 2>/dev/null || true; fi
    say "test-distros: interrupted"
    exit 130
}
trap stop INT TERM

# run_step LOG LIMIT COMMAND...: the exit status of COMMAND, 124 or 137 when it ran out of time.
# The step runs in a PID namespace of its own, whose every process is killed with it: when its time
# is up (what is still there 10 s after the TERM), and when this script dies, even by SIGKILL
# (each link of timeout and unshare dies with its parent). timeout stays in this script's process
# group, so a CI that kills the group reaches it too.
run_step() {
    local log=$1 seconds=$2 status=0
    shift 2
    setpriv --pdeathsig KILL timeout --foreground --kill-after=10 "$seconds" \
        setpriv --pdeathsig KILL unshare --pid --fork --kill-child \
        bash -c 'set -euo pipefail; "$@"' bash "$@" >"$log" 2>&1 </dev/null &
    child=$!
    wait "$child" || status=$?
    child=
    return "$status"
}

# The tree is cloned from its commits: uncommitted work is not tested.
bundle_dir=$(mktemp -d)
trap_cleanup() { rm -rf "$bundle_dir"; }
trap trap_cleanup EXIT
branch=$(git -C "$repo" symbolic-ref -q HEAD || true)
git -C "$repo" bundle create "$bundle_dir/starquill.bundle" HEAD $branch 2>/dev/null
if [ -n "$(git -C "$repo" status --porcelain)" ]; then
    say "test-distros: note: uncommitted changes are not tested; this tests $(git -C "$repo" log -1 --format=%h)"
fi

declare -A result time sfml
started=$SECONDS
for suite in "$@"; do
    mkdir -p "$cache" "$logs/$suite"
    rm -f "$logs/$suite"/*.log
    # One run of a suite at a time: its cached system, downloads and work copy are its own.
    exec {lock}>"$cache/$suite.lock"
    if ! flock -n "$lock"; then
        say "[$suite] waiting for another run of $suite to finish"
        flock "$lock"
    fi
    root=$cache/work/$suite
    sfml[$suite]=-
    for step in "${steps[@]}"; do
        result[$suite.$step]=skipped
        time[$suite.$step]=
    done
    for step in "${steps[@]}"; do
        if [ "$step" != setup ] && [ "${result[$suite.setup]}" != pass ]; then break; fi
        if [ "$step" != setup ] && [[ " ${chosen[*]} " != *" $step "* ]]; then
            result[$suite.$step]=-
            continue
        fi
        left=$((budget - (SECONDS - started)))
        if [ "$left" -lt 60 ]; then
            say "[$suite] $step: skipped, the run's budget of ${budget} s is spent"
            continue
        fi
        seconds=${limit[$step]}
        [ "$seconds" -le "$left" ] || seconds=$left
        log=$logs/$suite/$step.log
        say "[$suite] $step (at most $(duration "$seconds")), log: $log"
        t0=$SECONDS
        status=0
        if [ "$step" = setup ]; then
            run_step "$log" "$seconds" setup "$suite" "$root" "$bundle_dir/starquill.bundle" || status=$?
        else
            run_step "$log" "$seconds" in_root "$root" "$suite" \
                bash -c "cd /root/starquill && { ${command[$step]}; }" || status=$?
            if [ "$step" = run ] && [ "$status" -eq 0 ] && ! grep -qF "$no_display_line" "$log"; then
                echo "test-distros: make run did not say: $no_display_line" >>"$log"
                status=1
            fi
        fi
        time[$suite.$step]=$((SECONDS - t0))
        case $status in
            0) result[$suite.$step]=pass ;;
            124 | 137) result[$suite.$step]=TIMEOUT ;;
            *) result[$suite.$step]=FAIL ;;
        esac
        say "[$suite] $step: ${result[$suite.$step]} in $(duration "${time[$suite.$step]}")"
        if [ "$status" -ne 0 ]; then
            say "---- last lines of $log ----"
            tail -n 40 "$log" >&2
            say "----"
        fi
    done
    if [ -d "$root" ] && [ "${result[$suite.setup]}" = pass ]; then
        sfml[$suite]=$(in_root "$root" "$suite" dpkg-query -W -f='${Version}' libsfml-dev 2>/dev/null || echo -)
    fi
    if [ "${DISTROS_KEEP:-}" != 1 ]; then rm -rf --one-file-system "$root"; fi
    exec {lock}>&-
done

# The table, also kept beside the logs.
passed=0 failed=0 skipped=0
for suite in "$@"; do
    for step in "${steps[@]}"; do
        case ${result[$suite.$step]} in
            pass) passed=$((passed + 1)) ;;
            -) ;;
            skipped) skipped=$((skipped + 1)) ;;
            *) failed=$((failed + 1)) ;;
        esac
    done
done
{
    printf '%-10s %-16s' distro SFML
    for step in "${steps[@]}"; do printf ' %-15s' "$step"; done
    printf '\n'
    for suite in "$@"; do
        printf '%-10s %-16s' "$suite" "${sfml[$suite]}"
        for step in "${steps[@]}"; do
            r=${result[$suite.$step]}
            if [ -n "${time[$suite.$step]}" ]; then r="$r $(duration "${time[$suite.$step]}")"; fi
            printf ' %-15s' "$r"
        done
        printf '\n'
    done
    printf 'whole run: %s; logs in %s\n' "$(duration $((SECONDS - started)))" "$logs"
    printf 'distros: %d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
} | tee "$logs/summary.txt"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
