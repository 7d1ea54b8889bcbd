#!/usr/bin/env python3
"""test_web.py [STEP...]: proves the browser build in Debian's chromium, headless, and in WebKitGTK and
Firefox ESR, as CI runs it
(make test-web, whose WEB_TESTS names the steps to run; all of them by default).

Steps, each under a time limit, each with its log in build/web-tests/STEP.log:
  build    `make web`: the folder of static files in build/web
  desktop  the debug build's desktop program, whose frames the page's are compared with (`make
           test` and `make check` have built it already)
  play     whole games in each mode to the board; the end of the game and playing again
  storage  the board and the player's list after a browser restart, and a name entered just
           before the browser ends; a private window plays and says that scores are not kept
  lists    a list by the control, a drop and the link, with Escape and Enter; refused files, a 404
  phone    Chromium as a phone: taps, an on-screen keyboard's text, the layout at phone sizes, touch
  offline  a reload with the server gone, and a new version of the folder taking over whole
  safety   hostile names, huge files and links elsewhere change nothing; hosts that redirect the
           page or answer every path with it; a strict Content-Security-Policy; storage that stops
  frames   the menu, the play screen and the board beside the desktop's (the differences
           measured go to build/web-tests/frames.txt)
  failures the page's words where the game cannot run: no WebGL, no WebAssembly, a program that
           cannot be loaded, storage that never answers, and a lost picture, which comes back
           with the scores
  tabs     two tabs over plain HTTP from a named host (no Web Locks): a score survives the idle
           second tab, whichever closes first
  webkit, firefox  a game from a teacher's link, the board after a reload and a restart, and
           offline play, in WebKitGTK's MiniBrowser and in Firefox ESR (tests/web/test_engines.py)
The browser's suites are tests/web/test_STEP.py (Python's unittest, Selenium); each serves the site
on 127.0.0.1 itself. It ends with a table of the steps (result, time, what ran) and a line
"web: N passed, N failed, N skipped"; its status is non-zero when a step did not pass.

Environment: WEB_TESTS_LOGS (where the logs go: build/web-tests of this clone), JOBS.
"""

import os
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
from platform_steps import Group, Runner, Step, chosen_steps, repository, require, unittest_ran  # noqa: E402

# Debian's Python, whose python3-selenium the Makefile installs, whatever python3 comes first on
# the PATH.
PYTHON = "/usr/bin/python3"


def suite(name, limit, needs=("build",)):
    return Step(name, [PYTHON, "-m", "unittest", "-v", f"test_{name}"], limit, needs=needs, ran=unittest_ran)


def engine(name, limit):
    """The engines' suite in another engine than chromium."""
    return Step(name, ["env", f"STARQUILL_ENGINE={name}", PYTHON, "-m", "unittest", "-v", "test_engines"], limit,
                needs=("build",), ran=unittest_ran)


def main(argv):
    repo = repository()
    jobs = os.environ.get("JOBS") or str(len(os.sched_getaffinity(0)))
    # Each step's time limit in seconds: generous beside what it takes, short enough that a hang
    # cannot eat CI's hour.
    steps = [
        Step("build", ["make", "-s", "web", f"JOBS={jobs}"], 2400),
        Step("desktop", ["sh", "-c", f"cmake --preset debug >/dev/null && cmake --build --preset debug -j {jobs} --target starquill"], 900),
        suite("play", 900),
        suite("storage", 900),
        suite("lists", 900),
        suite("phone", 900),
        suite("offline", 600),
        suite("safety", 900),
        suite("frames", 600, needs=("build", "desktop")),
        suite("failures", 600),
        suite("tabs", 600),
        engine("webkit", 900),
        engine("firefox", 900),
    ]
    chosen = chosen_steps(argv, steps, "web")
    require([PYTHON, "/usr/bin/chromium", "/usr/bin/chromedriver", "/usr/bin/WebKitWebDriver", "/usr/bin/firefox-esr",
             "Xvfb", "xdotool", "cmake"], "web",
            "make test-web installs it")
    logs = os.environ.get("WEB_TESTS_LOGS") or os.path.join(repo, "build", "web-tests")
    env = dict(os.environ, PYTHONPATH=os.path.join(repo, "tests", "web"), PYTHONDONTWRITEBYTECODE="1",
               STARQUILL_WEB_ARTIFACTS=logs)
    os.chdir(repo)
    group = Group("web", steps, logs)
    runner = Runner("web", env=env).run([group], chosen)
    return 0 if runner.report(runner.table_by_step(group), logs) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
