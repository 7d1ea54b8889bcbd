#!/usr/bin/env python3
"""test_distros.py [SUITE...]: proves the committed tree on clean Debian systems, one after
another (make test-distros, whose DISTROS names the suites).

For each suite (default: bookworm trixie forky) it keeps a minimal Debian system made with
debootstrap in a cache outside the clone, made again when missing, half-made or a week old. Each
run works in a fresh copy of it: a clone of this repository's HEAD at /root/starquill runs the
README's commands as a newcomer would, as root (`make run` without a display, `make check`,
`make e2e`, `make package`, and `make test-desktop-defaults`, which installs the package with apt),
each under a time limit. The packages the Makefile installs are
downloaded once into the cache and kept there; nothing but git and make is put into the cached
system itself. It ends with one table: suite, SFML version, each step's result and time, and the
line "distros: N passed, N failed, N skipped". The steps' commands are tools/test_distros.sh's.

Environment:
  DISTROS_CACHE   where the systems and apt's downloads are kept (/var/cache/starquill/distros)
  DISTROS_LOGS    where each step's full log goes (build/distros of this clone)
  DISTROS_MIRROR  the Debian archive (default: the one this machine's apt uses)
  DISTROS_BUDGET  seconds for the whole run (2700); a step gets no more than what is left
  DISTROS_STEPS   the steps to run after the set-up (run check e2e package defaults)
  DISTROS_KEEP=1  keeps each run's system in DISTROS_CACHE/work/SUITE to look around in
  DISTROS_LEAVE_OUT  steps of one suite not to run, as SUITE:STEP, e.g. "bookworm:e2e" where this
                  machine's own `make test` has run the same tests on the same release
"""

import contextlib
import fcntl
import os
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
# Run as root, Python would leave root's compiled files in the clone.
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
import debian_archive  # noqa: E402
from platform_steps import (PASS, Group, Runner, Step, chosen_steps, left_out_steps, repository,  # noqa: E402
                            require, require_suites)

STEPS_SCRIPT = os.path.join(TOOLS, "test_distros.sh")
SUITES = ["bookworm", "trixie", "forky"]
# Each step's time limit in seconds: generous beside what it takes, short enough that a hang
# cannot eat the run.
LIMITS = {"setup": 900, "run": 1200, "check": 1200, "e2e": 1800, "package": 900, "defaults": 900}
AFTER_SETUP = ["run", "check", "e2e", "package", "defaults"]


def say(text):
    print(text, file=sys.stderr, flush=True)


def die(text):
    say(f"test-distros: {text}")
    sys.exit(2)


def steps_of(suite, root, bundle, logs):
    """The steps of one suite. Each runs in a PID namespace of its own, whose every process ends
    with it: when its time is up, when the run is interrupted, and when the runner dies. The
    package step leaves its .deb beside the suite's logs, where `make release` and
    `make test-release` take it from once the system is gone."""
    def command(name, *more):
        return ["unshare", "--pid", "--fork", "--kill-child", "bash", STEPS_SCRIPT, name, suite, root, *more]
    more = {"package": (logs,)}
    steps = [Step("setup", command("setup", bundle), LIMITS["setup"])]
    steps += [Step(name, command(name, *more.get(name, ())), LIMITS[name], needs=("setup",))
              for name in AFTER_SETUP]
    return steps


def main(argv):
    suites = argv or SUITES
    require_suites(suites, "distros")
    repo = repository()
    cache = os.environ.get("DISTROS_CACHE") or "/var/cache/starquill/distros"
    logs = os.environ.get("DISTROS_LOGS") or os.path.join(repo, "build", "distros")
    budget = int(os.environ.get("DISTROS_BUDGET") or 2700)
    # DISTROS_STEPS="run" runs only those after the set-up; the others are left out of the verdict.
    chosen = chosen_steps(os.environ.get("DISTROS_STEPS", "").split(),
                          [Step(name, [], 0) for name in AFTER_SETUP], "distros") | {"setup"}
    keep = os.environ.get("DISTROS_KEEP") == "1"
    left_out = left_out_steps(os.environ.get("DISTROS_LEAVE_OUT", "").split(), suites, AFTER_SETUP, "distros")

    if os.geteuid() != 0:
        die("needs root (debootstrap, unshare and chroot): run it with sudo")
    require(["debootstrap", "unshare", "chroot", "git"], "distros", "make test-distros installs it")
    # The archive this machine's apt reads Debian from, so the systems come from the same place.
    mirror = os.environ.get("DISTROS_MIRROR") or debian_archive.host_archive(debian_archive.host_stanzas())
    if not mirror:
        die("found no Debian archive in apt's sources: set DISTROS_MIRROR")
    env = dict(os.environ, DISTROS_CACHE=cache, DISTROS_MIRROR=mirror)

    with tempfile.TemporaryDirectory() as bundle_dir:
        # The tree is cloned from its commits: uncommitted work is not tested.
        bundle = os.path.join(bundle_dir, "starquill.bundle")
        branch = subprocess.run(["git", "-C", repo, "symbolic-ref", "-q", "HEAD"],
                                capture_output=True, text=True).stdout.split()
        subprocess.run(["git", "-C", repo, "bundle", "create", bundle, "HEAD", *branch], check=True,
                       stderr=subprocess.DEVNULL)
        if subprocess.run(["git", "-C", repo, "status", "--porcelain"], check=True,
                          capture_output=True, text=True).stdout:
            commit = subprocess.run(["git", "-C", repo, "log", "-1", "--format=%h"], check=True,
                                    capture_output=True, text=True).stdout.strip()
            say(f"test-distros: note: uncommitted changes are not tested; this tests {commit}")

        groups = []
        for suite in suites:
            root = os.path.join(cache, "work", suite)
            group = Group(suite, steps_of(suite, root, bundle, os.path.join(logs, suite)), os.path.join(logs, suite),
                          columns={"SFML": "-"}, left_out=left_out.get(suite, frozenset()))
            group.holding = holding(group, cache, root, env, keep)
            groups.append(group)
        runner = Runner("distros", budget=budget, env=env).run(groups, chosen)
        ok = runner.report(runner.table_by_group("distro", [("SFML", 16)]), logs)
    return 0 if ok else 1


def holding(group, cache, root, env, keep):
    """While a suite's steps run: its lock (one run of a suite at a time: its cached system,
    downloads and work copy are its own) and its logs, emptied of the last run's; after them, the
    SFML version its system installed, and the system removed unless DISTROS_KEEP=1."""
    suite = group.name

    @contextlib.contextmanager
    def held(outcomes):
        os.makedirs(cache, exist_ok=True)
        os.makedirs(group.logs, exist_ok=True)
        for name in os.listdir(group.logs):
            if name.endswith((".log", ".deb")):
                os.remove(os.path.join(group.logs, name))
        with open(os.path.join(cache, f"{suite}.lock"), "w") as lock:
            try:
                fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                say(f"[{suite}] waiting for another run of {suite} to finish")
                fcntl.flock(lock, fcntl.LOCK_EX)
            try:
                yield
                if os.path.isdir(root) and outcomes["setup"].result == PASS:
                    sfml = subprocess.run(["bash", STEPS_SCRIPT, "sfml", suite, root], env=env,
                                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
                    if sfml.returncode == 0 and sfml.stdout.strip():
                        group.columns["SFML"] = sfml.stdout.strip()
            finally:
                if not keep:
                    subprocess.run(["rm", "-rf", "--one-file-system", root], check=False)
    return held


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
