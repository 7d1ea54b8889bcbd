#!/bin/bash
# Runs a cross-built Windows program under Wine, as CTest's emulator for the Windows builds:
#   wine_run.sh DEFAULT_PREFIX PROGRAM [ARGUMENT...]
# in the caller's WINEPREFIX, or else in DEFAULT_PREFIX (the build folder's), which is made with
# wineboot the first time. Wine's own messages are left out (WINEDEBUG=-all), so that the program's
# output is all there is. The program's exit status is Wine's.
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
            # wineboot returns before the prefix is written out; the server's end is its end.
            /usr/lib/wine/wineserver -w || true
        fi
    ) 9>"$WINEPREFIX.lock"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "$0: wineboot could not make the Wine prefix $WINEPREFIX" >&2
        exit 1
    fi
fi
exec "$wine" "$@"
