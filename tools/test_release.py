#!/usr/bin/env python3
"""test_release.py [SYSTEM...]: proves a release as a player meets it (make test-release), with
the packages that make test-distros and make test-arm64 left (nothing is built again) and in
copies of the clean systems they keep. The steps' commands are tools/test_release.sh's.

First the releases, served on 127.0.0.1 by a plain static server (python3 -m http.server):
  keys             two ed25519 keys of the run's own: the release's, and another
  release          a trial release of this commit, in a clone
  upgrade-release  the next version in a second clone (a changelog entry, committed), its packages
                   this release's repacked with that version, its repository made over the first
  tampered         copies of that repository that apt must refuse
Then, in each system (bookworm, trixie and forky on amd64, and bookworm-arm64 under qemu):
  setup            a copy of the cached system, with a player
  install          the README's commands as they are written, then apt install starquill
  play             a whole game, and the player's own list put in place twice (tests/e2e)
  tamper           an edited Packages, a Release signed by another key and a changed package in
                   pool/, each refused by apt with its own error, installing nothing
  upgrade          apt update && apt upgrade: the next version, the player's folder as it was
  remove           apt remove, then apt purge: the player's folder as it was, nothing else left
  piuparts         (amd64 suites of RELEASE_PIUPARTS, bookworm by default) Debian's piuparts on
                   the next version: this one installed, upgraded to it, removed, purged
It ends with a table (kept with each step's log in build/test-release/logs) and the line
"release: N passed, N failed, N skipped".

Environment: DISTROS_CACHE, ARM64_CACHE, DISTROS_MIRROR as for make test-distros and make
test-arm64, and
  RELEASE_STEPS     some of the steps, e.g. "keys release upgrade-release tampered setup install"
  RELEASE_PIUPARTS  the suites piuparts runs on (bookworm)
  RELEASE_BUDGET    seconds for the whole run (none)
  RELEASE_LEAVE_OUT steps of one system not to run, as SYSTEM:STEP, e.g. "bookworm-arm64:tamper",
                    where another system's run proves the same
"""

import contextlib
import fcntl
import os
import re
import socket
import subprocess
import sys
import time

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
import debian_archive  # noqa: E402
import release  # noqa: E402
from platform_steps import (Group, Runner, Step, chosen_steps, left_out_steps, repository, require,  # noqa: E402
                            unittest_ran)

STEPS_SCRIPT = os.path.join(TOOLS, "test_release.sh")
SYSTEMS = ["bookworm", "trixie", "forky", "bookworm-arm64"]
# How each system installs, as the README offers: the keyring package from the release page, or
# the key and the .sources file by hand.
ROUTES = {"bookworm": "keyring", "trixie": "key-and-source", "forky": "keyring", "bookworm-arm64": "keyring"}
# The error by which apt refuses each tampered repository (gpgv's words on Debian 12, Sequoia's
# sqv's on Debian 13 and testing).
REFUSALS = {
    "packages": r"Packages(\.xz|\.gz)?\s+(Hash Sum mismatch|File has unexpected size)",
    "otherkey": r"NO_PUBKEY|Missing key|not signed by|couldn't be verified because the public key is not available",
    "pool": r"starquill_[^ ]+\.deb\s+(Hash Sum mismatch|File has unexpected size)",
}
PUBLISHED = release.DEFAULT_URL
# Generous beside what each step takes; the arm64 system's run under qemu, so slowly.
LIMITS = {"keys": 120, "release": 600, "upgrade-release": 600, "tampered": 300, "setup": 600, "install": 900,
          "play": 900, "tamper": 600, "upgrade": 600, "remove": 600, "piuparts": 1800}
SYSTEM_STEPS = ["setup", "install", "play", "tamper", "upgrade", "remove", "piuparts"]
NEEDS = {"install": ("setup",), "play": ("install",), "tamper": ("install",), "upgrade": ("play",),
         "remove": ("upgrade",), "release": ("keys",), "upgrade-release": ("release",),
         "tampered": ("upgrade-release",)}


# --- Decisions ---------------------------------------------------------------------------------

def readme_blocks(text):
    """The shell blocks (```sh) of the README's section "Installing on Debian", in order."""
    section = re.search(r"^## Installing on Debian\n(.*?)(?=^## )", text, re.MULTILINE | re.DOTALL)
    if not section:
        raise ValueError('README.md has no section "Installing on Debian"')
    return re.findall(r"^```sh\n(.*?)^```", section.group(1), re.MULTILINE | re.DOTALL)


def readme_commands(text):
    """The README's commands by what they do: "keyring" (the keyring package from the release
    page), "key-and-source" (the key and the .sources file by hand) and "install" (apt update,
    apt install starquill), each the first block that does it."""
    found = {}
    for block in readme_blocks(text):
        if "apt install ./starquill-archive-keyring" in block:
            found.setdefault("keyring", block)
        elif "sources.list.d" in block and "starquill-archive-keyring.pgp" in block:
            found.setdefault("key-and-source", block)
        elif re.search(r"apt update && sudo apt install starquill$", block, re.MULTILINE):
            found.setdefault("install", block)
    missing = [name for name in ("keyring", "key-and-source", "install") if name not in found]
    if missing:
        raise ValueError(f"README.md's Debian section lacks the commands for: {', '.join(missing)}")
    return found


def readme_script(text, route, mark, url):
    """The commands a player of that route types, with the trial's address for the published
    one and, for the keyring package, the mark of the player's release (the README names Debian
    12's: ~deb12)."""
    commands = readme_commands(text)
    script = commands[route] + commands["install"]
    script = script.replace(PUBLISHED, url)
    return re.sub(r"(starquill-archive-keyring_[^ /]+?)~deb12(_all\.deb)", rf"\1~{mark}\2", script)


def next_version(version):
    """The next patch version: 1.0.1 after 1.0.0."""
    parts = version.split(".")
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def bump(clone, new, when):
    """The clone's version made `new`, as a maintainer does: project(), a changelog entry at the
    top, a release at the top of the metainfo's releases."""
    def edit(path, change):
        path = os.path.join(clone, path)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        changed = change(text)
        if changed == text:
            raise ValueError(f"nothing to change in {path}")
        with open(path, "w", encoding="utf-8") as f:
            f.write(changed)
    edit("CMakeLists.txt", lambda t: re.sub(r"(project\(starquill VERSION )\S+", rf"\g<1>{new}", t, count=1))
    stamp = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(when))
    entry = (f"starquill ({new}) unstable; urgency=medium\n\n  * A test of the upgrade.\n\n"
             f" -- Starquill maintainers <maintainers@users.noreply.c-seed-668bb2ab.example>  {stamp}\n\n")
    edit("packaging/changelog", lambda t: entry + t)
    day = time.strftime("%Y-%m-%d", time.gmtime(when))
    edit("packaging/starquill.metainfo.xml",
         lambda t: t.replace("<releases>", f'<releases>\n    <release version="{new}" date="{day}"/>', 1))


def flip_byte(path):
    """One byte of the file changed, in its middle, keeping its size."""
    with open(path, "r+b") as f:
        f.seek(os.path.getsize(path) // 2)
        byte = f.read(1)
        f.seek(-1, os.SEEK_CUR)
        f.write(bytes([byte[0] ^ 0x01]))


def clone_version(clone):
    with open(os.path.join(clone, "CMakeLists.txt"), encoding="utf-8") as f:
        return release.project_version(f.read())


def suite_of(mark, clone):
    """The suite whose package in the clone's build/distros carries the mark."""
    for suite in release.SUITES:
        if release.suite_mark(clone, suite, clone_version(clone)) == mark:
            return suite
    raise SystemExit(f"test-release: no suite's package is marked {mark}")


def helper(argv):
    command, args = argv[0], argv[1:]
    if command == "version":  # CLONE
        print(clone_version(args[0]))
    elif command == "next":  # VERSION
        print(next_version(args[0]))
    elif command == "bump":  # CLONE VERSION
        bump(args[0], args[1], int(time.time()))
    elif command == "suite-of":  # MARK [CLONE]
        print(suite_of(args[0], args[1] if len(args) > 1 else os.path.join(os.environ["RELEASE_WORK"], "v1")))
    elif command == "mark":  # SUITE CLONE
        print(release.suite_mark(args[1], args[0], clone_version(args[1])) or "")
    elif command == "flip-byte":  # FILE
        flip_byte(args[0])
    elif command == "refusal":  # VARIANT
        print(REFUSALS[args[0]])
    elif command == "readme":  # SYSTEM URL
        system, url = args
        v1 = os.path.join(os.environ["RELEASE_WORK"], "v1")
        mark = release.suite_mark(v1, system.removesuffix("-arm64"), clone_version(v1))
        with open(os.path.join(repository(), "README.md"), encoding="utf-8") as f:
            print(readme_script(f.read(), ROUTES[system], mark, url), end="")
    else:
        sys.exit(f"test-release: no such helper: {command}")


# --- The run -----------------------------------------------------------------------------------

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@contextlib.contextmanager
def static_server(folder, port, log):
    """python3 -m http.server on 127.0.0.1, serving folder, for as long as the run."""
    os.makedirs(folder, exist_ok=True)
    with open(log, "w") as out:
        server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1", "--directory",
                                   folder, str(port)], stdout=out, stderr=subprocess.STDOUT)
        try:
            for _ in range(100):
                with contextlib.suppress(OSError), socket.create_connection(("127.0.0.1", port), timeout=1):
                    break
                time.sleep(0.1)
            yield
        finally:
            server.terminate()
            server.wait()


@contextlib.contextmanager
def suite_lock(path, name):
    """While a system's steps run: the lock that make test-distros (or tools/arm64.sh) takes on
    its cached system, whose downloads and apt lists the copy shares."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            print(f"[{name}] waiting for another run on its system to finish", file=sys.stderr, flush=True)
            fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def main(argv):
    systems = argv or SYSTEMS
    unknown = [s for s in systems if s not in SYSTEMS]
    if unknown:
        sys.exit(f"test-release: no such system: {' '.join(unknown)} (the systems: {' '.join(SYSTEMS)})")
    if os.geteuid() != 0:
        sys.exit("test-release: needs root (chroot, unshare): run it with sudo")
    require(["apt-ftparchive", "gpg", "gpgv", "piuparts", "unshare", "chroot", "git"], "release",
            "make test-release installs it")
    repo = repository()
    work = os.path.join(repo, "build", "test-release")
    logs = os.path.join(work, "logs")
    port = free_port()
    mirror = os.environ.get("DISTROS_MIRROR") or debian_archive.host_archive(debian_archive.host_stanzas())
    env = dict(os.environ, RELEASE_WORK=work, RELEASE_PORT=str(port), GNUPGHOME=os.path.join(work, "gnupg"),
               DISTROS_MIRROR=mirror)
    piuparts = (os.environ.get("RELEASE_PIUPARTS") or "bookworm").split()
    left_out = left_out_steps(os.environ.get("RELEASE_LEAVE_OUT", "").split(), systems, SYSTEM_STEPS, "release")

    def said(log):
        return (re.findall(r"^test-release: (.*)$", log, re.MULTILINE) or [""])[-1]

    def step(name, *args):
        return Step(name, ["bash", STEPS_SCRIPT, name, *args], LIMITS[name], needs=NEEDS.get(name, ()),
                    ran=unittest_ran if name == "play" else said)
    groups = [Group("releases", [step(n) for n in ("keys", "release", "upgrade-release", "tampered")],
                    os.path.join(logs, "releases"))]
    distros_cache = os.environ.get("DISTROS_CACHE") or "/var/cache/starquill/distros"
    arm64_cache = os.environ.get("ARM64_CACHE") or "/var/cache/starquill/arm64"
    for system in systems:
        names = [n for n in SYSTEM_STEPS if n != "piuparts" or system in piuparts]
        lock = (os.path.join(arm64_cache, f"{system.removesuffix('-arm64')}-system.lock") if system.endswith("-arm64")
                else os.path.join(distros_cache, f"{system}.lock"))
        groups.append(Group(system, [step(n, system) for n in names], os.path.join(logs, system),
                            holding=lambda outcomes, lock=lock, system=system: suite_lock(lock, system),
                            left_out=left_out.get(system, frozenset())))
    chosen = chosen_steps(os.environ.get("RELEASE_STEPS", "").split(),
                          [Step(n, [], 0) for n in ["keys", "release", "upgrade-release", "tampered"] + SYSTEM_STEPS],
                          "release")
    budget = os.environ.get("RELEASE_BUDGET")
    with static_server(os.path.join(work, "www"), port, os.path.join(work, "server.log")):
        runner = Runner("release", budget=int(budget) if budget else None, env=env).run(groups, chosen)
    return 0 if runner.report(runner.table_by_group_and_step("system"), logs) else 1


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] in ("version", "next", "bump", "suite-of", "mark", "flip-byte",
                                             "refusal", "readme"):
        helper(sys.argv[1:])
    else:
        sys.exit(main(sys.argv[1:]))
