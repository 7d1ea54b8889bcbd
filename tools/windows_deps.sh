#!/bin/bash
# Builds the libraries of the Windows program (64-bit, x86_64-w64-mingw32) from Debian's own source
# packages, fetched and checked by apt, into a cache outside the clone (the commands it shares with
# the browser's build are tools/source_deps.sh's):
#
#   $WINDOWS_CACHE/apt/                  a private deb-src list, with apt's lists and cache for it
#   $WINDOWS_CACHE/x86_64-w64-mingw32/   one prefix per library: freetype, sfml, sqlite3, libcsv,
#                                        and the header-only cli11 and utfcpp copied from their
#                                        Debian packages; with --with-benchmark, also Google
#                                        Benchmark, for the benchmark program
#   $WINDOWS_CACHE/stamps/               what each prefix was built from
#   $WINDOWS_CACHE/work/                 the builds in progress
#
# The suites are fixed, so that Debian 12, 13 and testing hosts all build the same versions:
# FreeType, SQLite and libcsv from Debian 13 "trixie", the stable release, whose versions move only
# for security and point-release fixes (the newer of its own and its security suite's); SFML from
# the newest suite whose source apt can fetch whole and which builds: testing's SFML 3 first, then
# trixie's 2.6, then Debian 12's 2.5. A version the archive does not give whole, or that does not
# build, gives way to the next newest.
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

deps_name=windows-deps
cache=${WINDOWS_CACHE:-/var/cache/starquill/windows}
host=x86_64-w64-mingw32
prefixes=$cache/$host
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/windows-x86_64.cmake
compiler=$host-gcc-posix
cmake_options=(-DSTARQUILL_WINDOWS_CACHE="$cache")
mirror=${WINDOWS_MIRROR:-}
security_mirror=${WINDOWS_SECURITY_MIRROR:-}
refresh=${WINDOWS_REFRESH:-0}
source_packages=(freetype libsfml sqlite3 libcsv benchmark)

sfml_suites=(forky trixie bookworm)
library_suites=(trixie-security trixie)

# shellcheck source=tools/source_deps.sh
. "$(dirname "$0")/source_deps.sh"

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
    sqlite_amalgamation "$src" "$amalgamation"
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

ensure_libraries
if [ "$with_benchmark" = 1 ]; then
    ensure_from_suites benchmark benchmark "${library_suites[@]}"
    built+=(benchmark)
fi
report_built
