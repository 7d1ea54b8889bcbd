#!/usr/bin/env bash
# release.sh STEP [SUITE]: one step of `make release`; tools/release.py runs them in order, says
# what each makes and gives them, in the environment:
#   RELEASE_OUT       the release folder (build/release-VERSION)
#   RELEASE_VERSION   the version (project() in CMakeLists.txt)
#   RELEASE_KEY       the fingerprint of the key that signs, in gpg's keyring (GNUPGHOME): that
#                     key and no other, as release.py checked it
#   RELEASE_KEYRING_KEYS  the fingerprints of the keys that the keyring holds
#   RELEASE_URL       where the releases are published; the repository is RELEASE_URL/apt
#   RELEASE_PREVIOUS  the earlier repository whose packages the new one keeps (empty: none)
#   RELEASE_REPO_KEYRING  the keyring its InRelease is checked against (empty: the new one's)
#   RELEASE_SUITES    the Debian suites (bookworm trixie forky)
#   RELEASE_WEB       1 when the Makefile has a `web` target
#   SOURCE_DATE_EPOCH the commit's time, which every file made here carries
set -euo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
out=${RELEASE_OUT:?}
version=${RELEASE_VERSION:?}
key=${RELEASE_KEY:?}
url=${RELEASE_URL:?}
suites=${RELEASE_SUITES:?}
jobs=${JOBS:-$(nproc)}
keyring=starquill-archive-keyring
# gpg's signatures: SHA-512 digests, which Sequoia's sqv accepts (it refuses SHA-1). The "!" makes
# gpg sign with exactly the key checked, never with another (newer) signing subkey of it.
gpg_sign=(gpg --batch --yes --local-user "$key!" --digest-algo SHA512)

say() { printf 'release: %s\n' "$*"; }
release() { python3 "$repo/tools/release.py" "$@"; }

step_amd64() {
    # The packages of the clean systems of `make test-distros`, in its own build/distros.
    make -C "$repo" test-distros DISTROS_STEPS=package JOBS="$jobs"
    say "made $(ls "$repo"/build/distros/*/starquill_*_amd64.deb | wc -l) amd64 packages"
}

step_arm64() {
    make -C "$repo" package-arm64 ARM64_SUITE="$1" JOBS="$jobs"
    say "made $(basename "$(ls "$repo/build/arm64/$1/"starquill_*_arm64.deb)")"
}

step_windows() {
    make -C "$repo" windows RELEASE_URL="$url" JOBS="$jobs"
    mkdir -p "$out"
    cp "$repo/build/windows/Starquill-$version-windows-x64-setup.exe" \
        "$repo/build/windows/Starquill-$version-windows-x64.zip" "$out/"
    rm -rf "$out/manifests"
    cp -r "$repo/build/windows/manifests" "$out/manifests"
    say "the installer, the zip and $(find "$out/manifests" -type f | wc -l) manifests"
}

step_web() {
    if [ -z "${RELEASE_WEB:-}" ]; then
        say "no browser build here (the Makefile has no web target): left out"
        return
    fi
    make -C "$repo" web JOBS="$jobs"
    [ -f "$repo/build/web/index.html" ] || { echo "release: make web left no $repo/build/web/index.html"; return 1; }
    rm -f "$out/Starquill-$version-web.zip"
    mkdir -p "$out"
    # The page's folder as Starquill/ in the zip, copied so that the build's own files keep their
    # times; in the order of their names, with the commit's time and no extra fields, for the same
    # bytes.
    local staging
    staging=$(mktemp -d)
    cp -r "$repo/build/web" "$staging/Starquill"
    (cd "$staging" && find Starquill -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} + &&
        find Starquill | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$out/Starquill-$version-web.zip")
    rm -rf "$staging"
    say "Starquill-$version-web.zip"
}

# The packages, from where the amd64 and arm64 steps (or make test-distros and make test-arm64)
# left them; each suite's named in its own version (1.0.0~deb12), as the build there made it.
step_debs() {
    mkdir -p "$out"
    rm -f "$out"/starquill_*.deb
    local suite arch deb found
    for suite in $suites; do
        for arch in amd64 arm64; do
            if [ $arch = amd64 ]; then
                found=("$repo/build/distros/$suite/"starquill_*_amd64.deb)
            else
                found=("$repo/build/arm64/$suite/"starquill_*_arm64.deb)
            fi
            deb=${found[0]}
            if [ ! -f "$deb" ] && [ "${RELEASE_TRIAL:-}" = 1 ] && [ $arch = arm64 ]; then
                echo "left out of the trial: no $arch package of $suite (${deb%/*})"
                continue
            fi
            [ -f "$deb" ] || { echo "release: no $arch package of $suite (${deb%/*})"; return 1; }
            local v a
            v=$(dpkg-deb -f "$deb" Version)
            a=$(dpkg-deb -f "$deb" Architecture)
            case $v in
                "$version~"*) ;;
                *) echo "release: $deb is version $v, not $version"; return 1 ;;
            esac
            [ "$a" = "$arch" ] || { echo "release: $deb is for $a, not $arch"; return 1; }
            echo "$suite $arch $v"
            cp "$deb" "$out/"
        done
    done
    # One version a suite: each suite's mark stands in both its architectures' packages.
    local marks
    marks=$(cd "$out" && ls starquill_*.deb | sed 's/_[a-z0-9]*\.deb$//' | sort -u | wc -l)
    [ "$marks" -eq "$(wc -w <<<"$suites")" ] || { echo "release: the suites' versions differ between architectures"; return 1; }
    say "$(ls "$out"/starquill_*.deb | wc -l) packages"
}

step_source() {
    mkdir -p "$out"
    # git archive gives each file the commit's time; gzip -n leaves out the name and time.
    git -C "$repo" archive --format=tar --prefix="starquill-$version/" HEAD |
        gzip -n -9 >"$out/starquill-$version.tar.gz"
    say "starquill-$version.tar.gz ($(stat -c %s "$out/starquill-$version.tar.gz") bytes)"
}

# The key, binary as apt reads it, and one keyring package a suite: the key in /usr/share/keyrings
# and the suite's deb822 source, which names it, in /etc/apt/sources.list.d. Its version is the
# keyring's own (packaging/keyring/changelog), so that it is made again the same until a key changes.
step_keyring() {
    mkdir -p "$out"
    # shellcheck disable=SC2086 # the fingerprints, one word each
    gpg --batch --export --export-options export-minimal ${RELEASE_KEYRING_KEYS:-$key} >"$out/$keyring.pgp"
    [ -s "$out/$keyring.pgp" ] || { echo "release: gpg exported no key $key"; return 1; }
    rm -f "$out/${keyring}"_*.deb
    local suite mark stage tmp made deb
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"; trap - RETURN' RETURN
    for suite in $suites; do
        mark=$(release mark "$suite" "$repo" "$version")
        stage=$tmp/$suite
        read -r made when < <(release keyring-tree "$stage" "$suite" "$mark" "$url/apt" "$out/$keyring.pgp" \
            "$repo/packaging/keyring")
        deb=$out/${keyring}_${made}_all.deb
        SOURCE_DATE_EPOCH=$when dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
        echo "$suite ${deb##*/}"
    done
    # One run for all of them: lintian's start takes most of its time.
    lintian -I --pedantic --fail-on error,warning,info,pedantic "$out/${keyring}"_*_all.deb
    say "$keyring.pgp and $(wc -w <<<"$suites") keyring packages"
}

# The repository, made again whole by apt-ftparchive: a pool that keeps every package the earlier
# repository lists, as it is, with this release's beside them, and each suite's indexes listing all
# of its versions. apt installs and upgrades to the newest, and an earlier one stays installable
# by its version (apt install starquill=1.0.0~deb12).
step_apt() {
    local suite tmp new=$out/apt.new
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp" "$new"; trap - RETURN' RETURN
    # Made whole in apt.new, which takes apt/'s place only once it is signed and checked: a
    # refusal leaves the repository as it was.
    # shellcheck disable=SC2086 # the suites, one word each
    release pool "$out" "$new" "${RELEASE_PREVIOUS:-}" "${RELEASE_REPO_KEYRING:-$out/$keyring.pgp}" \
        "$repo" "$version" "$tmp" $suites
    apt-ftparchive -o APT::FTPArchive::Contents=false generate "$tmp/generate.conf"
    for suite in $suites; do
        local dist=$new/dists/$suite options
        mapfile -t options < <(release release-options "$suite")
        (cd "$dist" && apt-ftparchive "${options[@]}" release .) >"$tmp/Release"
        mv "$tmp/Release" "$dist/Release"
        "${gpg_sign[@]}" --clearsign --output "$dist/InRelease" "$dist/Release"
        "${gpg_sign[@]}" --armor --detach-sign --output "$dist/Release.gpg" "$dist/Release"
        gpgv --keyring "$out/$keyring.pgp" "$dist/InRelease" ||
            { echo "release: the InRelease of $suite does not check"; return 1; }
        gpgv --keyring "$out/$keyring.pgp" "$dist/Release.gpg" "$dist/Release" ||
            { echo "release: the Release.gpg of $suite does not check"; return 1; }
    done
    cp "$out/$keyring.pgp" "$new/"
    rm -rf "$out/apt"
    mv "$new" "$out/apt"
    for suite in $suites; do
        echo "$suite:"; release listed "$out/apt" "$suite" | sed 's/^/  /'
    done
    say "the repository: $(du -sk --apparent-size "$out/apt" | cut -f1) KiB, $(find "$out/apt/pool" -name '*.deb' | wc -l) packages"
}

# SHA256SUMS of the release's files outside apt/ (apt checks those through InRelease), and its
# detached signature, checked as a player would check it.
step_sums() {
    rm -f "$out/SHA256SUMS" "$out/SHA256SUMS.asc"
    local sums
    # (apt.new is what a failed apt step may have left.)
    sums=$(cd "$out" && find . \( -path ./apt -o -path ./apt.new \) -prune -o -type f -printf '%P\n' |
        LC_ALL=C sort | xargs -d '\n' sha256sum)
    printf '%s\n' "$sums" >"$out/SHA256SUMS"
    "${gpg_sign[@]}" --armor --output "$out/SHA256SUMS.asc" --detach-sign "$out/SHA256SUMS"
    gpgv --keyring "$out/$keyring.pgp" "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
    (cd "$out" && sha256sum --quiet -c SHA256SUMS)
    say "SHA256SUMS of $(wc -l <"$out/SHA256SUMS") files, signed"
}

# Read whole before it runs, and ended on the line that calls it, so that an edit of this file
# while it runs changes nothing of that run.
main() {
    declare -F "step_$1" >/dev/null || { echo "$0: no such step: $1" >&2; exit 2; }
    "step_$1" "${@:2}"
}
main "$@"; exit
