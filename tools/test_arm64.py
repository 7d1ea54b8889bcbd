#!/usr/bin/env python3
"""test_arm64.py [SUITE...]: proves the arm64 build as arm64 code under qemu-user, as CI runs it
(make test-arm64, whose ARM64_SUITES names the suites).

Each step is one command of tools/arm64.sh, which says what it does, run under a time limit with
its log in build/arm64-tests/SUITE/STEP.log:
  the first suite (default: bookworm, Debian 12, which Raspberry Pi OS is):
    buildsys package reproducible unit   the package cross-built (Depends, lintian), built again
                                         from a second clone and compared, the unit tests
    system install play remove           a clean arm64 system installs the package with apt,
                                         its player plays and uses the list tool, apt-get remove
  every other suite (default: trixie and forky, Debian 13 and testing):
    buildsys unit                        the build against its SFML, its unit tests
It ends with a table of the steps (suite, step, result, time, what ran) and a line
"arm64: N passed, N failed, N skipped"; its status is non-zero when a step did not pass.

Environment: what tools/arm64.sh takes, and
  ARM64_TESTS_LOGS  where the logs go (build/arm64-tests of this clone)
  ARM64_STEPS       the steps to run, e.g. "buildsys unit" (all of them)
  ARM64_BUDGET      seconds for the whole run (none); a step gets no more than what is left
"""

import os
import re
import sys

TOOLS = os.path.dirname(os.path.abspath(__file__))
# Run as root, Python would leave root's compiled files in the clone.
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
from platform_steps import (Group, Runner, Step, chosen_steps, ctest_ran, repository,  # noqa: E402
                            reproducible_ran, require, require_suites, unittest_ran)

STEPS_SCRIPT = os.path.join(TOOLS, "arm64.sh")
SUITES = ["bookworm", "trixie", "forky"]


def first_match(pattern, log, template=r"\g<0>"):
    found = list(re.finditer(pattern, log, re.MULTILINE))
    return found[-1].expand(template) if found else ""


def buildsys_ran(log):
    sfml = first_match(r"libsfml-dev:arm64 (\S+)", log, r"SFML \1")
    cached = "cached" if re.search(r"^using the cross-build system", log, re.MULTILINE) else "made"
    return ", ".join(filter(None, [sfml, cached]))


def system_ran(log):
    return "cached" if re.search(r"^using the arm64 system", log, re.MULTILINE) else "made"


def package_ran(log):
    return first_match(r"^the package: .*/(\S+.*)", log, r"\1")


def install_ran(log):
    return first_match(r"Setting up starquill \S+", log)


def remove_ran(log):
    return first_match(r"left the player's folder as it was: (\d+) entries", log, r"kept \1 entries")


# name: (time limit in seconds, the steps before it that it builds on, what its log says ran).
# The limits are generous beside what a step takes from a cold cache, short enough that a hang
# cannot eat CI's run.
STEPS = {
    "buildsys": (900, (), buildsys_ran),
    "package": (900, ("buildsys",), package_ran),
    "reproducible": (900, ("package",), reproducible_ran),
    "unit": (900, ("buildsys",), ctest_ran),
    "system": (900, (), system_ran),
    "install": (900, ("package", "system"), install_ran),
    "play": (900, ("install",), unittest_ran),
    "remove": (300, ("play",), remove_ran),
}
OTHER_SUITES_STEPS = ["buildsys", "unit"]


def steps_of(suite, first):
    names = list(STEPS) if suite == first else OTHER_SUITES_STEPS
    steps = []
    for name in names:
        limit, needs, ran = STEPS[name]
        steps.append(Step(name, ["bash", STEPS_SCRIPT, name, suite], limit,
                          needs=tuple(n for n in needs if n in names), ran=ran))
    return steps


def main(argv):
    suites = argv or SUITES
    require_suites(suites, "arm64")
    chosen = chosen_steps(os.environ.get("ARM64_STEPS", "").split(),
                          [Step(name, [], 0) for name in STEPS], "arm64")
    require(["debootstrap", "qemu-aarch64-static", "unshare", "chroot", "git"], "arm64",
            "make test-arm64 installs it")
    repo = repository()
    logs = os.environ.get("ARM64_TESTS_LOGS") or os.path.join(repo, "build", "arm64-tests")
    budget = os.environ.get("ARM64_BUDGET")
    groups = [Group(suite, steps_of(suite, suites[0]), os.path.join(logs, suite)) for suite in suites]
    runner = Runner("arm64", budget=int(budget) if budget else None).run(groups, chosen)
    return 0 if runner.report(runner.table_by_group_and_step("suite"), logs) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
