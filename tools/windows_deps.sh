#!/bin/bash
# Builds the libraries of the Windows program (64-bit, x86_64-w64-mingw32) from Debian's own source
# packages, fetched by apt so that apt checks them against the archive's signed indexes, into a
# cache outside the clone:
#
#   $WINDOWS_CACHE/apt/                  a private deb-src list, with apt's lists and cache for it
#   $WINDOWS_CACHE/x86_64-w64-mingw32/   one prefix per library: freetype, sfml, sqlite3, libcsv,
#                                        and the header-only cli11 and utfcpp copied from their
#                                        Debian packages; with --with-benchmark, also Google
#                                        Benchmark, for the benchmark program
#   $WINDOWS_CACHE/stamps/               what each prefix was built from
#   $WINDOWS_CACHE/work/                 the builds in progress
#
# The host's apt configuration is left as it is: the list of sources, apt's lists and its cache
# are passed to apt-get with -o. A library is built again when its source version, its recipe (the
# function below that builds it, the toolchain file, the cross compiler) or its suite changes, and
# otherwise left alone. A build happens in work/ and is moved into place when whole; only then is
# its stamp written, so that a build that was cut short never counts as made.
#
# The suites are fixed, so that Debian 12, 13 and testing hosts all build the same versions:
# FreeType, SQLite and libcsv from Debian 13 "trixie", the stable release, whose versions move only
# for security and point-release fixes (the newer of its own and its security suite's); SFML from
# the newest suite whose source apt can fetch whole and which builds: testing's SFML 3 first, then
# trixie's 2.6, then Debian 12's 2.5. A version the archive does not give whole, or that does not
# build, gives way to the next newest.
#
# The decisions (which suite and version, whether a stamp still holds, the recipe's hash, the
# deb-src list after the host's sources) are tools/windows_deps.py's, whose tests are
# tests/windows_deps_test.py; this script runs the commands.
#
# Usage: windows_deps.sh [--with-benchmark]
# Environment: WINDOWS_CACHE (default /var/cache/starquill/windows), JOBS (default 2),
# WINDOWS_MIRROR (the archive's URI, default the one apt's own sources name), WINDOWS_SECURITY_MIRROR,
# WINDOWS_REFRESH=1 (refresh apt's lists now rather than once a day).
set -euo pipefail

with_benchmark=0
for argument in "$@"; do
    case $argument in
        --with-benchmark) with_benchmark=1 ;;
        *) echo "usage: $0 [--with-benchmark]" >&2; exit 2 ;;
    esac
done

cache=${WINDOWS_CACHE:-/var/cache/starquill/windows}
jobs=${JOBS:-2}
host=x86_64-w64-mingw32
source_dir=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$source_dir/cmake/windows-x86_64.cmake
prefixes=$cache/$host
stamps=$cache/stamps
work=$cache/work
apt_dir=$cache/apt

sfml_suites=(forky trixie bookworm)
library_suites=(trixie-security trixie)

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
say() { printf 'windows-deps: %s\n' "$*"; }
started=$(now)

mkdir -p "$prefixes" "$stamps" "$work" "$apt_dir/sources" "$apt_dir/lists/partial" \
    "$apt_dir/cache/archives/partial"

# -B: run as root, Python would leave root's compiled files in the clone.
decide() { python3 -B "$source_dir/tools/windows_deps.py" "$@"; }

# --- The private deb-src list, after the host's sources: their URIs and keyring. ----------------
mirror=$(decide deb-src-list --archive "${WINDOWS_MIRROR:-}" --security "${WINDOWS_SECURITY_MIRROR:-}" \
    --write "$apt_dir/sources/starquill-windows.sources")

# Testing's Release may be past its Valid-Until date.
apt_options=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o Acquire::Check-Valid-Until=false
    -o APT::Get::Only-Source=true
)

# The lists are refreshed once a day, as apt's own timer does, or at once with WINDOWS_REFRESH=1.
t=$(now)
if [ "${WINDOWS_REFRESH:-0}" = 1 ] || [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*InRelease' -mmin -1440)" ]; then
    if apt-get -qq "${apt_options[@]}" update; then
        say "apt's lists of the source packages are refreshed ($(elapsed "$t"))"
    elif ls "$apt_dir"/lists/*_Sources* >/dev/null 2>&1; then
        say "could not refresh apt's lists of the source packages; going on with the ones from before"
    else
        say "could not fetch apt's lists of the source packages from $mirror" >&2
        exit 1
    fi
fi

# The versions of the source packages the build takes, by suite, read from the lists once after
# each refresh.
decide versions "$apt_dir" freetype libsfml sqlite3 libcsv benchmark

# The recipe of library $1: its build function and the helpers every build shares. A change to any
# of them, to the toolchain file or to the cross compiler builds the library again; SFML links
# FreeType, so that a new FreeType builds SFML again.
declare -A depends=([sfml]=freetype)
recipe() {
    declare -f "build_$1" fetch_source cmake_cross strip_paths
}

# Fetches source package $1 at version $2 into folder $3 with apt-get source, which checks every
# file against the suite's signed index and unpacks it with dpkg-source. Fails, saying why, when
# the archive does not give the whole source package.
fetch_source() {
    local package=$1 version=$2 into=$3 log
    mkdir -p "$into"
    # apt downloads as its own unprivileged user where it can write.
    if id _apt >/dev/null 2>&1; then chown _apt "$into"; fi
    log=$into/apt-get-source.log
    if ! (cd "$into" && apt-get "${apt_options[@]}" source "$package=$version" >"$log" 2>&1); then
        grep -E '^(E|W): ' "$log" | sed 's/^/    /' >&2 || true
        return 1
    fi
    find "$into" -mindepth 1 -maxdepth 1 -type d -name "${package}-*" | head -n 1 >"$into/unpacked"
}

# Build paths never reach the libraries' objects: two hosts with different caches build the same
# bytes.
strip_paths() {
    printf '%s' "-ffile-prefix-map=$1=. -ffile-prefix-map=$work=."
}

# Configures, builds and installs the CMake project in folder $1 for Windows, statically, into
# $DESTDIR$2, with the options that follow.
cmake_cross() {
    local src=$1 prefix=$2
    shift 2
    cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DSTARQUILL_WINDOWS_CACHE="$cache" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$(strip_paths "$src")" \
        -DCMAKE_CXX_FLAGS="$(strip_paths "$src")" "$@" >"$src/_configure.log" 2>&1 ||
        { tail -n 30 "$src/_configure.log" >&2; return 1; }
    cmake --build "$src/_build" -j "$jobs" >"$src/_build.log" 2>&1 ||
        { tail -n 30 "$src/_build.log" >&2; return 1; }
    cmake --install "$src/_build" >"$src/_install.log" 2>&1 ||
        { tail -n 30 "$src/_install.log" >&2; return 1; }
}

# --- The recipes: each builds the unpacked source $1 and installs it into $DESTDIR$2. ------------

# Each keeps Debian's copyright file of its source in share/doc/NAME/copyright, which the Windows
# release carries as the library's licence.
build_freetype() {
    cmake_cross "$1" "$2" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
        -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
    mkdir -p "$DESTDIR$2/share/doc/freetype"
    cp "$1/debian/copyright" "$DESTDIR$2/share/doc/freetype/"
}

# Graphics, window and system only. The +dfsg repack removed SFML's bundled binaries, which the
# default install step wants: SFML_USE_SYSTEM_DEPS leaves them out and finds FreeType in its prefix.
# SFML 2's CMake configuration names OpenGL32, where mingw's library is libopengl32.a.
build_sfml() {
    local dependencies=$1/cmake/SFMLConfigDependencies.cmake.in
    if [ -f "$dependencies" ]; then sed -i 's/OpenGL32/opengl32/g' "$dependencies"; fi
    cmake_cross "$1" "$2" -DSFML_USE_SYSTEM_DEPS=ON -DSFML_BUILD_AUDIO=OFF -DSFML_BUILD_NETWORK=OFF \
        -DSFML_BUILD_EXAMPLES=OFF -DSFML_BUILD_DOC=OFF -DSFML_BUILD_TEST_SUITE=OFF \
        -DSFML_USE_STATIC_STD_LIBS=ON -DSFML_INSTALL_PKGCONFIG_FILES=OFF
    mkdir -p "$DESTDIR$2/share/doc/sfml"
    cp "$1/debian/copyright" "$DESTDIR$2/share/doc/sfml/"
}

# Debian's source is SQLite's whole tree: the host makes the amalgamation (with tclsh), which the
# cross compiler then builds.
build_sqlite3() {
    local src=$1 prefix=$2 amalgamation=$1/_amalgamation
    mkdir -p "$amalgamation"
    (cd "$amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 &&
        make -j "$jobs" sqlite3.c sqlite3.h >make.log 2>&1) ||
        { tail -n 30 "$amalgamation"/*.log >&2; return 1; }
    # shellcheck disable=SC2046 # the flags are words
    "$host-gcc-posix" -O2 $(strip_paths "$src") -DSQLITE_OMIT_LOAD_EXTENSION -c \
        "$amalgamation/sqlite3.c" -o "$amalgamation/sqlite3.o"
    mkdir -p "$DESTDIR$prefix/lib" "$DESTDIR$prefix/include" "$DESTDIR$prefix/share/doc/sqlite3"
    "$host-ar" rcsD "$DESTDIR$prefix/lib/libsqlite3.a" "$amalgamation/sqlite3.o"
    cp "$amalgamation/sqlite3.h" "$src/src/sqlite3ext.h" "$DESTDIR$prefix/include/"
    cp "$src/debian/copyright" "$DESTDIR$prefix/share/doc/sqlite3/"
}

# One C file and its header.
build_libcsv() {
    local src=$1 prefix=$2
    # shellcheck disable=SC2046 # the flags are words
    "$host-gcc-posix" -O2 $(strip_paths "$src") -c "$src/libcsv.c" -o "$src/libcsv.o"
    mkdir -p "$DESTDIR$prefix/lib" "$DESTDIR$prefix/include" "$DESTDIR$prefix/share/doc/libcsv"
    "$host-ar" rcsD "$DESTDIR$prefix/lib/libcsv.a" "$src/libcsv.o"
    cp "$src/csv.h" "$DESTDIR$prefix/include/"
    cp "$src/COPYING.LESSER" "$src/debian/copyright" "$DESTDIR$prefix/share/doc/libcsv/"
}

# Google Benchmark, for the benchmark program: the library alone, without its own tests. Its
# version is given, as Debian's build gives it, since the source has no git tags to read it from.
build_benchmark() {
    local version=${1##*/benchmark-}
    cmake_cross "$1" "$2" -DGIT_VERSION="$version" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF \
        -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF -DBENCHMARK_INSTALL_DOCS=OFF
    mkdir -p "$DESTDIR$2/share/doc/benchmark"
    cp "$1/debian/copyright" "$DESTDIR$2/share/doc/benchmark/"
}

# Builds library $1 from source package $2 at version $3 of suite $4 into its prefix, and writes
# its stamp, $5, once it is built; a failure leaves $6 in its mark for that suite.
build_library() {
    local name=$1 package=$2 version=$3 suite=$4 stamp_text=$5 failed_text=$6 attempt t status
    local prefix=$prefixes/$1 failed=$stamps/$1.$4.failed
    rm -rf "$work/$name-$suite".*
    attempt=$(mktemp -d "$work/$name-$suite.XXXXXX")
    t=$(now)
    say "$name: fetching $package $version ($suite)"
    if ! fetch_source "$package" "$version" "$attempt/source"; then
        say "$name: apt could not fetch $package $version ($suite) whole ($(elapsed "$t"))" >&2
        echo "$failed_text" >"$failed"
        rm -rf "$attempt"
        return 1
    fi
    say "$name: fetched and unpacked ($(elapsed "$t"))"
    t=$(now)
    # The recipe runs in a shell of its own with -e in force, which a test in an "if" would turn off:
    # a step that fails is the recipe's failure.
    set +e
    (set -e && DESTDIR=$attempt/stage "build_$name" "$(cat "$attempt/source/unpacked")" "$prefix")
    status=$?
    set -e
    if [ "$status" != 0 ]; then
        say "$name: $package $version ($suite) did not build ($(elapsed "$t")); its logs are in $attempt" >&2
        echo "$failed_text" >"$failed"
        return 1
    fi
    rm -f "$stamps/$name" "$failed"
    rm -rf "$prefix"
    mv "$attempt/stage$prefix" "$prefix"
    echo "$stamp_text" >"$stamps/$name"
    rm -rf "$attempt"
    say "$name: built $package $version ($suite) in $(elapsed "$t")"
}

# Library $1 from source package $2, from the suite of the rest whose version is the newest, else
# the next newest, and so on, until one is built already, or is fetched whole and builds. A
# version that this recipe failed on, or that the archive did not give whole, is not tried again
# until apt's lists change.
ensure_from_suites() {
    local name=$1 package=$2 plan state suite version stamp_text failed_text dependency after=()
    shift 2
    for dependency in ${depends[$name]:-}; do after+=(--dependency "$stamps/$dependency"); done
    plan=$(recipe "$name" | decide plan --apt-dir "$apt_dir" --stamps "$stamps" --prefix "$prefixes/$name" \
        --toolchain "$toolchain" --compiler "$host-gcc-posix" "${after[@]}" "$name" "$package" "$@")
    while IFS=$'\t' read -r state suite version stamp_text failed_text <&3; do
        case $state in
            built)
                say "$name: $package $version ($suite) is built"
                return 0 ;;
            failed)
                say "$name: $package $version ($suite) failed before; not tried again until apt's lists change" ;;
            build)
                if build_library "$name" "$package" "$version" "$suite" "$stamp_text" "$failed_text"; then
                    return 0
                fi ;;
        esac
    done 3<<<"$plan"
    say "$name: no suite of ${*} gave a $package that builds" >&2
    return 1
}

# The header-only libraries: Debian package $2's files, as the package has them below /usr, in
# prefix $1. A CMake configuration under the host's multiarch folder (lib/x86_64-linux-gnu/cmake),
# which the cross build does not search, is found through a forwarding file in lib/cmake.
ensure_header_package() {
    local name=$1 package=$2 version recipe stamp_text prefix=$prefixes/$1 stage file config
    version=$(dpkg-query -W -f='${Version}' "$package")
    recipe=$( { declare -f ensure_header_package; dpkg-query -L "$package"; } | sha256sum | cut -c1-16)
    stamp_text="$package $version host recipe $recipe"
    if [ "$(cat "$stamps/$name" 2>/dev/null)" = "$stamp_text" ] && [ -d "$prefix" ]; then
        say "$name: $package $version is in place"
        return 0
    fi
    stage=$(mktemp -d "$work/$name.XXXXXX")
    dpkg-query -L "$package" | while read -r file; do
        case $file in /usr/share/doc/*/changelog*) continue ;; esac
        if [ -f "$file" ] && [ "${file#/usr/}" != "$file" ]; then
            mkdir -p "$stage/$(dirname "${file#/usr/}")"
            cp -L "$file" "$stage/${file#/usr/}"
        fi
    done
    for config in "$stage"/lib/*-*-*/cmake/*/*.cmake; do
        [ -e "$config" ] || continue
        case $(basename "$config") in
            *Config.cmake | *-config.cmake | *ConfigVersion.cmake | *-config-version.cmake)
                file=${config#"$stage"/lib/*/cmake/}
                mkdir -p "$stage/lib/cmake/$(dirname "$file")"
                # shellcheck disable=SC2016 # CMake's variable, for CMake to expand
                printf 'include("${CMAKE_CURRENT_LIST_DIR}/../../%s")\n' \
                    "${config#"$stage"/lib/}" >"$stage/lib/cmake/$file"
                ;;
        esac
    done
    rm -f "$stamps/$name"
    rm -rf "$prefix"
    mv "$stage" "$prefix"
    echo "$stamp_text" >"$stamps/$name"
    say "$name: copied $package $version"
}

t=$(now)
ensure_from_suites freetype freetype "${library_suites[@]}"
ensure_from_suites sqlite3 sqlite3 "${library_suites[@]}"
ensure_from_suites libcsv libcsv "${library_suites[@]}"
ensure_from_suites sfml libsfml "${sfml_suites[@]}"
ensure_header_package cli11 libcli11-dev
ensure_header_package utfcpp libutfcpp-dev
built=(freetype sfml sqlite3 libcsv cli11 utfcpp)
if [ "$with_benchmark" = 1 ]; then
    ensure_from_suites benchmark benchmark "${library_suites[@]}"
    built+=(benchmark)
fi
rmdir "$work" 2>/dev/null || true

say "$(for s in "${built[@]}"; do printf '%s=%s ' "$s" "$(cut -d' ' -f2 "$stamps/$s")"; done)"
say "the libraries are in $prefixes (all of it: $(elapsed "$started"))"
