#!/usr/bin/env bash
# test_release.sh STEP [SYSTEM]: one step of `make test-release`; tools/test_release.py runs them
# and says what each proves. SYSTEM is bookworm, trixie or forky (amd64: a copy of the clean system
# that make test-distros keeps) or bookworm-arm64 (a copy of make test-arm64's, under qemu).
#
# Environment (test_release.py sets it): RELEASE_WORK (the run's folder: clones, keys, the served
# tree), RELEASE_PORT (the static server's port on 127.0.0.1), DISTROS_CACHE, ARM64_CACHE,
# DISTROS_MIRROR, GNUPGHOME (the run's own keys).
set -euo pipefail

tools=$(cd "$(dirname "$0")" && pwd)
repo=$(git -C "$tools" rev-parse --show-toplevel)
work=${RELEASE_WORK:?}
port=${RELEASE_PORT:?}
url=http://127.0.0.1:$port/releases
distros_cache=${DISTROS_CACHE:-/var/cache/starquill/distros}
arm64_cache=${ARM64_CACHE:-/var/cache/starquill/arm64}

say() { printf 'test-release: %s\n' "$*"; }
. "$tools/player_folder.sh"
helper() { python3 "$tools/test_release.py" "$@"; }

# --- The releases ----------------------------------------------------------------------------

# Two keys of the run's own, of the kinds Sequoia's sqv accepts: the release's, and another that
# signs a repository apt must refuse.
step_keys() {
    rm -rf "$GNUPGHOME"
    mkdir -p "$(dirname "$GNUPGHOME")"
    mkdir -m 700 "$GNUPGHOME"
    local who
    for who in release other; do
        gpg --batch --passphrase '' --quick-gen-key "Starquill $who test key <$who@127.0.0.1>" ed25519 sign never
        gpg --batch --with-colons --list-secret-keys "$who@127.0.0.1" | awk -F: '$1 == "fpr" { print $10; exit }' \
            >"$work/$who.fpr"
    done
    say "keys $(cat "$work/release.fpr") and $(cat "$work/other.fpr")"
}

# trial CLONE [RELEASE_REPO]: a trial release of CLONE from the packages in its build/ folders.
trial() {
    (cd "$1" && RELEASE_TRIAL=1 RELEASE_STEPS="debs source keyring apt sums" RELEASE_URL="$url" \
        RELEASE_KEY="$(cat "$work/release.fpr")" RELEASE_REPO="${2:-}" python3 tools/release.py)
}

# The release of this commit, from the packages that make test-distros and make test-arm64 made.
step_release() {
    local v1=$work/v1 suite
    rm -rf "$v1"
    git clone --quiet --no-checkout "$repo" "$v1"
    git -C "$v1" checkout --quiet --detach "$(git -C "$repo" rev-parse HEAD)"
    # The suites that make test-distros packaged (DISTROS=bookworm packages one), and the arm64
    # package of make test-arm64's first suite; the trial releases those alone.
    local packages=0 deb
    for deb in "$repo"/build/distros/*/starquill_*_amd64.deb "$repo"/build/arm64/*/starquill_*_arm64.deb; do
        [ -f "$deb" ] || continue
        mkdir -p "$v1/${deb#"$repo/"}" && rmdir "$v1/${deb#"$repo/"}"
        cp "$deb" "$v1/${deb#"$repo/"}"
        packages=$((packages + 1))
    done
    [ "$packages" -gt 0 ] || { echo "test-release: no packages in build/distros: run make test-distros first"; return 1; }
    trial "$v1"
    mkdir -p "$work/www/releases"
    local version
    version=$(helper version "$v1")
    ln -sfn "$v1/build/release-$version" "$work/www/releases/$version"
    say "release $version: $(du -sk --apparent-size "$v1/build/release-$version/apt" | cut -f1) KiB of repository"
}

# The next version, as a maintainer makes it: a changelog entry (and the version and metainfo
# release it names) committed in a clone. Its packages are this release's repacked with the new
# version and changelog rather than built again: apt's upgrade, the repository's keeping of the
# earlier packages, and the maintainer scripts are what it proves, and the programs are the same.
step_upgrade_release() {
    local v1=$work/v1 v2=$work/v2 old new deb
    old=$(helper version "$v1")
    new=$(helper next "$old")
    rm -rf "$v2"
    git clone --quiet "$v1" "$v2"
    git -C "$v2" checkout --quiet --detach "$(git -C "$v1" rev-parse HEAD)"
    helper bump "$v2" "$new"
    git -C "$v2" -c user.name=test-release -c user.email=test@127.0.0.1 commit --quiet -am "Version $new"
    for deb in "$v1/build/release-$old/"starquill_*.deb; do
        local name=${deb##*/} mark arch folder
        mark=$(sed 's/^[^~]*~\([a-z0-9]*\)_.*/\1/' <<<"$name")
        arch=$(dpkg-deb -f "$deb" Architecture)
        folder=$v2/build/distros/$(helper suite-of "$mark")
        [ "$arch" = amd64 ] || folder=$v2/build/arm64/$(helper suite-of "$mark")
        mkdir -p "$folder"
        repack "$deb" "$new~$mark" "$v2/packaging/changelog" "$folder/starquill_$new~${mark}_$arch.deb"
    done
    trial "$v2" "$v1/build/release-$old/apt"
    ln -sfn "$v2/build/release-$new" "$work/www/releases/$new"
    say "release $new beside $old: $(du -sk --apparent-size "$v2/build/release-$new/apt" | cut -f1) KiB of repository"
}

# repack DEB VERSION CHANGELOG OUT: DEB with another version and changelog.
repack() {
    local tree
    tree=$(mktemp -d)
    dpkg-deb -R "$1" "$tree/p"
    sed -i "s/^Version: .*/Version: $2/" "$tree/p/DEBIAN/control"
    gzip -n -9 <"$3" >"$tree/p/usr/share/doc/starquill/changelog.gz"
    (cd "$tree/p" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) >"$tree/p/DEBIAN/md5sums"
    dpkg-deb --root-owner-group -Zxz --build "$tree/p" "$4" >/dev/null
    rm -rf "$tree"
    echo "repacked ${4##*/}"
}

# What apt must refuse, each a copy of the new release's repository: an edited Packages (all its
# compressions), a Release signed by another key, a package in pool/ with one byte changed.
step_tampered() {
    local good v2 variant
    v2=$work/v2/build/release-$(helper version "$work/v2")
    good=$v2/apt
    rm -rf "$work/tampered"
    mkdir -p "$work/tampered"
    for variant in packages otherkey pool; do cp -a "$good" "$work/tampered/$variant"; done
    local packages
    for packages in "$work/tampered/packages"/dists/*/main/binary-*/Packages; do
        sed -i 's/^Description: .*/Description: an edited description/' "$packages"
        gzip -n -9 <"$packages" >"$packages.gz"
        xz -9 <"$packages" >"$packages.xz"
    done
    local release
    for release in "$work/tampered/otherkey"/dists/*/Release; do
        gpg --batch --yes --local-user "$(cat "$work/other.fpr")" --digest-algo SHA512 --clearsign \
            --output "${release%/*}/InRelease" "$release"
        gpg --batch --yes --local-user "$(cat "$work/other.fpr")" --digest-algo SHA512 --armor --detach-sign \
            --output "$release.gpg" "$release"
    done
    local deb
    for deb in "$work/tampered/pool"/pool/main/s/starquill/starquill_*.deb; do
        helper flip-byte "$deb"
    done
    # Made after the good one, so that apt, which asks whether a file changed since its copy,
    # fetches each anew.
    find "$work/tampered" -exec touch -h {} +
    say "3 tampered repositories"
}

# serve NAME: what the server gives as the repository, RELEASE_URL/apt: a release's (a version)
# or a tampered one's.
serve() {
    if [ -d "$work/tampered/$1" ]; then
        ln -sfn "$work/tampered/$1" "$work/www/releases/apt"
    else
        ln -sfn "$(readlink -f "$work/www/releases/$1")/apt" "$work/www/releases/apt"
    fi
}

# --- The systems -----------------------------------------------------------------------------

system_root() {
    case $1 in
        *-arm64) echo "$arm64_cache/work/release-$1" ;;
        *) echo "$distros_cache/work/release-$1" ;;
    esac
}

# enter SYSTEM [--player] COMMAND...: COMMAND in the system's copy.
enter() {
    local system=$1
    shift
    case $system in
        *-arm64) ARM64_ROOT=$(system_root "$system") bash "$tools/arm64.sh" enter "${system%-arm64}" "$@" ;;
        *) bash "$tools/test_distros.sh" enter "$system" "$(system_root "$system")" "$@" ;;
    esac
}

# same_system_folder BEFORE SYSTEM WHAT: the player's folder in SYSTEM as BEFORE says.
same_system_folder() {
    same_folder "$1" "$(system_root "$2")/home/player/.local/share/starquill" "$3"
}

installed_version() {
    enter "$1" dpkg-query -W -f='${Version} ${db:Status-Abbrev}\n' starquill 2>/dev/null || true
}

# A fresh copy of the cached system, with a player, and what a desktop has that a minimal system
# lacks: wget, and sudo (as root here: a stand-in that runs the command). apt answers yes for the
# player who types it, and waits for another apt that holds the lock (the downloads are shared).
step_setup() {
    local system=$1 root base downloads
    root=$(system_root "$system")
    case $system in
        *-arm64) base=$arm64_cache/system/${system%-arm64} downloads=$arm64_cache/apt/${system%-arm64}-arm64 ;;
        *) base=$distros_cache/base/$system downloads=$distros_cache/apt/$system ;;
    esac
    [ -d "$base" ] || { echo "test-release: no cached system $base: run make test-distros or make test-arm64 first"; return 1; }
    rm -rf --one-file-system "$root"
    cp -a "$base" "$root"
    cp /etc/resolv.conf /etc/hosts "$root/etc/"
    # The downloads are shared with the other runs: a copy of an earlier run's package there would
    # stand in for the one the repository serves.
    rm -f "$downloads"/archives/starquill_*.deb "$downloads"/archives/starquill-archive-keyring_*.deb
    printf '#!/bin/sh\nexec "$@"\n' >"$root/usr/local/bin/sudo"
    chmod 755 "$root/usr/local/bin/sudo"
    printf 'APT::Get::Assume-Yes "true";\nDPkg::Lock::Timeout "600";\n' >"$root/etc/apt/apt.conf.d/90yes"
    enter "$system" bash -c 'set -e
        useradd --create-home --shell /bin/bash player
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -qq --no-install-recommends wget >/dev/null'
    say "a copy of $base"
}

# The README's commands as they are written, for this system's route and release, as root in /root.
step_install() {
    local system=$1 root
    root=$(system_root "$system")
    serve "$(helper version "$work/v1")"
    helper readme "$system" "$url" >"$root/root/readme.sh"
    cat "$root/root/readme.sh"
    enter "$system" env DEBIAN_FRONTEND=noninteractive bash -c 'cd /root && bash -ex readme.sh'
    local version
    version=$(installed_version "$system")
    echo "installed: starquill $version"
    [[ $version == "$(helper version "$work/v1")~"*" ii "* ]] || { echo "test-release: starquill is not installed"; return 1; }
    enter "$system" cat /etc/apt/sources.list.d/starquill.sources
    say "installed starquill ${version%% *}"
}

step_play() {
    local system=$1
    cd "$repo/tests/e2e"
    STARQUILL_SYSTEM_ROOT=$(system_root "$system") \
        STARQUILL_SYSTEM_RUN="bash $tools/test_release.sh enter $system --player" \
        STARQUILL_ASSETS=$repo/assets STARQUILL_ARTIFACTS=$work/logs/$system/play-artifacts \
        STARQUILL_E2E_LIMIT=${STARQUILL_E2E_LIMIT:-300} PYTHONDONTWRITEBYTECODE=1 \
        python3 -m unittest -v test_release_system
}

step_enter() { enter "$@"; }

# Each tampered repository served in turn: apt refuses it with its own error, and the installed
# version stays. The order matters to apt's own copy of the lists: a repository whose Release
# apt took (the changed package's) comes last.
step_tamper() {
    local system=$1 before variant output refused=0 expected
    before=$(installed_version "$system")
    for variant in packages otherkey pool; do
        serve "$variant"
        expected=$(helper refusal "$variant")
        # Only the repository's lists are fetched again (Debian's stay as they are, not cleaned up):
        # what apt refuses is the same, in a fraction of the time under qemu.
        output=$(enter "$system" bash -c 'apt-get update -o Dir::Etc::SourceList=/dev/null \
            -o APT::Get::List-Cleanup=false; apt-get upgrade' 2>&1) || true
        echo "---- $variant"
        echo "$output" | grep -E '^(E|W|Err):|Hash Sum|NO_PUBKEY|signature|Missing key' || true
        if ! grep -qE "$expected" <<<"$output"; then
            echo "test-release: the $variant repository was not refused with: $expected"
            return 1
        fi
        [ "$(installed_version "$system")" = "$before" ] ||
            { echo "test-release: the $variant repository changed starquill: $(installed_version "$system")"; return 1; }
        echo "refused, starquill still $before"
        refused=$((refused + 1))
    done
    say "$refused tampered repositories refused"
}

# The next release's repository: apt update && apt upgrade installs it, the player's folder stays
# as it was, byte for byte, and the earlier version is still there to install.
step_upgrade() {
    local system=$1 before new version
    new=$(helper version "$work/v2")
    before=$(folder_state "$(system_root "$system")/home/player/.local/share/starquill")
    grep -q '^f ./acronyms.txt.bak' <<<"$before" || { echo "test-release: no backup in the player's folder"; return 1; }
    serve "$new"
    enter "$system" env DEBIAN_FRONTEND=noninteractive bash -c 'apt update && apt upgrade'
    enter "$system" dpkg -l starquill
    version=$(enter "$system" dpkg -l starquill | awk '$2 == "starquill" { print $1, $3 }')
    [[ $version == "ii $new~"* ]] || { echo "test-release: dpkg -l shows $version, not $new"; return 1; }
    same_system_folder "$before" "$system" "the upgrade"
    # The repository keeps every version: the earlier one is still offered beside the new one.
    local old offered
    old=$(helper version "$work/v1")
    offered=$(enter "$system" apt-cache madison starquill | awk '{ print $3 }')
    echo "offered: $(tr '\n' ' ' <<<"$offered")"
    grep -q "^$old~" <<<"$offered" || { echo "test-release: the repository no longer offers $old"; return 1; }
    say "upgraded to ${version#ii }, $old still offered"
}

# apt remove, then apt purge: the player's folder as it was, nothing of the package's left.
step_remove() {
    local system=$1 root before files left
    root=$(system_root "$system")
    before=$(folder_state "$root/home/player/.local/share/starquill")
    files=$(enter "$system" dpkg-query -L starquill)
    enter "$system" env DEBIAN_FRONTEND=noninteractive apt remove starquill
    same_system_folder "$before" "$system" "apt remove"
    enter "$system" env DEBIAN_FRONTEND=noninteractive apt purge starquill
    same_system_folder "$before" "$system" "apt purge"
    left=$(while read -r path; do
        # The folders the package shares with others (/usr/games, /usr/share/doc...) stay.
        if [ -e "$root$path" ] && [ ! -d "$root$path" ] || [ -L "$root$path" ]; then echo "$path"; fi
    done <<<"$files")
    [ -z "$left" ] || { echo "test-release: left behind:"; echo "$left"; return 1; }
    local status
    status=$(enter "$system" dpkg-query -W -f='${db:Status-Abbrev}' starquill 2>/dev/null | tr -d ' ' || true)
    case $status in
        "" | un) ;;
        *) echo "test-release: dpkg still has starquill: $status"; return 1 ;;
    esac
    say "removed and purged: $(wc -l <<<"$files") paths gone, the player's folder kept"
}

# piuparts in a copy of the cached system: the last release installed from its repository,
# upgraded to the new one, removed and purged, and nothing left behind.
step_piuparts() {
    local suite=$1 tmp old new mark deb keyring_deb
    old=$(helper version "$work/v1")
    new=$(helper version "$work/v2")
    mark=$(helper mark "$suite" "$work/v1")
    deb=$work/v2/build/release-$new/starquill_$new~${mark}_amd64.deb
    [ -f "$deb" ] || { echo "test-release: no $new package of $suite: $deb"; return 1; }
    serve "$old"
    # The base: the cached system with the keyring package installed, as a player's has it.
    tmp=$distros_cache/work/piuparts-$suite
    rm -rf --one-file-system "$tmp"
    cp -a "$distros_cache/base/$suite" "$tmp"
    keyring_deb=$(ls "$work/v1/build/release-$old/"starquill-archive-keyring_*~"${mark}"_all.deb)
    cp "$keyring_deb" "$tmp/tmp/keyring.deb"
    chroot "$tmp" dpkg -i /tmp/keyring.deb
    rm "$tmp/tmp/keyring.deb"
    local status=0
    # Its upgrade test alone: the last release installed from the repository, upgraded to this
    # one, removed and purged. (Its first test, this one installed and purged, is the remove
    # step's, and would double the time.)
    piuparts --existing-chroot="$tmp" --distribution="$suite" --mirror="$DISTROS_MIRROR main" \
        --no-install-purge-test "$deb" || status=$?
    rm -rf --one-file-system "$tmp"
    [ "$status" -eq 0 ] || return "$status"
    say "piuparts passed: ${deb##*/}, upgraded from $old"
}

# Read whole before it runs, and ended on the line that calls it, so that an edit of this file
# while it runs changes nothing of that run.
main() {
    declare -F "step_${1//-/_}" >/dev/null || { echo "$0: no such step: $1" >&2; exit 2; }
    "step_${1//-/_}" "${@:2}"
}
main "$@"; exit
