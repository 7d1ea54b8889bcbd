"""The step runner of make test-windows and make test-distros (tools/platform_steps.py), on fake
steps: shell commands that pass, fail, outlast their time limit or the run's budget, or need a
step that failed; the tables and the closing line it prints; the counts it reads in the logs.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree).
"""

import contextlib
import io
import os
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SOURCE_DIR = os.environ.get("STARQUILL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import platform_steps  # noqa: E402
from platform_steps import Group, Runner, Step  # noqa: E402


def shell(script):
    return ["bash", "-c", script]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A process that has ended but is not yet reaped by its parent counts as gone.
    with open(f"/proc/{pid}/stat") as f:
        return f.read().split(") ", 1)[1][0] != "Z"


def wait_until(condition, seconds=30):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


class Fixture(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="starquill-steps-")
        self.addCleanup(self.tmp.cleanup)
        self.said = []

    def runner(self, **options):
        return Runner("fake", say=self.said.append, kill_after=2, **options)

    def run_steps(self, steps, chosen=None, **options):
        group = Group("fake", steps, os.path.join(self.tmp.name, "logs"))
        runner = self.runner(**options).run([group], chosen)
        return runner, {name: runner.outcomes[("fake", name)] for name in (s.name for s in steps)}


class Running(Fixture):
    def test_each_kind_of_step(self):
        # steps, the chosen ones, the run's budget; each step's result
        cases = [
            ("a step that passes and one that fails",
             [Step("a", shell("echo a"), 30), Step("b", shell("echo b; exit 3"), 30)], None, None,
             {"a": "pass", "b": "FAIL"}),
            ("a step whose command is missing fails",
             [Step("a", ["/nonexistent/command"], 30), Step("b", shell("true"), 30)], None, None,
             {"a": "FAIL", "b": "pass"}),
            ("a step whose time is up, and one that needs it skipped",
             [Step("slow", shell("sleep 60"), 1), Step("unit", shell("true"), 30, needs=("slow",)),
              Step("after", shell("true"), 30)], None, None,
             {"slow": "TIMEOUT", "unit": "skipped", "after": "pass"}),
            ("a step that needs one that failed is skipped; one that needs none runs",
             [Step("build", shell("exit 1"), 30), Step("unit", shell("true"), 30, needs=("build",)),
              Step("other", shell("true"), 30)], None, None,
             {"build": "FAIL", "unit": "skipped", "other": "pass"}),
            ("a step that needs one that was not chosen runs",
             [Step("build", shell("exit 1"), 30), Step("unit", shell("true"), 30, needs=("build",))],
             {"unit"}, None, {"build": "-", "unit": "pass"}),
            ("a step that needs one skipped for the budget is skipped too",
             [Step("setup", shell("true"), 30), Step("run", shell("true"), 30, needs=("setup",))],
             None, 10, {"setup": "skipped", "run": "skipped"}),
            ("the budget spent by the first step",
             [Step("first", shell("sleep 3"), 30), Step("second", shell("true"), 30)],
             None, 62, {"first": "pass", "second": "skipped"}),
        ]
        for label, steps, chosen, budget, results in cases:
            with self.subTest(label):
                _, outcomes = self.run_steps(steps, chosen, budget=budget)
                self.assertEqual({name: o.result for name, o in outcomes.items()}, results)

    def test_the_log_holds_the_output_and_the_table_what_it_ran(self):
        step = Step("e2e", shell("echo out; echo err >&2; echo 'Ran 3 tests in 1s'; echo 'OK (skipped=1)'"),
                    30, ran=platform_steps.unittest_ran)
        runner, outcomes = self.run_steps([step])
        with open(os.path.join(self.tmp.name, "logs", "e2e.log")) as f:
            self.assertEqual(f.read().split("\n")[:2], ["out", "err"])
        self.assertEqual(outcomes["e2e"].ran, "3 tests, 1 skipped")
        self.assertIn("[fake] e2e: pass in 0m0", "\n".join(self.said))

    def test_a_step_reads_nothing_from_the_runners_input(self):
        _, outcomes = self.run_steps([Step("read", shell("! read -r line"), 30)])
        self.assertEqual(outcomes["read"].result, "pass")

    def test_a_step_left_out_of_one_group_runs_in_the_others(self):
        steps = [Step("e2e", shell("true"), 30)]
        groups = [Group(name, steps, os.path.join(self.tmp.name, "logs", name), left_out=left_out)
                  for name, left_out in (("bookworm", frozenset({"e2e"})), ("trixie", frozenset()))]
        runner = self.runner().run(groups)
        self.assertEqual(runner.outcomes[("bookworm", "e2e")].result, "-")
        self.assertEqual(runner.outcomes[("trixie", "e2e")].result, "pass")
        self.assertEqual(runner.closing_line(), "fake: 1 passed, 0 failed, 0 skipped")
        self.assertTrue(runner.passed())

    def test_the_time_limit_ends_the_whole_step(self):
        # A step whose shell ignores TERM, with a child of its own: both end.
        pids = os.path.join(self.tmp.name, "pids")
        script = f"trap '' TERM; sleep 60 & echo $$ $! >{pids}; wait; sleep 60"
        _, outcomes = self.run_steps([Step("stuck", shell(script), 1)])
        self.assertEqual(outcomes["stuck"].result, "TIMEOUT")
        with open(pids) as f:
            for pid in map(int, f.read().split()):
                self.assertTrue(wait_until(lambda: not alive(pid)), f"process {pid} outlived its step")
        with open(os.path.join(self.tmp.name, "logs", "stuck.log")) as f:
            self.assertIn("the step's time limit of 0m01s is up", f.read())

    def test_an_interrupted_run_ends_its_step_and_says_so(self):
        # A run that is ended must end, however its interrupts fall: the runner runs alone in a
        # session of its own, which the test ends itself if it has not, so that it never hangs.
        # On a loaded machine an interrupt can land while the runner's wait for its step holds
        # subprocess's lock: there, the runner interrupts itself from inside that wait.
        inside_the_wait = """
import os, signal
poll = os.waitpid
def waitpid(pid, options):
    if os.path.exists(PIDS) and not getattr(waitpid, "sent", False):
        waitpid.sent = True
        os.kill(os.getpid(), signal.SIGTERM)
    return poll(pid, options)
os.waitpid = waitpid
"""
        # the step, the interrupts the test sends once it has started, what the runner does
        # besides; the step's processes write their ids into PIDS
        cases = [
            ("a step that ends on TERM", "sleep 60", [signal.SIGTERM], ""),
            ("a step that ignores TERM, with a child", "trap '' TERM; sleep 60 & echo $! >>PIDS; wait; sleep 60",
             [signal.SIGTERM], ""),
            ("Ctrl-C", "sleep 60", [signal.SIGINT], ""),
            ("a burst of interrupts", "sleep 60", [signal.SIGTERM] * 200, ""),
            ("an interrupt inside the wait", "sleep 60", [], inside_the_wait),
        ]
        for label, script, signals, prelude in cases:
            with self.subTest(label):
                pids = os.path.join(self.tmp.name, f"pids-{len(os.listdir(self.tmp.name))}")
                step = ["bash", "-c", f"echo $$ >>{pids}; " + script.replace("PIDS", pids)]
                program = f"""
import sys
sys.path.insert(0, {os.path.join(SOURCE_DIR, "tools")!r})
from platform_steps import Group, Runner, Step
PIDS = {pids!r}
{prelude}
Runner("fake", kill_after=2).run([Group("fake", [Step("long", {step!r}, 60)], {self.tmp.name!r})])
"""
                run = subprocess.Popen([sys.executable, "-c", program], stderr=subprocess.PIPE, text=True,
                                       start_new_session=True)
                self.addCleanup(self.end_session, run)
                self.assertTrue(wait_until(lambda: os.path.exists(pids) and os.path.getsize(pids) > 0))
                for sig in signals:
                    with contextlib.suppress(ProcessLookupError):
                        run.send_signal(sig)
                try:
                    _, stderr = run.communicate(timeout=60)
                except subprocess.TimeoutExpired:
                    self.fail("the runner did not end within 60 s of its interrupt")
                self.assertEqual(run.returncode, 130, stderr)
                self.assertIn("test-fake: interrupted", stderr)
                with open(pids) as f:
                    for pid in map(int, f.read().split()):
                        self.assertTrue(wait_until(lambda: not alive(pid)), f"process {pid} outlived its run")

    @staticmethod
    def end_session(run):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(run.pid, signal.SIGKILL)
        run.wait()

    def test_an_interrupted_run_reaps_its_step(self):
        pids = os.path.join(self.tmp.name, "pids")
        step = Step("long", shell(f"echo $$ >{pids}; exec sleep 60"), 60)

        def interrupt_once_started():
            if wait_until(lambda: os.path.exists(pids) and os.path.getsize(pids) > 0):
                os.kill(os.getpid(), signal.SIGTERM)
        threading.Thread(target=interrupt_once_started, daemon=True).start()
        with self.assertRaises(SystemExit) as ended:
            self.run_steps([step])
        self.assertEqual(ended.exception.code, 130)
        with open(pids) as f:
            pid = int(f.read())
        # Reaped by the runner: no longer a child of this process, not even a dead one.
        with self.assertRaises(ChildProcessError):
            os.waitpid(pid, os.WNOHANG)
        with open(os.path.join(self.tmp.name, "logs", "long.log")) as f:
            self.assertIn("the run was interrupted", f.read())

    def test_the_group_holds_its_resource_while_its_steps_run(self):
        seen = []

        @contextlib.contextmanager
        def holding(outcomes):
            seen.append("taken")
            yield
            seen.append(f"given back after a {outcomes['a'].result}")

        group = Group("g", [Step("a", shell("true"), 30)], self.tmp.name, holding=holding)
        self.runner().run([group])
        self.assertEqual(seen, ["taken", "given back after a pass"])


class Budget(unittest.TestCase):
    def test_the_time_a_step_gets(self):
        # the step's limit, the budget, the time spent, the least worth starting; the time given
        cases = [
            (600, None, 5000, 60, 600),  # no budget: the limit
            (600, 2700, 100, 60, 600),  # plenty left
            (600, 2700, 2400, 60, 300),  # less left than the limit
            (600, 2700, 2640, 60, 60),  # just enough
            (600, 2700, 2641, 60, None),  # too little to start
            (600, 2700, 3000, 60, None),  # overspent
        ]
        for limit, budget, elapsed, least, given in cases:
            with self.subTest(limit=limit, budget=budget, elapsed=elapsed):
                self.assertEqual(platform_steps.time_for(limit, budget, elapsed, least), given)


class Verdict(Fixture):
    def test_the_closing_line_and_the_status(self):
        steps = [Step("a", shell("true"), 30), Step("b", shell("exit 1"), 30),
                 Step("c", shell("true"), 30, needs=("b",)), Step("d", shell("true"), 30),
                 Step("hangs", shell("sleep 60"), 1)]
        cases = [
            ({"a", "d"}, "fake: 2 passed, 0 failed, 0 skipped", True),
            # A step that hung is no pass: the target that ran it fails.
            ({"a", "hangs"}, "fake: 1 passed, 1 failed, 0 skipped", False),
            ({"a", "b", "c"}, "fake: 1 passed, 1 failed, 1 skipped", False),
            ({"c"}, "fake: 1 passed, 0 failed, 0 skipped", True),
        ]
        for chosen, line, passed in cases:
            with self.subTest(chosen=sorted(chosen)):
                runner, _ = self.run_steps(steps, chosen)
                self.assertEqual(runner.closing_line(), line)
                self.assertEqual(runner.passed(), passed)

    def test_the_table_by_step_lists_the_chosen_steps(self):
        steps = [Step("prefix", shell("true"), 30), Step("unit", shell("exit 1"), 30),
                 Step("reproducible", shell("true"), 30)]
        runner, _ = self.run_steps(steps, {"prefix", "unit"})
        group = runner.groups[0]
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            ok = runner.report(runner.table_by_step(group), os.path.join(self.tmp.name, "logs"))
        lines = out.getvalue().splitlines()
        self.assertFalse(ok)
        self.assertEqual(lines[0], "step          result   time    ran")
        self.assertRegex(lines[1], r"^prefix        pass     0m0\ds$")
        self.assertRegex(lines[2], r"^unit          FAIL     0m0\ds$")
        self.assertRegex(lines[3], r"^whole run: 0m0\ds; logs in .*/logs$")
        self.assertEqual(lines[4:], ["fake: 1 passed, 1 failed, 0 skipped"])
        with open(os.path.join(self.tmp.name, "logs", "summary.txt")) as f:
            self.assertEqual(f.read(), out.getvalue())

    def test_the_table_by_group_has_a_row_for_each(self):
        def group(name, script, sfml):
            return Group(name, [Step("setup", shell(script), 30), Step("run", shell("true"), 30, needs=("setup",)),
                                Step("check", shell("true"), 30)],
                         os.path.join(self.tmp.name, name), columns={"SFML": sfml})
        runner = self.runner().run([group("bookworm", "true", "2.5.1+dfsg-2"), group("forky", "exit 1", "-")],
                                   {"setup", "run"})
        lines = runner.table_by_group("distro", [("SFML", 16)])
        self.assertEqual(lines[0].rstrip(), "distro     SFML             setup           run             check")
        self.assertRegex(lines[1].rstrip(), r"^bookworm   2\.5\.1\+dfsg-2     pass 0m0\ds      pass 0m0\ds      -$")
        self.assertRegex(lines[2].rstrip(), r"^forky      -                FAIL 0m0\ds      skipped         -$")
        self.assertEqual(runner.closing_line(), "fake: 2 passed, 1 failed, 1 skipped")

    def test_the_table_by_group_and_step_lists_each_groups_own_steps(self):
        first = Group("bookworm", [Step("buildsys", shell("true"), 30), Step("package", shell("exit 1"), 30),
                                   Step("install", shell("true"), 30, needs=("package",))],
                      os.path.join(self.tmp.name, "bookworm"))
        other = Group("forky", [Step("buildsys", shell("echo 'libsfml-dev:arm64 3.1'"), 30,
                                     ran=lambda log: log.split()[-1])],
                      os.path.join(self.tmp.name, "forky"))
        runner = self.runner().run([first, other])
        lines = [line.rstrip() for line in runner.table_by_group_and_step("suite")]
        self.assertEqual(lines[0], "suite      step          result   time    ran")
        self.assertRegex(lines[1], r"^bookworm   buildsys      pass     0m0\ds$")
        self.assertRegex(lines[2], r"^bookworm   package       FAIL     0m0\ds$")
        self.assertEqual(lines[3], "bookworm   install       skipped  -")
        self.assertRegex(lines[4], r"^forky      buildsys      pass     0m0\ds   3\.1$")
        self.assertEqual(len(lines), 5)


class WhatRan(unittest.TestCase):
    def test_counts_read_in_the_logs(self):
        ctest_log = ("1/3 Test #1: a ....   Passed\n2/3 Test #2: b ....***Skipped   0.1 sec\n"
                     "3/3 Test #3: c .... (Skipped)\n\n99% tests passed, 1 tests failed out of 100\n"
                     "100% tests passed, 0 tests failed out of 100\n")
        unittest_log = ("==== test_menu: OK (skipped=1)\nRan 20 tests in 100s\n\nOK (skipped=1)\n"
                        "Ran 1 test in 5s\n\nFAILED (failures=1, skipped=2)\nRan 4 tests in 5s\n\nOK\n")
        cases = [
            (platform_steps.ctest_ran, ctest_log, "100 tests, 1 skipped"),
            (platform_steps.ctest_ran, "100% tests passed, 0 tests failed out of 7\n", "7 tests"),
            (platform_steps.ctest_ran, "nothing\n", ""),
            (platform_steps.unittest_ran, unittest_log, "25 tests, 3 skipped"),
            (platform_steps.unittest_ran, "Ran 1 test in 2s\n\nOK\n", "1 tests"),
            (platform_steps.unittest_ran, "Traceback\n", ""),
            (platform_steps.reproducible_ran,
             "same: a.exe (5 bytes)\nsame: b.zip (9 bytes)\nDIFFERENT: c.deb\nDIFFERENT names: x y\n",
             "2 same, 2 different"),
        ]
        for read, log, ran in cases:
            with self.subTest(read=read.__name__, ran=ran):
                self.assertEqual(read(log), ran)

    def test_duration(self):
        for seconds, text in ((0, "0m00s"), (7.9, "0m07s"), (60, "1m00s"), (427, "7m07s"), (3725, "62m05s")):
            with self.subTest(seconds=seconds):
                self.assertEqual(platform_steps.duration(seconds), text)


if __name__ == "__main__":
    unittest.main()
