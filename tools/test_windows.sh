#!/usr/bin/env bash
# test_windows.sh [STEP...]: proves the Windows release under Wine in Xvfb, as CI runs it.
#
# Steps, each under a time limit, each with its log in build/windows-tests/STEP.log:
#   prefix        a Wine prefix made once with wineboot (kept while Wine's version stays), which
#                 every test copies rather than making its own
#   build         `make windows` (the release programs, the zip and the installer) and the
#                 windows-debug preset with its unit tests
#   unit          the cross-built unit tests under Wine through CTest (the toolchain's emulator)
#   e2e           the end-to-end tests against the release's starquill.exe, the same files as on
#                 Debian (menu, play, end of game, faults, the list tool)
#   installer     a silent install in a fresh prefix, the Start menu's entries played, an upgrade and
#                 the uninstall
#   zip           the zip unpacked into a folder of a non-ASCII name and played
#   manifests     winget's and Scoop's manifests against their schemas and the built files: the
#                 setup run with winget's switches, the zip laid out and played as Scoop does
#   reproducible  two clones of the last commit built apart: the .exe files, the zip and the
#                 installer compared byte for byte
# It ends with a table of the steps (result, time, what ran) and a line
# "windows: N passed, N failed, N skipped"; its status is non-zero when a step did not pass.
#
# Environment:
#   WINDOWS_TESTS_LOGS   where the logs go (build/windows-tests of this clone)
#   WINDOWS_CACHE        the libraries' cache that `make windows` keeps (/var/cache/starquill/windows)
#   JOBS                 parallel jobs for builds and tests (the number of cores)
set -uo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$repo" || exit 2
logs=${WINDOWS_TESTS_LOGS:-$repo/build/windows-tests}
jobs=${JOBS:-$(nproc)}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

steps=(prefix build unit e2e installer zip manifests reproducible)
if [ $# -gt 0 ]; then chosen=("$@"); else chosen=("${steps[@]}"); fi
# Each step's time limit in seconds: generous beside what it takes, short enough that a hang
# cannot eat CI's hour.
declare -A limit=([prefix]=180 [build]=1200 [unit]=600 [e2e]=900 [installer]=300 [zip]=300 [manifests]=300 [reproducible]=900)

say() { printf '%s\n' "$*" >&2; }
for tool in "$wine" "$wineserver" xvfb-run Xvfb xdotool python3 unzip timeout git; do
    command -v "$tool" >/dev/null || { say "test-windows: $tool is missing (make test-windows installs it)"; exit 2; }
done

mkdir -p "$logs"
stage=$repo/build/windows/dist/Starquill
template=$logs/wine-prefix
# For the steps, which run in shells of their own.
export repo logs jobs wine wineserver stage template
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
# Every test of the harness copies this prefix and runs Windows programs through Wine's loader.
export STARQUILL_WINE=$wine STARQUILL_WINE_PREFIX=$template STARQUILL_ASSETS=$repo/assets \
    STARQUILL_WINDOWS_PROGRAMS=$stage PYTHONDONTWRITEBYTECODE=1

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
        return
    fi
    rm -rf "$template" "$template.made"
    echo "making a prefix with $version (wineboot -i)"
    # No display: wineboot asks nothing, and installs neither Gecko nor Mono.
    env -u DISPLAY WINEPREFIX="$template" "$wine" wineboot -i
    WINEPREFIX="$template" "$wineserver" -w
    [ -f "$template/system.reg" ] || { echo "wineboot made no prefix"; return 1; }
    echo "$version" >"$template.made"
    du -sh "$template"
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
    WINEPREFIX=$logs/unit-prefix xvfb ctest --preset windows-debug -j $((2 * jobs)) --timeout 300
    local status=$?
    WINEPREFIX=$logs/unit-prefix "$wineserver" -k 2>/dev/null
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
        if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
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

step_e2e() {
    STARQUILL_PROGRAM=$stage/starquill.exe STARQUILL_ARTIFACTS=$logs/e2e-artifacts \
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

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# What a step ran, for the table: CTest's and unittest's counts.
detail() {
    local log=$1
    case $2 in
        unit) grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 |
            sed -E 's/.*failed out of ([0-9]+)/\1 tests/'
            local skipped
            skipped=$(grep -c '(Skipped)\|Disabled' "$log")
            [ "$skipped" -eq 0 ] || echo ", $skipped skipped" ;;
        e2e | installer | zip | manifests)
            awk '/^Ran [0-9]+ test/ { ran += $2 } /^(OK|FAILED) \(.*skipped=/ { n = $0; sub(/.*skipped=/, "", n); sub(/[^0-9].*/, "", n); skipped += n }
                 END { if (ran) printf "%d tests%s", ran, skipped ? ", " skipped " skipped" : "" }' "$log" ;;
        reproducible) printf '%s same, %s different' "$(grep -c '^same:' "$log")" "$(grep -c '^DIFFERENT:' "$log")" ;;
    esac | tr -d '\n'
}

child=
stop() {
    if [ -n "$child" ]; then kill -TERM -- "-$child" 2>/dev/null || kill -TERM "$child" 2>/dev/null || true; fi
    say "test-windows: interrupted"
    exit 130
}
trap stop INT TERM

declare -A result time what
started=$SECONDS
for step in "${steps[@]}"; do
    result[$step]=-
    time[$step]=
    what[$step]=
done
for step in "${steps[@]}"; do
    [[ " ${chosen[*]} " == *" $step "* ]] || continue
    # A step needs the ones before it that it builds on.
    case $step in
        unit | e2e | installer | zip | manifests)
            if [ "${result[build]}" = FAIL ] || [ "${result[build]}" = TIMEOUT ] || [ "${result[prefix]}" = FAIL ]; then
                result[$step]=skipped
                continue
            fi ;;
    esac
    log=$logs/$step.log
    say "[windows] $step (at most $(duration "${limit[$step]}")), log: $log"
    t0=$SECONDS
    status=0
    # A process group of its own, which an interrupt or the time limit ends whole.
    setsid timeout --kill-after=10 "${limit[$step]}" bash -c "$(declare -f); step_$step" >"$log" 2>&1 </dev/null &
    child=$!
    wait "$child" || status=$?
    child=
    time[$step]=$((SECONDS - t0))
    case $status in
        0) result[$step]=pass ;;
        124 | 137) result[$step]=TIMEOUT ;;
        *) result[$step]=FAIL ;;
    esac
    what[$step]=$(detail "$log" "$step")
    say "[windows] $step: ${result[$step]} in $(duration "${time[$step]}") ${what[$step]}"
    if [ "$status" -ne 0 ]; then
        say "---- last lines of $log ----"
        tail -n 40 "$log" >&2
        say "----"
    fi
done

passed=0 failed=0 skipped=0
for step in "${steps[@]}"; do
    [[ " ${chosen[*]} " == *" $step "* ]] || continue
    case ${result[$step]} in
        pass) passed=$((passed + 1)) ;;
        skipped) skipped=$((skipped + 1)) ;;
        *) failed=$((failed + 1)) ;;
    esac
done
{
    printf '%-13s %-8s %-7s %s\n' step result time ran
    for step in "${steps[@]}"; do
        [[ " ${chosen[*]} " == *" $step "* ]] || continue
        t=-
        if [ -n "${time[$step]}" ]; then t=$(duration "${time[$step]}"); fi
        printf '%-13s %-8s %-7s %s\n' "$step" "${result[$step]}" "$t" "${what[$step]}"
    done
    printf 'whole run: %s; logs in %s\n' "$(duration $((SECONDS - started)))" "$logs"
    printf 'windows: %d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
} | tee "$logs/summary.txt"
[ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
