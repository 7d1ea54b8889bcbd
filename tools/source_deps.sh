# The commands that tools/windows_deps.sh and tools/web_deps.sh share, sourced by both: each builds
# a platform's libraries from Debian's own source packages, fetched by apt so that apt checks them
# against the archive's signed indexes, into a cache outside the clone:
#
#   $cache/apt/       a private deb-src list, with apt's lists and cache for it
#   $prefixes/NAME    one prefix per library
#   $cache/stamps/    what each prefix was built from
#   $cache/work/      the builds in progress
#
# The host's apt configuration is left as it is: the list of sources, apt's lists and its cache
# are passed to apt-get with -o. A library is built again when its source version, its recipe (the
# function that builds it, the helpers below, the toolchain file, the compiler) or its suite
# changes, and otherwise left alone. A build happens in work/ and is moved into place when whole;
# only then is its stamp written, so that a build that was cut short never counts as made.
#
# The decisions (which suite and version, whether a stamp still holds, the recipe's hash, the
# deb-src list after the host's sources) are tools/windows_deps.py's, whose tests are
# tests/windows_deps_test.py; these functions run the commands.
#
# The script that sources this file sets, before it does:
#   deps_name          the name its messages begin with ("windows-deps")
#   cache, prefixes    the cache, and the folder of the libraries' prefixes in it
#   toolchain          the CMake toolchain file of the platform
#   compiler           the C compiler, whose version is part of every recipe
#   cmake_options      an array of the options every CMake build of a library gets besides
#   mirror, security_mirror, refresh   the archive's URIs (empty: the host's) and 1 to refresh now
#   source_packages    the source packages whose versions the build reads from apt's lists
# and after it, defines build_NAME for each library it builds, and calls ensure_from_suites and
# ensure_header_package.

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }
say() { printf '%s: %s\n' "$deps_name" "$*"; }
started=$(now)

jobs=${JOBS:-2}
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
stamps=$cache/stamps
work=$cache/work
apt_dir=$cache/apt

mkdir -p "$prefixes" "$stamps" "$work" "$apt_dir/sources" "$apt_dir/lists/partial" \
    "$apt_dir/cache/archives/partial"

# One build of a cache at a time: a second (another clone's make, another engineer's) waits for
# the first, then finds what it built, instead of clearing its work folder under it.
exec {cache_lock}>"$cache/lock"
if ! flock --nonblock "$cache_lock"; then
    say "waiting for the other build of $cache to finish"
    flock "$cache_lock"
fi

# -B: run as root, Python would leave root's compiled files in the clone.
decide() { python3 -B "$source_dir/tools/windows_deps.py" "$@"; }

# --- The private deb-src list, after the host's sources: their URIs and keyring. ----------------
mirror=$(decide deb-src-list --archive "$mirror" --security "$security_mirror" \
    --write "$apt_dir/sources/starquill-${deps_name%-deps}.sources")

# apt checks each Release's Valid-Until as it always does; the list turns it off for testing
# alone, whose Release a lagging mirror may serve past its date (tools/windows_deps.py says why).
apt_options=(
    -o Dir::Etc::SourceList=/dev/null
    -o "Dir::Etc::SourceParts=$apt_dir/sources"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o APT::Get::Only-Source=true
)

# The lists are refreshed once a day, as apt's own timer does, or at once with refresh=1.
t=$(now)
if [ "$refresh" = 1 ] || [ -z "$(find "$apt_dir/lists" -maxdepth 1 -name '*InRelease' -mmin -1440)" ]; then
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
decide versions "$apt_dir" "${source_packages[@]}"

# The recipe of library $1: its build function, what recipe_more_NAME adds (a library's patches),
# and the helpers every build shares. A change to any of them, to the toolchain file or to the
# compiler builds the library again; SFML links FreeType, so that a new FreeType builds SFML again.
declare -A depends=([sfml]=freetype)
recipe() {
    declare -f "build_$1" fetch_source cmake_cross strip_paths sqlite_amalgamation
    if declare -F "recipe_more_$1" >/dev/null; then "recipe_more_$1"; fi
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

# Configures, builds and installs the CMake project in folder $1 for the platform, statically, into
# $DESTDIR$2, with the options that follow.
cmake_cross() {
    local src=$1 prefix=$2
    shift 2
    cmake -S "$src" -B "$src/_build" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        "${cmake_options[@]}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$(strip_paths "$src") ${extra_cflags:-}" \
        -DCMAKE_CXX_FLAGS="$(strip_paths "$src") ${extra_cflags:-}" "$@" >"$src/_configure.log" 2>&1 ||
        { tail -n 30 "$src/_configure.log" >&2; return 1; }
    cmake --build "$src/_build" -j "$jobs" >"$src/_build.log" 2>&1 ||
        { tail -n 30 "$src/_build.log" >&2; return 1; }
    cmake --install "$src/_build" >"$src/_install.log" 2>&1 ||
        { tail -n 30 "$src/_install.log" >&2; return 1; }
}

# Makes SQLite's amalgamation of Debian's source $1 (SQLite's whole tree) in folder $2, with the
# host's configure and tclsh, for the platform's compiler to build.
sqlite_amalgamation() {
    local src=$1 amalgamation=$2
    mkdir -p "$amalgamation"
    (cd "$amalgamation" && "$src/configure" --disable-tcl >configure.log 2>&1 &&
        make -j "$jobs" sqlite3.c sqlite3.h >make.log 2>&1) ||
        { tail -n 30 "$amalgamation"/*.log >&2; return 1; }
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
        --toolchain "$toolchain" --compiler "$compiler" "${after[@]}" "$name" "$package" "$@")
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

# The libraries of every platform: FreeType, SQLite and libcsv from the suites library_suites
# names, SFML from sfml_suites', and the header-only CLI11 and utfcpp from their packages; `built`
# names them, for report_built.
ensure_libraries() {
    ensure_from_suites freetype freetype "${library_suites[@]}"
    ensure_from_suites sqlite3 sqlite3 "${library_suites[@]}"
    ensure_from_suites libcsv libcsv "${library_suites[@]}"
    ensure_from_suites sfml libsfml "${sfml_suites[@]}"
    ensure_header_package cli11 libcli11-dev
    ensure_header_package utfcpp libutfcpp-dev
    built=(freetype sfml sqlite3 libcsv cli11 utfcpp)
}

# Says which version each library of `built` was built from, and where they are.
report_built() {
    rmdir "$work" 2>/dev/null || true
    say "$(for s in "${built[@]}"; do printf '%s=%s ' "$s" "$(cut -d' ' -f2 "$stamps/$s")"; done)"
    say "the libraries are in $prefixes (all of it: $(elapsed "$started"))"
}
