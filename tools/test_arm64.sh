#!/usr/bin/env bash
# test_arm64.sh [SUITE...]: proves the arm64 build as arm64 code under qemu-user, as CI runs it.
#
# Each step is one command of tools/arm64.sh, which says what it does, run under a time limit
# with its log in build/arm64-tests/SUITE-STEP.log:
#   the first suite (default: bookworm, Debian 12, which Raspberry Pi OS is):
#     buildsys package reproducible unit   the package cross-built (Depends, lintian), built again
#                                          from a second clone and compared, the unit tests
#     system install play remove           a clean arm64 system installs the package with apt,
#                                          its player plays and uses the list tool, apt-get remove
#   every other suite (default: trixie and forky, Debian 13 and testing):
#     buildsys unit                        the build against its SFML, its unit tests
# It ends with a table of the steps (result, time, what ran) and a line
# "arm64: N passed, N failed, N skipped"; its status is non-zero when a step did not pass.
#
# Environment: what tools/arm64.sh takes, and
#   ARM64_TESTS_LOGS  where the logs go (build/arm64-tests of this clone)
#   ARM64_STEPS       the steps to run, e.g. "buildsys unit" (all of them)
set -uo pipefail

repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
cd "$repo" || exit 2
logs=${ARM64_TESTS_LOGS:-$repo/build/arm64-tests}
if [ $# -eq 0 ]; then set -- bookworm trixie forky; fi
first=$1

all_steps=(buildsys package reproducible unit system install play remove)
read -r -a chosen <<<"${ARM64_STEPS:-${all_steps[*]}}"
# Each step's time limit in seconds: generous beside what it takes from a cold cache (see the
# README), short enough that a hang cannot eat CI's run.
declare -A limit=([buildsys]=900 [package]=900 [reproducible]=900 [unit]=900 [system]=900
    [install]=900 [play]=900 [remove]=300)
# A step needs the ones before it that it builds on.
declare -A needs=([package]=buildsys [reproducible]=package [unit]=buildsys [install]="package system"
    [play]=install [remove]=play)

say() { printf '%s\n' "$*" >&2; }
mkdir -p "$logs"

steps_of() {
    if [ "$1" = "$first" ]; then echo "${all_steps[*]}"; else echo buildsys unit; fi
}

duration() { printf '%dm%02ds' $(($1 / 60)) $(($1 % 60)); }

# What a step ran, for the table.
detail() {
    local log=$1
    case $2 in
        buildsys) grep -Eo 'libsfml-dev:arm64 [^ ]+' "$log" | tail -n 1 | sed 's/^libsfml-dev:arm64/SFML/'
            grep -q '^using the cross-build system' "$log" && printf ', cached' ;;
        system) grep -q '^using the arm64 system' "$log" && printf 'cached' || printf 'made' ;;
        package) grep -Eo 'the package: .*' "$log" | sed -E 's|the package: .*/||' ;;
        unit) grep -Eo '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 |
            sed -E 's/.*failed out of ([0-9]+)/\1 tests/'
            local skipped
            skipped=$(grep -c '(Skipped)\|Disabled' "$log")
            [ "$skipped" -eq 0 ] || echo ", $skipped skipped" ;;
        reproducible) printf '%s same, %s different' "$(grep -c '^same:' "$log")" "$(grep -c '^DIFFERENT' "$log")" ;;
        install) grep -Eo 'Setting up starquill [^ ]+' "$log" | tail -n 1 ;;
        play) awk '/^Ran [0-9]+ test/ { ran += $2 } /^(OK|FAILED) \(.*skipped=/ { n = $0; sub(/.*skipped=/, "", n); sub(/[^0-9].*/, "", n); skipped += n }
                 END { if (ran) printf "%d tests%s", ran, skipped ? ", " skipped " skipped" : "" }' "$log" ;;
        remove) grep -Eo "the player's folder is as it was: [0-9]+ entries" "$log" | sed "s/the player's folder is as it was: /kept /" ;;
    esac | tr -d '\n'
}

child=
stop() {
    if [ -n "$child" ]; then kill -TERM -- "-$child" 2>/dev/null || kill -TERM "$child" 2>/dev/null || true; fi
    say "test-arm64: interrupted"
    exit 130
}
trap stop INT TERM

# Read whole before it runs, and ended on the line that calls it, so that an edit of this file
# while it runs changes nothing of that run.
main() {
    declare -A result time what
    rows=()
    started=$SECONDS
    for suite in "$@"; do
        for step in $(steps_of "$suite"); do
            [[ " ${chosen[*]} " == *" $step "* ]] || continue
            row=$suite.$step
            rows+=("$row")
            time[$row]=
            what[$row]=
            blocked=
            for need in ${needs[$step]:-}; do
                case ${result[$suite.$need]:-pass} in pass) ;; *) blocked=$need ;; esac
            done
            if [ -n "$blocked" ]; then
                result[$row]=skipped
                what[$row]="$blocked did not pass"
                say "[arm64 $suite] $step: skipped, as $blocked did not pass"
                continue
            fi
            log=$logs/$suite-$step.log
            say "[arm64 $suite] $step (at most $(duration "${limit[$step]}")), log: $log"
            t0=$SECONDS
            status=0
            # A process group of its own, which an interrupt or the time limit ends whole.
            setsid timeout --kill-after=10 "${limit[$step]}" tools/arm64.sh "$step" "$suite" >"$log" 2>&1 </dev/null &
            child=$!
            wait "$child" || status=$?
            child=
            time[$row]=$((SECONDS - t0))
            case $status in
                0) result[$row]=pass ;;
                124 | 137) result[$row]=TIMEOUT ;;
                *) result[$row]=FAIL ;;
            esac
            what[$row]=$(detail "$log" "$step")
            say "[arm64 $suite] $step: ${result[$row]} in $(duration "${time[$row]}") ${what[$row]}"
            if [ "$status" -ne 0 ]; then
                say "---- last lines of $log ----"
                tail -n 40 "$log" >&2
                say "----"
            fi
        done
    done

    passed=0 failed=0 skipped=0
    for row in "${rows[@]}"; do
        case ${result[$row]} in
            pass) passed=$((passed + 1)) ;;
            skipped) skipped=$((skipped + 1)) ;;
            *) failed=$((failed + 1)) ;;
        esac
    done
    {
        printf '%-9s %-13s %-8s %-7s %s\n' suite step result time ran
        for row in "${rows[@]}"; do
            t=-
            if [ -n "${time[$row]}" ]; then t=$(duration "${time[$row]}"); fi
            printf '%-9s %-13s %-8s %-7s %s\n' "${row%%.*}" "${row#*.}" "${result[$row]}" "$t" "${what[$row]}"
        done
        printf 'whole run: %s; logs in %s\n' "$(duration $((SECONDS - started)))" "$logs"
        printf 'arm64: %d passed, %d failed, %d skipped\n' "$passed" "$failed" "$skipped"
    } | tee "$logs/summary.txt"
    [ "$failed" -eq 0 ] && [ "$skipped" -eq 0 ]
}
main "$@"; exit
