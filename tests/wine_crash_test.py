"""A crash under Wine fails the run that met it, with the debugger's backtrace naming the game's
functions: tools/wine_run.sh (CTest's emulator for the Windows builds) and the end-to-end harness
each tell it from the program's output, as the program's status under Wine may still be 0.

STARQUILL_WINE_RUN names tools/wine_run.sh, STARQUILL_WINE_PREFIX the prefix it makes when the
environment names no WINEPREFIX, and STARQUILL_WINE_CRASH the program that crashes on purpose
(wine_crash.cpp).
"""

import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "e2e"))
import harness  # noqa: E402

WINE_RUN = os.environ.get("STARQUILL_WINE_RUN", "")
PREFIX = os.environ.get("STARQUILL_WINE_PREFIX", "")
CRASH = os.environ.get("STARQUILL_WINE_CRASH", "")


class WineCrashTest(unittest.TestCase):
    def test_a_crash_fails_the_run_with_the_backtrace_of_the_games_functions(self):
        if not (WINE_RUN and PREFIX and CRASH):
            self.skipTest("STARQUILL_WINE_RUN, STARQUILL_WINE_PREFIX and STARQUILL_WINE_CRASH name no crash to run")
        try:
            run = subprocess.run([WINE_RUN, PREFIX, CRASH], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 timeout=2 * harness.LIMIT)
        except subprocess.TimeoutExpired:
            self.fail("the crash did not end: with a display, winedbg's crash dialog waits for a click unless "
                      r"the prefix has HKCU\Software\Wine\WineDbg ShowCrashDialog=0")
        out, err = harness.as_text(run.stdout), harness.as_text(run.stderr)
        self.assertNotEqual(run.returncode, 0, out + err)
        self.assertIn("crashed under Wine", err)
        report = harness.crash_report(err, out)
        self.assertIsNotNone(report, out + err)
        self.assertIn("wine: Unhandled page fault on read access to 0000000000000008", report)
        # The frame that crashed, by the function's name, its file and line.
        backtrace = report.partition("Backtrace:\n")[2]
        self.assertRegex(backtrace.splitlines()[0], r"^=>0 .*crashOnPurpose.*wine_crash\.cpp:\d+\]", report)
        self.assertNotIn("\nThreads:", report)


if __name__ == "__main__":
    unittest.main()
