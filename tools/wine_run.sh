#!/bin/bash
# Runs a cross-built Windows program under Wine, as CTest's emulator for the Windows builds:
#   wine_run.sh DEFAULT_PREFIX PROGRAM [ARGUMENT...]
# in the caller's WINEPREFIX, or else in DEFAULT_PREFIX (the build folder's), which is made with
# wineboot the first time. Wine's own messages are left out (WINEDEBUG=-all), so that the program's
# output is all there is. The program's exit status is Wine's, but for a crash: a program that dies
# of an exception it does not handle may still end with status 0 under Wine, so Wine's report of
# one in its output ("wine: Unhandled ...", then the debugger's backtrace) makes the status 1.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: $0 DEFAULT_PREFIX PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
# Wine wants its prefix as an absolute path.
default_prefix=$(realpath -m "$1")
shift
wine=/usr/lib/wine/wine64
if [ ! -x "$wine" ]; then
    echo "$0: $wine is missing: Debian's wine64 package runs the Windows programs" >&2
    exit 127
fi
WINEPREFIX=${WINEPREFIX:+$(realpath -m "$WINEPREFIX")}
export WINEPREFIX=${WINEPREFIX:-$default_prefix}
export WINEDEBUG=-all
# Tests that run side by side share the prefix: the first makes it, the others wait for it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$wine" wineboot -i >/dev/null 2>&1 || true
            # With a display, Wine's debugger shows a crash in a dialog that waits for a click;
            # without it, it writes its report and ends.
            "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
            # wineboot returns before the prefix is written out; the server's end is its end.
            /usr/lib/wine/wineserver -w || true
        fi
    ) 9>"$WINEPREFIX.lock"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "$0: wineboot could not make the Wine prefix $WINEPREFIX" >&2
        exit 1
    fi
fi
# The program's output goes on as it comes, and is read again for a crash once it has ended.
output=$(mktemp "${TMPDIR:-/tmp}/wine_run.XXXXXX")
trap 'rm -f "$output"' EXIT
status=0
"$wine" "$@" > >(tee -a "$output") 2> >(tee -a "$output" >&2) || status=$?
# The copies above end with the program's output.
wait
if grep -q -E '^(wine: Unhandled |Unhandled exception: )' "$output"; then
    echo "$0: $1 crashed under Wine (its status: $status); Wine's report is above" >&2
    exit 1
fi
# Two ends under Wine that the program's own output does not explain; the run fails all the same.
# Wine's server kills a program (SIGKILL, status 137) whose Unix process is still there half a
# second after its last thread ended, which a loaded machine can make of a program that ended well.
if [ "$status" -eq 137 ]; then
    echo "$0: $1 was killed (status 137): by Wine's server if its Unix process outlived its" \
        "last thread by half a second, which the output above shows by the program's own end" >&2
elif [ "$status" -ne 0 ] && [ ! -s "$output" ]; then
    echo "$0: $1 ended with status $status without writing anything: it may not have started" \
        "under Wine, whose own messages WINEDEBUG=-all leaves out" >&2
fi
exit "$status"
