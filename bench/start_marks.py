#!/usr/bin/python3
"""start_marks.py [--runs N] FOLDER: where the browser build's start spends its time.

Loads the page of FOLDER (served by Python's static server on 127.0.0.1) in headless chromium,
each run a fresh profile, and prints the page's and the program's performance marks
(starquill-*: the player's folder asked for and ready, the runtime, main, the launcher's steps,
the window, the score store, the menu's font and background, the first frame) in milliseconds
from the start of loading, one column a run, with the machine's load average beside them.
Measured, not asserted.
"""

import argparse
import os
import shutil
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
from browser_harness import ChromiumBrowser, Server, wait_for  # noqa: E402

MARKS = """return performance.getEntriesByType("mark")
    .filter(function (m) { return m.name.startsWith("starquill-"); })
    .map(function (m) { return [m.name.slice("starquill-".length), m.startTime]; });"""


def one_run(server, tmp, run):
    browser = ChromiumBrowser(os.path.join(tmp, f"profile-{run}"), os.path.join(tmp, "artifacts"))
    try:
        browser.open(server.url())
        wait_for(lambda: (browser.page("frames") or 0) > 0, 120, "the first frame")
        return browser.driver.execute_script(MARKS)
    finally:
        browser.quit()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("folder")
    args = parser.parse_args()
    tmp = tempfile.mkdtemp(prefix="starquill-start-marks-")
    try:
        server = Server(args.folder, os.path.join(tmp, "server.log")).start()
        runs, loads = [], []
        for run in range(args.runs):
            loads.append(os.getloadavg()[0])
            runs.append(one_run(server, tmp, run))
        server.stop()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)

    names = []
    for marks in runs:
        for name, _ in marks:
            if name not in names:
                names.append(name)
    print("| mark, ms from the start of loading | " + " | ".join(f"run {i + 1}" for i in range(len(runs))) + " |")
    print("|---|" + "---:|" * len(runs))
    print("| load average (1 min) | " + " | ".join(f"{load:.1f}" for load in loads) + " |")
    for name in names:
        cells = []
        for marks in runs:
            times = [t for n, t in marks if n == name]
            cells.append(f"{times[0]:,.0f}" if times else "-")
        print(f"| `{name}` | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
