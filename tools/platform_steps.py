"""The step runner of the targets that prove the program on another platform (make test-windows,
make test-distros, make test-arm64): each step a command under a time limit, with its log in a
file of its own, within the run's budget if it has one; then a table of the results and a closing
line of the form "PLATFORM: N passed, N failed, N skipped".

A target is a short script that says what its steps are and runs them with a Runner: see
tools/test_windows.py (one list of steps), tools/test_distros.py (the same steps for each Debian
system, a group each) and tools/test_arm64.py (a group a system, not all with the same steps).
The steps' own commands stay in the target's shell script. To add a step, give it a command there
and a line in the target's list, in the order it runs; for tools/test_windows.py, a function
step_manifests in tools/test_windows.sh and:

    step("manifests", 300, needs=BUILT, ran=unittest_ran),

tests/platform_steps_test.py runs fake steps through it.
"""

import contextlib
import ctypes
import functools
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass, field
from typing import Callable, Sequence

PASS, FAIL, TIMEOUT, SKIPPED, NOT_CHOSEN = "pass", "FAIL", "TIMEOUT", "skipped", "-"


def duration(seconds):
    """Whole seconds as minutes and seconds: 67 is 1m07s."""
    seconds = int(seconds)
    return f"{seconds // 60}m{seconds % 60:02d}s"


# --- What a step's log says it ran, for the table ------------------------------------------------

def ctest_ran(log):
    """CTest's count of the tests, and of those it skipped or found disabled: "100 tests, 2 skipped"."""
    parts = []
    totals = re.findall(r"\d+% tests passed, \d+ tests failed out of (\d+)", log)
    if totals:
        parts.append(f"{totals[-1]} tests")
    skipped = sum(1 for line in log.splitlines() if "(Skipped)" in line or "Disabled" in line)
    if skipped:
        parts.append(f"{skipped} skipped")
    return ", ".join(parts)


def unittest_ran(log):
    """Python unittest's counts, summed over the suites of the log: "32 tests, 1 skipped"."""
    ran = sum(int(n) for n in re.findall(r"^Ran (\d+) tests?", log, re.MULTILINE))
    skipped = sum(int(n) for n in re.findall(r"^(?:OK|FAILED) \(.*skipped=(\d+)", log, re.MULTILINE))
    if not ran:
        return ""
    return f"{ran} tests" + (f", {skipped} skipped" if skipped else "")


def reproducible_ran(log):
    """The files two builds made alike and those that differ: "3 same, 0 different"."""
    lines = log.splitlines()
    same = sum(line.startswith("same:") for line in lines)
    different = sum(line.startswith("DIFFERENT") for line in lines)
    return f"{same} same, {different} different"


def nothing_ran(log):
    return ""


# --- Steps and groups ----------------------------------------------------------------------------

@dataclass
class Step:
    name: str
    command: Sequence[str]  # run with stdin from /dev/null, its output (both streams) in its log
    limit: float  # seconds
    needs: Sequence[str] = ()  # steps before it that it builds on: when one of them ran and did
    # not pass, this one is skipped
    ran: Callable[[str], str] = nothing_ran  # what the log says ran, for the table


@dataclass
class Group:
    """Steps that run one after the other, their logs in one folder: the whole run of a target,
    or its run on one of several systems. A group that holds a resource while its steps run (a
    lock, a system to remove after) gives a context manager to hold it in, made from the
    outcomes of its steps, {step: Outcome}, which are known once it has yielded."""
    name: str
    steps: Sequence[Step]
    logs: str
    holding: Callable[[dict], contextlib.AbstractContextManager] = lambda outcomes: contextlib.nullcontext()
    columns: dict = field(default_factory=dict)  # further columns of its row in the table
    left_out: frozenset = frozenset()  # steps of its own not run, as if not chosen: those that
    # another run proves already


@dataclass
class Outcome:
    result: str = NOT_CHOSEN
    seconds: float = None
    ran: str = ""

    def cell(self):
        return self.result if self.seconds is None else f"{self.result} {duration(self.seconds)}"


def time_for(limit, budget, elapsed, least):
    """The seconds a step may take: its limit, or what is left of the run's budget when that is
    less; None when less than least seconds are left, too few for a step to be worth starting."""
    if budget is None:
        return limit
    left = budget - elapsed
    if left < least:
        return None
    return min(limit, left)


_LIBC = ctypes.CDLL(None, use_errno=True)
_PR_SET_PDEATHSIG = 1


def _die_with_parent(parent):
    """In the step's process: killed when the runner (process parent) dies, even by SIGKILL."""
    _LIBC.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:
        os._exit(1)


INTERRUPTS = (signal.SIGINT, signal.SIGTERM)


class Interrupted(Exception):
    """Raised by an interrupt (SIGINT, SIGTERM) wherever the runner is, so that it unwinds to where
    the step is ended and reaped: the handler itself waits for nothing, as a wait inside it can
    find subprocess's lock held by the very wait it interrupted, and never return."""


class Runner:
    """Runs the groups' steps in order. Each step is a process group of its own, which the time
    limit or an interrupt of the runner ends whole (TERM, then KILL what is still there after
    kill_after seconds)."""

    def __init__(self, platform, budget=None, least=60, kill_after=10, say=None, env=None):
        self.platform = platform
        self.budget = budget
        self.least = least
        self.kill_after = kill_after
        self.say = say or (lambda text: print(text, file=sys.stderr, flush=True))
        self.env = env
        self.outcomes = {}  # (group, step): Outcome
        self.started = None
        self.interrupted = False
        self.held_back = 0
        self.deferred = False  # an interrupt held back, to raise once the block is done

    def run(self, groups, chosen=None):
        """Runs every step of the groups that chosen names (all of them when it is None). An
        interrupt ends the running step, says so and exits with status 130."""
        self.started = time.monotonic()
        self.groups = groups
        previous = {sig: signal.signal(sig, self._interrupt) for sig in INTERRUPTS}
        try:
            for group in groups:
                outcomes = {}
                with group.holding(outcomes):
                    os.makedirs(group.logs, exist_ok=True)
                    self._run_group(group, chosen, outcomes)
        except Interrupted:
            self.say(f"test-{self.platform}: interrupted")
            sys.exit(130)
        finally:
            for sig, handler in previous.items():
                signal.signal(sig, handler)
        self.seconds = time.monotonic() - self.started
        return self

    def _run_group(self, group, chosen, outcomes):
        for step in group.steps:
            outcome = Outcome()
            self.outcomes[(group.name, step.name)] = outcome
            if (chosen is not None and step.name not in chosen) or step.name in group.left_out:
                continue
            outcomes[step.name] = outcome
            if any(need in outcomes and outcomes[need].result != PASS for need in step.needs):
                outcome.result = SKIPPED
                continue
            seconds = time_for(step.limit, self.budget, time.monotonic() - self.started, self.least)
            if seconds is None:
                self.say(f"[{group.name}] {step.name}: skipped, the run's budget of {self.budget} s is spent")
                outcome.result = SKIPPED
                continue
            log = os.path.join(group.logs, f"{step.name}.log")
            self.say(f"[{group.name}] {step.name} (at most {duration(seconds)}), log: {log}")
            started = time.monotonic()
            outcome.result = self._run_step(step, log, seconds)
            outcome.seconds = time.monotonic() - started
            with open(log, encoding="utf-8", errors="replace") as f:
                text = f.read()
            outcome.ran = step.ran(text)
            self.say(f"[{group.name}] {step.name}: {outcome.result} in {duration(outcome.seconds)}"
                     + (f" {outcome.ran}" if outcome.ran else ""))
            if outcome.result != PASS:
                self.say(f"---- last lines of {log} ----")
                self.say("\n".join(text.splitlines()[-40:]))
                self.say("----")

    def _run_step(self, step, log, seconds):
        child = failure = None
        with open(log, "wb") as out:
            try:
                # Held back while the step starts, an interrupt always finds the process to end.
                with self._interrupts_held_back():
                    try:
                        child = subprocess.Popen(
                            step.command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                            start_new_session=True, env=self.env,
                            preexec_fn=functools.partial(_die_with_parent, os.getpid()))
                    except OSError as error:
                        failure = error
                if failure is not None:
                    out.write(f"{self.platform}: could not start the step: {failure}\n".encode())
                    return FAIL
                status = child.wait(timeout=seconds)
            except subprocess.TimeoutExpired:
                self._end_child(child)
                out.seek(0, os.SEEK_END)
                out.write(f"\n{self.platform}: the step's time limit of {duration(seconds)} is up\n".encode())
                return TIMEOUT
            except Interrupted:
                if child is not None:
                    self._end_child(child)
                    out.seek(0, os.SEEK_END)
                    out.write(f"\n{self.platform}: the run was interrupted\n".encode())
                raise
        return PASS if status == 0 else FAIL

    def _end_child(self, child):
        """Ends a step's process group and reaps its leader: TERM, then KILL after kill_after
        seconds. An interrupt meanwhile waits until it is done: the run ends once the step has."""
        with self._interrupts_held_back():
            for sig in (signal.SIGTERM, signal.SIGKILL):
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(child.pid, sig)
                try:
                    child.wait(timeout=self.kill_after)
                    break
                except subprocess.TimeoutExpired:
                    continue
            # The leader is gone, or KILLed; what it left in its group goes too.
            with contextlib.suppress(ProcessLookupError):
                os.killpg(child.pid, signal.SIGKILL)
            child.wait()

    @contextlib.contextmanager
    def _interrupts_held_back(self):
        """An interrupt inside is raised once the block is done (and not at all when the block
        raises anything else)."""
        self.held_back += 1
        try:
            yield
        finally:
            self.held_back -= 1
        if self.deferred and not self.held_back:
            self.deferred = False
            raise Interrupted()

    def _interrupt(self, signum, frame):
        """Only unwinds, and once: the step is ended where the exception arrives, outside the
        handler."""
        if self.interrupted:
            return
        self.interrupted = True
        if self.held_back:
            self.deferred = True
        else:
            raise Interrupted()

    # --- The verdict ------------------------------------------------------------------------------

    def counts(self):
        results = [o.result for o in self.outcomes.values()]
        return (results.count(PASS), sum(r in (FAIL, TIMEOUT) for r in results), results.count(SKIPPED))

    def closing_line(self):
        return "{}: {} passed, {} failed, {} skipped".format(self.platform, *self.counts())

    def passed(self):
        _, failed, skipped = self.counts()
        return failed == 0 and skipped == 0

    def table_by_step(self, group):
        """One row a step that was chosen: its result, its time and what it ran."""
        width = max([12] + [len(step.name) for step in group.steps]) + 1
        lines = [f"{'step':<{width}} {'result':<8} {'time':<7} ran"]
        for step in group.steps:
            outcome = self.outcomes[(group.name, step.name)]
            if outcome.result == NOT_CHOSEN:
                continue
            time_taken = "-" if outcome.seconds is None else duration(outcome.seconds)
            lines.append(f"{step.name:<{width}} {outcome.result:<8} {time_taken:<7} {outcome.ran}")
        return lines

    def table_by_group_and_step(self, title):
        """One row a step that was chosen, of every group in turn: the group, the step, its
        result, its time and what it ran."""
        width = max([12] + [len(step.name) for group in self.groups for step in group.steps]) + 1
        lines = [f"{title:<10} {'step':<{width}} {'result':<8} {'time':<7} ran"]
        for group in self.groups:
            lines += [f"{group.name:<10} {row}" for row in self.table_by_step(group)[1:]]
        return lines

    def table_by_group(self, title, columns):
        """One row a group, its further columns (name and width) and then a column a step, each
        with the step's result and time."""
        steps = [step.name for step in self.groups[0].steps]
        head = f"{title:<10}" + "".join(f" {name:<{width}}" for name, width in columns)
        lines = [head + "".join(f" {step:<15}" for step in steps)]
        for group in self.groups:
            row = f"{group.name:<10}" + "".join(
                f" {group.columns.get(name, '-'):<{width}}" for name, width in columns)
            lines.append(row + "".join(f" {self.outcomes[(group.name, step)].cell():<15}" for step in steps))
        return lines

    def report(self, table, logs):
        """Prints the table, the whole run's time and the closing line, and keeps them in
        logs/summary.txt; True when every step chosen passed."""
        text = "\n".join([line.rstrip() for line in table] + [
            f"whole run: {duration(self.seconds)}; logs in {logs}",
            self.closing_line()]) + "\n"
        sys.stdout.write(text)
        sys.stdout.flush()
        os.makedirs(logs, exist_ok=True)
        with open(os.path.join(logs, "summary.txt"), "w", encoding="utf-8") as f:
            f.write(text)
        return self.passed()


def chosen_steps(names, steps, target):
    """The steps named, all of them when none is; a name that is no step stops the run."""
    known = [step.name for step in steps]
    unknown = [name for name in names if name not in known]
    if unknown:
        print(f"test-{target}: no such step: {' '.join(unknown)} (the steps: {' '.join(known)})",
              file=sys.stderr)
        sys.exit(2)
    return set(names or known)


def left_out_steps(pairs, groups, steps, target):
    """{group: steps} from GROUP:STEP pairs, the steps of one group that its run leaves out (those
    another run proves already); a pair that names no group of the run, or no step, stops it."""
    left_out = {}
    for pair in pairs:
        group, _, step = pair.partition(":")
        if group not in groups or step not in steps:
            print(f"test-{target}: {pair!r} is not GROUP:STEP with one of {' '.join(groups)} and one of "
                  f"{' '.join(steps)}", file=sys.stderr)
            sys.exit(2)
        left_out.setdefault(group, set()).add(step)
    return {group: frozenset(names) for group, names in left_out.items()}


def require(tools, target, hint):
    """Stops the run, saying which, when one of the tools is missing."""
    for tool in tools:
        if shutil.which(tool) is None:
            print(f"test-{target}: {tool} is missing ({hint})", file=sys.stderr)
            sys.exit(2)


def repository():
    """The top folder of the clone that these tools belong to."""
    return subprocess.run(["git", "-C", os.path.dirname(os.path.abspath(__file__)), "rev-parse",
                           "--show-toplevel"], check=True, capture_output=True, text=True).stdout.strip()


def require_suites(suites, target):
    """Stops the run when a name is no Debian suite's (the names become folders of the caches)."""
    for suite in suites:
        if not re.fullmatch(r"[a-z][a-z0-9-]*", suite):
            print(f"test-{target}: {suite!r} is not the name of a Debian suite", file=sys.stderr)
            sys.exit(2)
