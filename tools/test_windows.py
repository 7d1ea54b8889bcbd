#!/usr/bin/env python3
"""test_windows.py [STEP...]: proves the Windows release under Wine in Xvfb, as CI runs it
(make test-windows, whose WINDOWS_TESTS names the steps to run; all of them by default).

Steps, each under a time limit, each with its log in build/windows-tests/STEP.log; their commands
are tools/test_windows.sh's:
  prefix        a Wine prefix made once with wineboot (kept while Wine's version stays), which
                every test copies rather than making its own
  build         `make windows` (the release programs, the zip and the installer) and the
                windows-debug preset with its unit tests
  unit          the cross-built unit tests under Wine through CTest (the toolchain's emulator)
  e2e           the end-to-end tests against the release's starquill.exe, the same files as on
                Debian (menu, play, end of game, faults, the list tool)
  installer     a silent install in a fresh prefix, the Start menu's entries played, an upgrade and
                the uninstall
  zip           the zip unpacked into a folder of a non-ASCII name and played
  manifests     winget's and Scoop's manifests against their schemas and the built files: the
                setup run with winget's switches, the zip laid out and played as Scoop does
  reproducible  two clones of the last commit built apart: the .exe files, the zip and the
                installer compared byte for byte
It ends with a table of the steps (result, time, what ran) and a line
"windows: N passed, N failed, N skipped"; its status is non-zero when a step did not pass.

Environment: WINDOWS_TESTS_LOGS (where the logs go: build/windows-tests of this clone),
WINDOWS_CACHE and JOBS, as tools/test_windows.sh reads them.
"""

import os
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
# Run as root, Python would leave root's compiled files in the clone.
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
from platform_steps import (Group, Runner, Step, chosen_steps, ctest_ran, repository,  # noqa: E402
                            reproducible_ran, require, unittest_ran)

STEPS_SCRIPT = os.path.join(TOOLS, "test_windows.sh")


def step(name, limit, **options):
    return Step(name, ["bash", STEPS_SCRIPT, name], limit, **options)


# Each step's time limit in seconds: generous beside what it takes, short enough that a hang
# cannot eat CI's hour. The tests need the prefix and the build before them.
BUILT = ("prefix", "build")
STEPS = [
    step("prefix", 180),
    step("build", 1200),
    step("unit", 600, needs=BUILT, ran=ctest_ran),
    step("e2e", 900, needs=BUILT, ran=unittest_ran),
    step("installer", 300, needs=BUILT, ran=unittest_ran),
    step("zip", 300, needs=BUILT, ran=unittest_ran),
    step("manifests", 300, needs=BUILT, ran=unittest_ran),
    step("reproducible", 900, ran=reproducible_ran),
]


def main(argv):
    chosen = chosen_steps(argv, STEPS, "windows")
    require(["/usr/lib/wine/wine64", "/usr/lib/wine/wineserver", "xvfb-run", "Xvfb", "xdotool",
             "python3", "unzip", "git"], "windows", "make test-windows installs it")
    repo = repository()
    logs = os.environ.get("WINDOWS_TESTS_LOGS") or os.path.join(repo, "build", "windows-tests")
    env = dict(os.environ, WINDOWS_TESTS_LOGS=logs)
    group = Group("windows", STEPS, logs)
    runner = Runner("windows", env=env).run([group], chosen)
    return 0 if runner.report(runner.table_by_step(group), logs) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
