#!/usr/bin/env python3
"""The decisions of tools/windows_deps.sh, which builds the Windows program's libraries from
Debian's source packages: which suites and versions to build a library from, in which order, and
whether the cache holds it built already; the private deb-src list after the host's sources; the
versions apt's lists name; the recipe's hash in a library's stamp. The shell script runs the
commands (apt-get, the recipes) and asks this one, a subcommand for each decision:

  windows_deps.py deb-src-list --write FILE [--archive URI] [--security URI]
      writes the private list of deb-src entries, after the host's sources (their archive and
      keyring), unless FILE holds it already; prints the archive's URI
  windows_deps.py versions APT_DIR PACKAGE...
      reads the versions of PACKAGE... from apt's lists into APT_DIR/versions, once per refresh
  windows_deps.py plan --apt-dir DIR --stamps DIR --prefix DIR --toolchain FILE --compiler PROGRAM
                       [--dependency STAMP]... NAME PACKAGE SUITE... <RECIPE
      the suites to take library NAME from, newest version first, given its recipe (the text of
      its shell functions): a line for each, of STATE SUITE VERSION STAMP FAILED, tab-separated,
      where STATE is "built" (the cache holds it), "failed" (it failed before on these lists) or
      "build"; STAMP is the stamp's text once built, FAILED what a failure leaves

tests/windows_deps_test.py holds the cases.
"""

import argparse
import glob
import hashlib
import os
import subprocess
import sys
from dataclasses import dataclass
from functools import cmp_to_key

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import debian_archive  # noqa: E402

APT_HELPER = "/usr/lib/apt/apt-helper"
ARCHIVE_SUITES = "forky trixie bookworm"
SECURITY_SUITES = "trixie-security"
# Testing's Release is made anew several times a day and says it is valid for a week only: a
# mirror or proxy that lags behind can serve one past its Valid-Until, which apt refuses. Its date
# alone goes unchecked (its signature is checked as every suite's); the released suites' and the
# security archive's dates are, so that nobody can hold back a security update by serving an
# older, properly signed Release.
UNDATED_SUITES = "forky"


def short_hash(data):
    """The first 16 hexadecimal digits of the SHA-256 of data, as every hash of the cache."""
    return hashlib.sha256(data).hexdigest()[:16]


# --- The private deb-src list --------------------------------------------------------------------

def deb_src_list(stanzas, archive=None, security=None):
    """The deb-src entries that the build fetches from: the suites of the archive and of the
    security archive, at the URIs given, else the host's, else Debian's own; signed as the host's
    archive entry is, and with Valid-Until checked but for UNDATED_SUITES."""
    archive = archive or debian_archive.host_archive(stanzas) or debian_archive.DEFAULT_ARCHIVE
    security = (security or debian_archive.host_archive(stanzas, security=True)
                or debian_archive.DEFAULT_SECURITY)
    signed_by = debian_archive.format_field("Signed-By", debian_archive.keyring(stanzas))
    dated = " ".join(s for s in ARCHIVE_SUITES.split() if s not in UNDATED_SUITES.split())
    return "\n".join(
        f"Types: deb-src\nURIs: {uri}\nSuites: {suites}\nComponents: main\n{signed_by}{more}"
        for uri, suites, more in ((archive, UNDATED_SUITES, "Check-Valid-Until: no\n"), (archive, dated, ""),
                                  (security, SECURITY_SUITES, "")))


def write_if_changed(path, text):
    """Writes text to path unless the file holds it already, so that its time says when it last
    changed."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".new", path)


# --- The versions apt's lists name ---------------------------------------------------------------

def lists_hash(lists_dir):
    """The hash of apt's signed indexes: it changes when the lists are refreshed to new ones."""
    data = b""
    for path in sorted(glob.glob(os.path.join(lists_dir, "*InRelease"))):
        with open(path, "rb") as f:
            data += f.read()
    return short_hash(data)


def suite_of_list(path):
    """The suite of one of apt's lists, by its file name (…_dists_SUITE_main_source_Sources…)."""
    name = os.path.basename(path)
    return name.rpartition("_dists_")[2].partition("_main_source_Sources")[0]


def versions_in(stanzas, packages):
    """The (package, version) of each stanza of a Sources index that is one of packages."""
    for stanza in stanzas:
        if stanza.get("Package") in packages and "Version" in stanza:
            yield stanza["Package"], stanza["Version"]


def read_versions(path):
    """APT_DIR/versions as {(suite, package): [version...]}, and its first line."""
    table = {}
    with open(path, encoding="utf-8") as f:
        header = f.readline().rstrip("\n")
        for line in f:
            suite, package, version = line.split()
            table.setdefault((suite, package), []).append(version)
    return table, header


def update_versions(apt_dir, packages):
    """Writes APT_DIR/versions, "SUITE PACKAGE VERSION" lines after a first line that names the
    lists and packages it was read for, unless it is up to date already."""
    path = os.path.join(apt_dir, "versions")
    lists = os.path.join(apt_dir, "lists")
    header = f"lists {lists_hash(lists)} of {' '.join(packages)}"
    try:
        if read_versions(path)[1] == header:
            return
    except (OSError, ValueError):
        pass
    lines = [header]
    for index in sorted(glob.glob(os.path.join(lists, "*_main_source_Sources*"))):
        with subprocess.Popen([APT_HELPER, "cat-file", index], stdout=subprocess.PIPE,
                              text=True, encoding="utf-8") as reader:
            found = versions_in(debian_archive.read_deb822(reader.stdout), set(packages))
            lines += [f"{suite_of_list(index)} {package} {version}" for package, version in found]
        if reader.returncode != 0:
            raise RuntimeError(f"{APT_HELPER} could not read {index}")
    with open(path + ".new", "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(path + ".new", path)


# --- The recipe's hash ---------------------------------------------------------------------------

def recipe_hash(recipe, toolchain, compiler, dependencies=()):
    """The hash of what builds a library: the recipe's text (its shell functions), the toolchain
    file, the cross compiler's first line of --version, and the stamps of the libraries it links
    (so that a new FreeType builds SFML again). Every argument is bytes."""
    return short_hash(recipe + toolchain + compiler + b"\n" + b"".join(dependencies))


def compiler_line(compiler):
    output = subprocess.run([compiler, "--version"], check=True, capture_output=True).stdout
    return output.split(b"\n", 1)[0]


# --- The plan of a library -----------------------------------------------------------------------

@dataclass
class Candidate:
    suite: str
    version: str
    stamp: str  # the stamp's text, once built from this suite
    failed_mark: str  # what a failure on these lists leaves
    state: str  # "built", "failed" or "build"


def plan(package, suites, versions, recipe, hash_of_lists, stamp=None, failed=None):
    """The suites to take a library from, package's newest version first; between equal
    versions, the first suite named; a suite whose list names no version of package is left out.
    Each suite's newest version counts. stamp is the cache's stamp of the library (None when its
    prefix is absent); failed, {suite: what a failure there left}."""
    failed = failed or {}
    newest = {}
    for suite in suites:
        found = versions.get((suite, package), [])
        if found:
            newest[suite] = max(found, key=cmp_to_key(debian_archive.compare_versions))
    ordered = sorted(newest, key=cmp_to_key(
        lambda a, b: debian_archive.compare_versions(newest[b], newest[a])))
    candidates = []
    for suite in ordered:
        stamp_text = f"{package} {newest[suite]} {suite} recipe {recipe}"
        failed_mark = f"{stamp_text} {hash_of_lists}"
        if stamp == stamp_text:
            state = "built"
        elif failed.get(suite) == failed_mark:
            state = "failed"
        else:
            state = "build"
        candidates.append(Candidate(suite, newest[suite], stamp_text, failed_mark, state))
    return candidates


def read_text(path):
    """A file's text without its last newlines, as the shell's $(cat FILE) has it; None when
    there is no such file."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().rstrip("\n")
    except FileNotFoundError:
        return None


def main(argv):
    parser = argparse.ArgumentParser(prog="windows_deps.py", description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    command = commands.add_parser("deb-src-list")
    command.add_argument("--write", required=True)
    command.add_argument("--archive")
    command.add_argument("--security")
    command = commands.add_parser("versions")
    command.add_argument("apt_dir")
    command.add_argument("packages", nargs="+")
    command = commands.add_parser("plan")
    for option in ("--apt-dir", "--stamps", "--prefix", "--toolchain", "--compiler"):
        command.add_argument(option, required=True)
    command.add_argument("--dependency", action="append", default=[])
    command.add_argument("name")
    command.add_argument("package")
    command.add_argument("suites", nargs="+")
    arguments = parser.parse_args(argv)

    if arguments.command == "deb-src-list":
        stanzas = debian_archive.host_stanzas()
        archive = (arguments.archive or debian_archive.host_archive(stanzas)
                   or debian_archive.DEFAULT_ARCHIVE)
        write_if_changed(arguments.write, deb_src_list(stanzas, archive, arguments.security))
        print(archive)
    elif arguments.command == "versions":
        update_versions(arguments.apt_dir, arguments.packages)
    elif arguments.command == "plan":
        dependencies = []
        for path in arguments.dependency:
            with open(path, "rb") as f:
                dependencies.append(f.read())
        with open(arguments.toolchain, "rb") as f:
            toolchain = f.read()
        recipe = recipe_hash(sys.stdin.buffer.read(), toolchain, compiler_line(arguments.compiler),
                             dependencies)
        versions, _ = read_versions(os.path.join(arguments.apt_dir, "versions"))
        stamps = arguments.stamps
        stamp = read_text(os.path.join(stamps, arguments.name))
        if not os.path.isdir(arguments.prefix):
            stamp = None
        failed = {suite: read_text(os.path.join(stamps, f"{arguments.name}.{suite}.failed"))
                  for suite in arguments.suites}
        for candidate in plan(arguments.package, arguments.suites, versions, recipe,
                              lists_hash(os.path.join(arguments.apt_dir, "lists")), stamp, failed):
            print("\t".join((candidate.state, candidate.suite, candidate.version, candidate.stamp,
                             candidate.failed_mark)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
