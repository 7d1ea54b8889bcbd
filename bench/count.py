#!/usr/bin/env python3
"""Counts the instructions of the game's frames and hot paths under valgrind's callgrind.

Timed figures on a shared machine swing by a fifth from run to run; counted instructions repeat to
about 0.01 %, so a counted ratio to a twin is a verdict that the timed one cannot be.

- A frame: the program plays frames in a real window (starquill-bench-count frames SCREEN) with
  frame_hook preloaded, which ends it right after frame N and gives it a clock of 17 ms a frame.
  Two runs, to frame LAST and to frame FIRST; their difference over LAST - FIRST is one frame's
  work, the start-up left out. LP_NUM_THREADS=0 keeps the software rasteriser's drawing on the
  program's own thread, so the count is the whole frame's work.
- A hot path: N calls through starquill_counted_call, which --toggle-collect counts alone, after
  one uncounted call; the count over N is one call's work.

Every figure is counted twice, and the two runs are shown with how far apart they are.
Run it under an X server (make bench-count runs it under xvfb-run).

Usage: count.py BUILD_DIR [REGEX]   counts the figures whose names match REGEX (all by default);
a figure's twin is counted when its own name matches too
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

# name, what it is, its twin (None where the timed benchmarks have none), calls per run.
FRAMES = [
    ("frame/menu", "the game's menu loop (runMainMenu)", "frame/menu/prebuilt"),
    ("frame/play", "the game's play loop (runPlayLoop)", "frame/play/prebuilt"),
]
CALLS = [
    ("list/loadAcronyms/1000", "loadAcronyms, 1,000 lines", "list/piecesIntoTable/1000", 20),
    ("list/readLinesIntoTable/1000", "getline, split at the comma, into the same hash table", None, 20),
    ("list/loadAcronyms/shipped", "loadAcronyms, the shipped acronyms.txt", "list/piecesIntoTable/shipped", 50),
    ("list/readLinesIntoTable/shipped", "getline, split at the comma, into the same hash table", None, 50),
    ("pick/pickRandomEntry/100", "pickRandomEntry, 100 entries", "pick/indexedPick/100", 1000),
    ("answer/hit", "submitAnswer, a right answer (with its pick)", None, 200),
    ("answer/miss", "submitAnswer, a wrong answer", None, 200),
    ("store/saveHighScore/10", "saveHighScore, 10 rows stored", "store/saveOpenConnection/10", 20),
    ("store/saveHighScore/100000", "saveHighScore, 100,000 rows stored", "store/saveOpenConnection/100000", 20),
]
TWINS = {
    "frame/menu/prebuilt": "the same background and five texts, built once, in a loop of the same shape",
    "frame/play/prebuilt": "the same eight objects, built once, in a loop of the same shape",
    "list/piecesIntoTable/1000": "the same 64 KiB pieces, lines split at the comma into the same hash table",
    "list/piecesIntoTable/shipped": "the same 64 KiB pieces, lines split at the comma into the same hash table",
    "pick/indexedPick/100": "the same rand() into a prebuilt index",
    "store/saveOpenConnection/10": "the same statements on a connection kept open",
    "store/saveOpenConnection/100000": "the same statements on a connection kept open",
}
COLLECTED = re.compile(r"Collected : (\d+)")
REPEATS = 2
# Below this share of its twin's count a figure is a finding, to mend or to explain.
FINDING_BELOW = 0.95


def callgrind(command, env_extra, toggle=None):
    # setarch -R: the same addresses in every run, so that the allocator's work repeats too.
    args = ["setarch", "-R", "valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", "--smc-check=all-non-file"]
    if toggle:
        args += ["--collect-atstart=no", "--toggle-collect=" + toggle]
    # Mesa keeps the shaders it compiles in a cache on disk: a run that finds them there starts
    # with far fewer instructions than one that compiles them, and the difference of two runs
    # would then hold that too. Every run compiles its own.
    env = dict(os.environ, LP_NUM_THREADS="0", MESA_SHADER_CACHE_DISABLE="true", **env_extra)
    result = subprocess.run(args + command, env=env, capture_output=True, text=True)
    found = COLLECTED.findall(result.stderr)
    if result.returncode != 0 or not found:
        sys.stderr.write(result.stderr[-4000:])
        raise RuntimeError(f"{' '.join(command)} under callgrind failed (status {result.returncode})")
    return int(found[-1])


def frame_count(program, hook, screen, first, last):
    counts = {}
    for frames in (first, last):
        counts[frames] = callgrind([program, "frames", screen],
                                   {"LD_PRELOAD": hook, "STARQUILL_LAST_FRAME": str(frames)})
    return (counts[last] - counts[first]) / (last - first)


def call_count(program, path, calls):
    # The saves' copies of the stores are made afresh in every run, into a folder that is not
    # there yet: what was left before would change the allocator's state, and so its work.
    shutil.rmtree("counted-saves", ignore_errors=True)
    return callgrind([program, "calls", path, str(calls)], {}, toggle="starquill_counted_call") / calls


def spread(values):
    mean = sum(values) / len(values)
    return (max(values) - min(values)) / mean if mean else 0.0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the bench build folder, e.g. build/bench")
    parser.add_argument("filter", nargs="?", default="", help="count only the figures matching this regex")
    parser.add_argument("--first", type=int, default=100, help="the frame the shorter run ends after")
    parser.add_argument("--last", type=int, default=200, help="the frame the longer run ends after")
    options = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("count.py: valgrind is not installed")
    program = os.path.abspath(os.path.join(options.build, "bench", "starquill-bench-count"))
    hook = os.path.abspath(os.path.join(options.build, "bench", "libstarquill-bench-frame-hook.so"))
    chosen = re.compile(options.filter)

    started = time.monotonic()
    print(f"Counted instructions (valgrind --tool=callgrind, LP_NUM_THREADS=0), each figure counted {REPEATS} times")
    print(f"frames: the runs to frame {options.last} and to frame {options.first}, their difference per frame; "
          "hot paths: instructions per call")
    # One frame or call: (name, what, per-unit counts of each repeat).
    rows = []
    with tempfile.TemporaryDirectory(prefix="starquill-count-") as folder:
        subprocess.run([program, "prepare", folder], check=True)
        os.chdir(folder)
        for name, what, twin in FRAMES:
            for screen in (name, twin):
                if not chosen.search(screen):
                    continue
                counts = [frame_count(program, hook, screen.removeprefix("frame/"), options.first, options.last)
                          for _ in range(REPEATS)]
                rows.append((screen, what if screen == name else TWINS[twin], counts, twin if screen == name else None))
                print(f"  {screen}: {counts[0]:,.0f} instructions a frame", flush=True)
        for name, what, twin, calls in CALLS:
            for path in (name,) + ((twin,) if twin else ()):
                if not chosen.search(path):
                    continue
                counts = [call_count(program, path, calls) for _ in range(REPEATS)]
                rows.append((path, what if path == name else TWINS[twin], counts, twin if path == name else None))
                print(f"  {path}: {counts[0]:,.0f} instructions a call", flush=True)
        os.chdir("/")

    report(rows)
    print(f"Counted in {time.monotonic() - started:.0f} s")
    return 0 if all(spread(counts) <= 0.001 for _, _, counts, _ in rows) else 1


def report(rows):
    counted = {name: counts for name, _, counts, _ in rows}
    print()
    print(f"{'Counted figure':<34} {'run 1':>15} {'run 2':>15} {'apart':>8} {'vs twin':>8}  what")
    findings = []
    for name, what, counts, twin in rows:
        ratio = ""
        if twin and twin in counted:
            value = counts[0] / counted[twin][0]
            ratio = f"{value:.3f} x"
            if value < FINDING_BELOW:
                findings.append(f"{name} is {value:.3f} x its twin {twin}")
        apart = f"{100 * spread(counts):.3f} %"
        mark = "" if spread(counts) <= 0.001 else "  NOT REPEATED: the runs differ by more than 0.1 %"
        print(f"{name:<34} {counts[0]:>15,.0f} {counts[1]:>15,.0f} {apart:>8} {ratio:>8}  {what}{mark}")
    for finding in findings:
        print(f"Below {FINDING_BELOW} x its twin (see docs/performance.md): {finding}")


if __name__ == "__main__":
    sys.exit(main())
