"""The Debian package is reproducible: two builds of one commit, each in a clone of its own made
a few seconds after the other, give the same .deb, byte for byte, as Debian's own packages do.

The CTest registration passes:
  STARQUILL_SOURCE_DIR  the project's git clone, whose last commit is built (changes not yet
                        committed are not part of it)
  STARQUILL_CMAKE       the cmake program of the build, whose cpack makes the packages
"""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

SOURCE = os.environ.get("STARQUILL_SOURCE_DIR", "")
CMAKE = os.environ.get("STARQUILL_CMAKE", "cmake")


def run(command, cwd=None, env=None):
    done = subprocess.run(command, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True)
    if done.returncode != 0:
        raise AssertionError(f"{command} failed ({done.returncode}):\n{done.stdout[-4000:]}")
    return done.stdout


def ar_members(deb):
    """The name, header and bytes of each member of the .deb's ar archive."""
    with open(deb, "rb") as f:
        data = f.read()
    if data[:8] != b"!<arch>\n":
        raise AssertionError(f"{deb} is no ar archive")
    members, at = [], 8
    while at < len(data):
        header = data[at:at + 60]
        size = int(header[48:58])
        members.append((header[:16].strip().decode(), header, data[at + 60:at + 60 + size]))
        at += 60 + size + (size & 1)
    return members


class ReproduciblePackageTest(unittest.TestCase):
    def setUp(self):
        if not SOURCE:
            self.skipTest("STARQUILL_SOURCE_DIR is not set")
        for tool in ("git", "dpkg-shlibdeps"):
            if not shutil.which(tool):
                self.skipTest(f"{tool} is not installed")
        # A copy of the files without their history (an unpacked source archive) has no commit
        # to clone.
        head = subprocess.run(["git", "-C", SOURCE, "rev-parse", "--show-toplevel", "HEAD"],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = head.stdout.split()
        if head.returncode != 0 or not os.path.samefile(lines[0], SOURCE):
            self.skipTest(f"{SOURCE} is not a git clone of its own")
        self.commit = lines[1]
        self.tmp = tempfile.mkdtemp(prefix="starquill-reproducible-")
        self.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)

    def build_package(self, name):
        """A fresh clone of the commit, its release build and its package; the .deb's path."""
        clone = os.path.join(self.tmp, name)
        run(["git", "clone", "--quiet", "--no-checkout", SOURCE, clone])
        run(["git", "-C", clone, "checkout", "--quiet", "--detach", self.commit])
        # The package's time is for the build to find, not for the caller to give.
        env = {key: value for key, value in os.environ.items() if key != "SOURCE_DATE_EPOCH"}
        run([CMAKE, "--preset", "release"], cwd=clone, env=env)
        run([CMAKE, "--build", "--preset", "release", "-j", str(len(os.sched_getaffinity(0)))], cwd=clone, env=env)
        out = os.path.join(self.tmp, name + "-deb")
        cpack = os.path.join(os.path.dirname(CMAKE), "cpack") if os.path.dirname(CMAKE) else "cpack"
        run([cpack, "-G", "DEB", "-B", out], cwd=os.path.join(clone, "build", "release"), env=env)
        found = glob.glob(os.path.join(out, "starquill_*.deb"))
        self.assertEqual(len(found), 1, found)
        return found[0]

    def test_two_clones_of_one_commit_give_the_same_package(self):
        first = self.build_package("first")
        # Every file of the second clone and its build is younger than the first's.
        time.sleep(2)
        second = self.build_package("second")
        self.assertEqual(os.path.basename(first), os.path.basename(second))
        with open(first, "rb") as a, open(second, "rb") as b:
            if a.read() == b.read():
                return
        # Which members differ, and whether in their headers (times) or their contents.
        differences = [(name_a, "header" if header_a != header_b else "contents")
                       for (name_a, header_a, body_a), (_, header_b, body_b)
                       in zip(ar_members(first), ar_members(second))
                       if (header_a, body_a) != (header_b, body_b)]
        self.fail(f"{first} and {second} differ: {differences}")


if __name__ == "__main__":
    unittest.main()
