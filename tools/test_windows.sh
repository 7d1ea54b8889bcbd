#!/usr/bin/env bash
# test_windows.sh STEP: one step of `make test-windows`, which proves the Windows release under
# Wine in Xvfb, as CI runs it. tools/test_windows.py runs the steps, each under a time limit, with
# its log in build/windows-tests/STEP.log, and ends with their table and the closing line
# "windows: N passed, N failed, N skipped"; it says what each step does.
#
# Environment:
#   WINDOWS_TESTS_LOGS   where the logs go (build/windows-tests of this clone)
#   WINDOWS_CACHE        the libraries' cache that `make windows` keeps (/var/cache/starquill/windows)
#   JOBS                 parallel jobs for builds and tests (the number of cores)
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 STEP (make test-windows, or tools/test_windows.py, runs them all)" >&2
    exit 2
fi
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$repo"
logs=${WINDOWS_TESTS_LOGS:-$repo/build/windows-tests}
jobs=${JOBS:-$(nproc)}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
stage=$repo/build/windows/dist/Starquill
template=$logs/wine-prefix
mkdir -p "$logs"
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Every test of the harness copies this prefix and runs Windows programs through Wine's loader.
# The staged programs are stripped: a crash's report names their functions from the build's copies.
export STARQUILL_WINE=$wine STARQUILL_WINE_PREFIX=$template STARQUILL_ASSETS=$repo/assets \
    STARQUILL_WINDOWS_PROGRAMS=$stage STARQUILL_WINDOWS_SYMBOLS=$repo/build/windows PYTHONDONTWRITEBYTECODE=1

# A fresh copy of the template in $1: the system's files hard-linked, the registry copied.
copy_prefix() {
    rm -rf "$1"
    cp -al "$template" "$1" && for reg in "$template"/*.reg; do
        rm -f "$1/${reg##*/}" && cp -p "$reg" "$1/${reg##*/}"
    done
}

step_prefix() {
    local version
    version=$("$wine" --version)
    if [ -f "$template/system.reg" ] && [ "$(cat "$template.made" 2>/dev/null)" = "$version" ]; then
        echo "using the prefix made by $version in $template"
    else
        rm -rf "$template" "$template.made"
        echo "making a prefix with $version (wineboot -i)"
        # No display: wineboot asks nothing, and installs neither Gecko nor Mono.
        env -u DISPLAY WINEPREFIX="$template" "$wine" wineboot -i || true
        WINEPREFIX="$template" "$wineserver" -w || true
        [ -f "$template/system.reg" ] || { echo "wineboot made no prefix"; return 1; }
        echo "$version" >"$template.made"
        du -sh "$template"
    fi
    # A program that crashes is reported by Wine's debugger, whose dialog would wait for a click
    # on the tests' display: without it, the report and its backtrace go to the program's output,
    # where the tests look for them.
    if ! grep -q '^"ShowCrashDialog"=dword:00000000' "$template/user.reg"; then
        echo "turning Wine's crash dialog off in $template"
        env -u DISPLAY WINEPREFIX="$template" "$wine" reg add 'HKCU\Software\Wine\WineDbg' \
            /v ShowCrashDialog /t REG_DWORD /d 0 /f
        WINEPREFIX="$template" "$wineserver" -w || true
    fi
}

step_build() {
    make windows JOBS="$jobs"
    WINDOWS_CACHE=${WINDOWS_CACHE:-/var/cache/starquill/windows} cmake --preset windows-debug
    cmake --build --preset windows-debug -j "$jobs"
    ls -l build/windows/Starquill-*-windows-x64* "$stage"/*.exe
}

xvfb() { xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"; }

step_unit() {
    # One prefix for the run, shared by the tests CTest runs side by side (tools/wine_run.sh).
    copy_prefix "$logs/unit-prefix"
    # Each test is a program of its own, whose start under Wine mostly waits: twice as many at
    # once as there are cores. (A server kept up between them would keep its system programs
    # up too, and they hold the output pipes CTest waits on.)
    local status=0
    WINEPREFIX=$logs/unit-prefix xvfb ctest --preset windows-debug -j $((2 * jobs)) --timeout 300 || status=$?
    WINEPREFIX=$logs/unit-prefix "$wineserver" -k 2>/dev/null || true
    return $status
}

# run_suites NAME...: the e2e suites, $jobs at a time, each with its log in e2e-NAME.log.
run_suites() {
    local suite status=0 running=0
    declare -A pids
    for suite in "$@"; do
        (cd tests/e2e && exec python3 -m unittest -v "$suite") >"$logs/e2e-$suite.log" 2>&1 &
        pids[$suite]=$!
        running=$((running + 1))
        # Each suite's status is read below, by its own wait.
        if [ "$running" -ge "$jobs" ]; then wait -n || true; running=$((running - 1)); fi
    done
    for suite in "$@"; do
        if ! wait "${pids[$suite]}"; then status=1; fi
        echo "==== $suite: $(tail -n 1 "$logs/e2e-$suite.log")"
        grep -E "\\.\\.\\. skipped|^FAIL:|^ERROR:" "$logs/e2e-$suite.log" || true
    done
    for suite in "$@"; do
        echo "==== $suite"
        cat "$logs/e2e-$suite.log"
    done
    return $status
}

# The end-to-end suites play the release's own build of starquill.exe, the staged one's code with
# its symbols, so that Wine's report of a crash names the game's functions.
step_e2e() {
    STARQUILL_PROGRAM=$repo/build/windows/src/app/starquill.exe STARQUILL_ARTIFACTS=$logs/e2e-artifacts \
        run_suites test_faults test_menu test_play test_end_of_game test_list
}

step_installer() {
    STARQUILL_ARTIFACTS=$logs/installer-artifacts \
        STARQUILL_WINDOWS_INSTALLER=$(ls "$repo"/build/windows/Starquill-*-windows-x64-setup.exe) \
        run_suites test_windows_release.InstallerTest
}

step_zip() {
    STARQUILL_ARTIFACTS=$logs/zip-artifacts \
        STARQUILL_WINDOWS_ZIP=$(ls "$repo"/build/windows/Starquill-*-windows-x64.zip) \
        run_suites test_windows_release.ZipTest
}

step_manifests() {
    STARQUILL_ARTIFACTS=$logs/manifests-artifacts STARQUILL_WINDOWS_MANIFESTS=$repo/build/windows/manifests \
        STARQUILL_WINDOWS_INSTALLER=$(ls "$repo"/build/windows/Starquill-*-windows-x64-setup.exe) \
        STARQUILL_WINDOWS_ZIP=$(ls "$repo"/build/windows/Starquill-*-windows-x64.zip) \
        run_suites test_windows_manifests
}

# Two clones of the last commit, a few seconds apart, each built in its own folder.
step_reproducible() {
    local work=$logs/reproducible clone status=0 name
    rm -rf "$work"
    mkdir -p "$work"
    for clone in first second; do
        git clone --quiet --no-checkout "$repo" "$work/$clone"
        git -C "$work/$clone" checkout --quiet --detach "$(git rev-parse HEAD)"
        (cd "$work/$clone" && env -u SOURCE_DATE_EPOCH cmake --preset windows >/dev/null &&
            env -u SOURCE_DATE_EPOCH cmake --build --preset windows -j "$jobs" --target starquill_windows_release) ||
            return 1
        sleep 2
    done
    for name in src/app/starquill.exe src/list/starquill-list.exe src/launcher/starquill-launcher.exe \
        "$(cd "$work/first/build/windows" && ls Starquill-*-windows-x64.zip)" \
        "$(cd "$work/first/build/windows" && ls Starquill-*-windows-x64-setup.exe)"; do
        if cmp "$work/first/build/windows/$name" "$work/second/build/windows/$name"; then
            echo "same: $name ($(stat -c %s "$work/first/build/windows/$name") bytes)"
        else
            echo "DIFFERENT: $name"
            status=1
        fi
    done
    return $status
}

declare -F "step_$1" >/dev/null || { echo "$0: no such step: $1" >&2; exit 2; }
"step_$1"
