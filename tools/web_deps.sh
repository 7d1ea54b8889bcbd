#!/bin/bash
# Builds the browser program's libraries (wasm32, with Debian's Emscripten) from Debian's own source
# packages, fetched and checked by apt, into a cache outside the clone (the commands it shares with
# the Windows build are tools/source_deps.sh's):
#
#   $WEB_CACHE/apt/                  a private deb-src list, with apt's lists and cache for it
#   $WEB_CACHE/wasm32-emscripten/    one prefix per library: freetype, sfml, sqlite3, libcsv, and
#                                    the header-only cli11 and utfcpp copied from their packages
#   $WEB_CACHE/stamps/               what each prefix was built from
#   $WEB_CACHE/work/                 the builds in progress
#
# SFML has no browser backend of its own: the project's is a series of patches to Debian 12's SFML
# 2.5.1 source (web/sfml-patches/, applied in the order of its series file), so SFML comes from
# bookworm alone, and its patches are part of its recipe. FreeType, SQLite and libcsv come from
# Debian 13 "trixie", as the Windows build's do. FreeType keeps only the modules that the game's
# TrueType fonts need (web/freetype/ftmodule.h).
#
# Usage: web_deps.sh
# Environment: WEB_CACHE (default /var/cache/starquill/web), JOBS (default 2), WEB_MIRROR (the
# archive's URI, default the one apt's own sources name), WEB_SECURITY_MIRROR, WEB_REFRESH=1
# (refresh apt's lists now rather than once a day).
set -euo pipefail

if [ $# != 0 ]; then echo "usage: $0" >&2; exit 2; fi

deps_name=web-deps
cache=${WEB_CACHE:-/var/cache/starquill/web}
host=wasm32-emscripten
prefixes=$cache/$host
project=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$project/cmake/web-emscripten.cmake
compiler=emcc
cmake_options=(-DSTARQUILL_WEB_CACHE="$cache")
mirror=${WEB_MIRROR:-}
security_mirror=${WEB_SECURITY_MIRROR:-}
refresh=${WEB_REFRESH:-0}
source_packages=(freetype libsfml sqlite3 libcsv)
# emcc's JavaScript tools find their node modules (acorn) only there on Debian.
export NODE_PATH=/usr/share/nodejs
# The same objects from any clone, on any day.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}

sfml_suites=(bookworm)
library_suites=(trixie-security trixie)
sfml_patches=$project/web/sfml-patches
freetype_modules=$project/web/freetype/ftmodule.h

# shellcheck source=tools/source_deps.sh
. "$(dirname "$0")/source_deps.sh"

# --- The recipes: each builds the unpacked source $1 and installs it into $DESTDIR$2. ------------

# The modules the fonts need, in place of FreeType's list of all of them; zlib, bzip2, PNG,
# HarfBuzz and Brotli are off, as no font of the game is compressed or coloured.
build_freetype() {
    cp "$freetype_modules" "$1/include/freetype/config/ftmodule.h"
    cmake_cross "$1" "$2" -DFT_DISABLE_ZLIB=TRUE -DFT_DISABLE_BZIP2=TRUE -DFT_DISABLE_PNG=TRUE \
        -DFT_DISABLE_HARFBUZZ=TRUE -DFT_DISABLE_BROTLI=TRUE
    mkdir -p "$DESTDIR$2/share/doc/freetype"
    cp "$1/debian/copyright" "$DESTDIR$2/share/doc/freetype/"
}
recipe_more_freetype() { cat "$freetype_modules"; }

# The browser backend's patches, applied as quilt would, then graphics, window and system only,
# without SFML's checks of every GL call (which call glGetError after each). The programs are
# built with ASYNCIFY, so the libraries are built with its option too.
build_sfml() {
    local patch
    while read -r patch; do
        case $patch in '' | '#'*) continue ;; esac
        patch -d "$1" -p1 --forward --quiet <"$sfml_patches/$patch"
    done <"$sfml_patches/series"
    extra_cflags="-DNDEBUG" cmake_cross "$1" "$2" -DSFML_USE_SYSTEM_DEPS=ON -DSFML_BUILD_AUDIO=OFF \
        -DSFML_BUILD_NETWORK=OFF -DSFML_BUILD_EXAMPLES=OFF -DSFML_BUILD_DOC=OFF \
        -DSFML_BUILD_TEST_SUITE=OFF -DSFML_INSTALL_PKGCONFIG_FILES=OFF -DSFML_OPENGL_ES=OFF
    mkdir -p "$DESTDIR$2/share/doc/sfml"
    cp "$1/debian/copyright" "$DESTDIR$2/share/doc/sfml/"
}
recipe_more_sfml() { cat "$sfml_patches/series" "$sfml_patches"/*.patch; }

# No threads in the page: SQLite's mutexes are left out, and so is what the score store never asks
# of it (src/store's SQL: one table, an index, COUNT, ORDER BY and LIMIT, CURRENT_TIMESTAMP, PRAGMA
# journal_mode), none of which changes the database file: extensions, JSON, UTF-16 text, shared
# cache, progress and trace callbacks, the deprecated and the table helpers, declared types,
# statement completion, memory statistics, and double-quoted strings taken as text. Built for size.
# SQLITE_NO_SYNC: its files live in memory, where an fsync would copy the player's folder to the
# browser's storage and wait for it in the middle of SQLite's commit; the store tells the system
# layer after each commit instead, and the page copies the folder then (system_web.cpp).
sqlite_web_options=(-DSQLITE_THREADSAFE=0 -DSQLITE_NO_SYNC -DSQLITE_OMIT_LOAD_EXTENSION
    -DSQLITE_OMIT_JSON -DSQLITE_OMIT_UTF16 -DSQLITE_OMIT_SHARED_CACHE -DSQLITE_OMIT_PROGRESS_CALLBACK
    -DSQLITE_OMIT_TRACE -DSQLITE_OMIT_DEPRECATED -DSQLITE_OMIT_GET_TABLE -DSQLITE_OMIT_DECLTYPE
    -DSQLITE_OMIT_COMPLETE -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_DQS=0 -DSQLITE_LIKE_DOESNT_MATCH_BLOBS
    -DSQLITE_MAX_EXPR_DEPTH=0 -DSQLITE_USE_ALLOCA)
recipe_more_sqlite3() { printf '%s\n' "${sqlite_web_options[@]}"; }
build_sqlite3() {
    local src=$1 prefix=$2 amalgamation=$1/_amalgamation
    sqlite_amalgamation "$src" "$amalgamation"
    # shellcheck disable=SC2046 # the flags are words
    emcc -Oz $(strip_paths "$src") "${sqlite_web_options[@]}" -c \
        "$amalgamation/sqlite3.c" -o "$amalgamation/sqlite3.o"
    mkdir -p "$DESTDIR$prefix/lib" "$DESTDIR$prefix/include" "$DESTDIR$prefix/share/doc/sqlite3"
    emar rcsD "$DESTDIR$prefix/lib/libsqlite3.a" "$amalgamation/sqlite3.o"
    cp "$amalgamation/sqlite3.h" "$src/src/sqlite3ext.h" "$DESTDIR$prefix/include/"
    cp "$src/debian/copyright" "$DESTDIR$prefix/share/doc/sqlite3/"
}

# One C file and its header.
build_libcsv() {
    local src=$1 prefix=$2
    # shellcheck disable=SC2046 # the flags are words
    emcc -O2 $(strip_paths "$src") -c "$src/libcsv.c" -o "$src/libcsv.o"
    mkdir -p "$DESTDIR$prefix/lib" "$DESTDIR$prefix/include" "$DESTDIR$prefix/share/doc/libcsv"
    emar rcsD "$DESTDIR$prefix/lib/libcsv.a" "$src/libcsv.o"
    cp "$src/csv.h" "$DESTDIR$prefix/include/"
    cp "$src/COPYING.LESSER" "$src/debian/copyright" "$DESTDIR$prefix/share/doc/libcsv/"
}

ensure_libraries
report_built
