"""The decisions of make release (tools/release.py) and make test-release (tools/test_release.py):
what refuses a release, which keys and addresses it takes, which earlier repository it keeps,
the keyring package's files, and the README's commands that the test runs.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree).
"""

import gzip
import lzma
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("STARQUILL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import release  # noqa: E402
import test_release  # noqa: E402

FPR = "B78894AB4FAE96C4645F002E42A9C96EEDA4C434"


def colons(validity="u", bits="255", algorithm="22", fingerprint=FPR):
    """What gpg --with-colons --list-secret-keys prints of one key (its first lines)."""
    return (f"sec:{validity}:{bits}:{algorithm}:42A9C96EEDA4C434:1797543259:::u:::scSC:::+:ed25519:::0:\n"
            f"fpr:::::::::{fingerprint}:\n")


class Refusals(unittest.TestCase):
    def test_a_release_wants_a_clean_tree_and_its_tag_unless_a_trial(self):
        # version, dirty, tags, trial, the words of each reason
        cases = [
            ("1.0.0", False, ["1.0.0"], False, []),
            ("1.0.0", False, ["v1.0.0", "latest"], False, []),
            ("1.0.0", True, ["1.0.0"], False, ["changes"]),
            ("1.0.0", False, ["1.0.1", "v1.0"], False, ["no tag 1.0.0"]),
            ("1.0.0", True, [], False, ["changes", "no tag 1.0.0"]),
            ("1.0.0", True, [], True, []),
        ]
        for version, dirty, tags, trial, words in cases:
            with self.subTest(dirty=dirty, tags=tags, trial=trial):
                reasons = release.refusals(version, dirty, tags, trial)
                self.assertEqual(len(reasons), len(words), reasons)
                for reason, word in zip(reasons, words):
                    self.assertIn(word, reason)
                    self.assertIn("RELEASE_TRIAL=1", reason)

    def test_keys_that_sequoia_accepts_and_those_it_does_not(self):
        cases = [
            (FPR, colons(), None),
            (FPR, colons(bits="3072", algorithm="1"), None),
            (FPR, colons(bits="2048", algorithm="1"), "RSA of 2048 bits"),
            (FPR, colons(bits="1024", algorithm="17"), "algorithm 17"),  # DSA
            (FPR, colons(validity="e"), "expired"),
            (FPR, colons(validity="r"), "revoked"),
            (FPR, "", "no secret key"),
            (FPR, colons(fingerprint="0" * 40), "no secret key"),  # a subkey's or another match
            ("42A9C96EEDA4C434", colons(), "not a fingerprint"),  # a short id names more than one
            (FPR + "; rm -rf /", colons(), "not a fingerprint"),
        ]
        for fingerprint, listed, problem in cases:
            with self.subTest(fingerprint=fingerprint, listed=listed[:12]):
                found = release.key_problem(fingerprint, listed)
                if problem is None:
                    self.assertIsNone(found)
                else:
                    self.assertIn(problem, found or "")

    def test_the_address_is_https_or_in_a_trial_this_machine(self):
        cases = [
            ("https://c-seed-668bb2ab.example/releases", False, True),
            ("https://host:8443/a/b", False, True),
            ("http://c-seed-668bb2ab.example/releases", False, False),
            ("http://127.0.0.1:8000/releases", False, False),
            ("http://127.0.0.1:8000/releases", True, True),
            ("http://10.0.0.1/releases", True, False),
            ("https://host/a b", False, False),
            ("https://host/$(id)", False, False),
        ]
        for url, trial, ok in cases:
            with self.subTest(url=url, trial=trial):
                self.assertEqual(release.url_problem(url, trial) is None, ok)


class Folders(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def make(self, *paths):
        for path in paths:
            os.makedirs(os.path.join(self.tmp, path), exist_ok=True)

    def test_the_earlier_repository_is_the_newest_earlier_release(self):
        self.make("release-1.0.0/apt/pool", "release-1.2.0/apt/pool", "release-1.10.0/apt/pool",
                  "release-1.9.0", "release-2.0.0/apt/pool", "release-logs")
        # 1.9.0 has no repository; 1.10.0 is newer than 1.2.0; 2.0.0 is not earlier.
        self.assertEqual(release.previous_repository(self.tmp, "1.11.0", None),
                         os.path.join(self.tmp, "release-1.10.0", "apt"))
        self.assertEqual(release.previous_repository(self.tmp, "1.0.0", None), None)
        self.assertEqual(release.previous_repository(self.tmp, "1.11.0", "/published/apt"), "/published/apt")
        self.assertEqual(release.previous_repository(os.path.join(self.tmp, "none"), "1.0.0", None), None)

    def test_the_suites_marks_from_their_packages(self):
        self.make("build/distros/bookworm", "build/distros/forky", "build/distros/trixie")
        for path in ["build/distros/bookworm/starquill_1.0.0~deb12_amd64.deb",
                     "build/distros/forky/starquill_1.0.0~forky_amd64.deb",
                     "build/distros/trixie/starquill_0.9.0~deb13_amd64.deb"]:
            open(os.path.join(self.tmp, path), "w").close()
        self.assertEqual([release.suite_mark(self.tmp, s, "1.0.0") for s in release.SUITES], ["deb12", None, "forky"])

    def test_the_packages_a_suite_lists(self):
        folder = os.path.join(self.tmp, "dists", "bookworm", "main")
        for arch, names in [("binary-amd64", ["a_1~deb12_amd64.deb", "k_1~deb12_all.deb"]),
                            ("binary-arm64", ["a_1~deb12_arm64.deb", "k_1~deb12_all.deb"])]:
            os.makedirs(os.path.join(folder, arch))
            with lzma.open(os.path.join(folder, arch, "Packages.xz"), "wt") as f:
                f.write("\n".join(f"Package: {n[0]}\nVersion: 1~deb12\nFilename: pool/main/{n[0]}/{n}\n"
                                  for n in names))
        self.assertEqual(release.listed(self.tmp, "bookworm"),
                         ["pool/main/a/a_1~deb12_amd64.deb", "pool/main/a/a_1~deb12_arm64.deb",
                          "pool/main/k/k_1~deb12_all.deb"])
        self.assertEqual(release.listed(self.tmp, "trixie"), [])

    def write(self, path, data):
        os.makedirs(os.path.dirname(os.path.join(self.tmp, path)), exist_ok=True)
        with open(os.path.join(self.tmp, path), "wb") as f:
            f.write(data)

    def test_the_repository_keeps_every_version_and_never_changes_one(self):
        # The published repository: 1.0.0 of bookworm, and the keyring package.
        pool = "pool/main/s/starquill/starquill_1.0.0~deb12_amd64.deb"
        keyring = "pool/main/s/starquill-archive-keyring/starquill-archive-keyring_1.0.0~deb12_all.deb"
        self.write(f"old/{pool}", b"1.0.0")
        self.write(f"old/{keyring}", b"key")
        self.write("old/dists/bookworm/main/binary-amd64/Packages.xz", lzma.compress(
            f"Package: starquill\nFilename: {pool}\n\nPackage: k\nFilename: {keyring}\n".encode()))
        # This release: 1.0.1 for both architectures, and the keyring package made again the same.
        self.write("repo/build/distros/bookworm/starquill_1.0.1~deb12_amd64.deb", b"")
        for name, data in [("starquill_1.0.1~deb12_amd64.deb", b"1.0.1"), ("starquill_1.0.1~deb12_arm64.deb", b"arm"),
                           ("starquill-archive-keyring_1.0.0~deb12_all.deb", b"key"),
                           ("starquill_1.0.1~deb13_amd64.deb", b"another suite's")]:
            self.write(f"out/{name}", data)
        lists = os.path.join(self.tmp, "lists")
        os.makedirs(lists)
        out, old, repo = (os.path.join(self.tmp, n) for n in ("out", "old", "repo"))
        self.assertEqual(release.lay_out_pool(out, old, repo, "1.0.1", ["bookworm"], lists), [])

        def read(name):
            with open(os.path.join(lists, name), encoding="utf-8") as f:
                return f.read().split()
        self.assertEqual(read("bookworm_main_amd64.list"),
                         [keyring, pool, "pool/main/s/starquill/starquill_1.0.1~deb12_amd64.deb"])
        self.assertEqual(read("bookworm_main_arm64.list"),
                         [keyring, "pool/main/s/starquill/starquill_1.0.1~deb12_arm64.deb"])
        with open(os.path.join(out, "apt", pool), "rb") as f:
            self.assertEqual(f.read(), b"1.0.0")
        self.assertIn('Tree "dists/bookworm"', " ".join(read("generate.conf")))
        # apt-ftparchive's cache of the packages is this run's, never one left by another run.
        self.assertIn(f'CacheDir "{lists}"', " ".join(read("generate.conf")))

        # The keyring package made differently under the version that is published: refused.
        self.write("out/starquill-archive-keyring_1.0.0~deb12_all.deb", b"another key")
        shutil.rmtree(os.path.join(out, "apt"))
        problems = release.lay_out_pool(out, old, repo, "1.0.1", ["bookworm"], lists)
        self.assertEqual(len(problems), 1)
        self.assertIn(f"{keyring} is in the repository already with other contents", problems[0])

    @unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is not installed")
    def test_the_keyring_package_names_its_key_and_its_suite(self):
        key = os.path.join(self.tmp, "key.pgp")
        with open(key, "wb") as f:
            f.write(b"\x98\x33binary key")
        stage = os.path.join(self.tmp, "stage")
        version, when = release.keyring_tree(stage, "trixie", "deb13", "https://host/releases/apt", key,
                                             os.path.join(SOURCE_DIR, "packaging", "keyring"))
        self.assertRegex(version, r"^[0-9.]+~deb13$")
        deb = os.path.join(self.tmp, "k.deb")
        subprocess.run(["dpkg-deb", "--root-owner-group", "--build", stage, deb], check=True, capture_output=True)
        fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture"], check=True,
                                capture_output=True, text=True).stdout
        self.assertEqual(fields, f"Package: starquill-archive-keyring\nVersion: {version}\nArchitecture: all\n")
        with open(os.path.join(stage, "etc/apt/sources.list.d/starquill.sources"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "Types: deb\nURIs: https://host/releases/apt\nSuites: trixie\n"
                             "Components: main\nSigned-By: /usr/share/keyrings/starquill-archive-keyring.pgp\n")
        with open(os.path.join(stage, "usr/share/keyrings/starquill-archive-keyring.pgp"), "rb") as f:
            self.assertEqual(f.read(), b"\x98\x33binary key")
        with open(os.path.join(stage, "DEBIAN/conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "/etc/apt/sources.list.d/starquill.sources\n")
        with gzip.open(os.path.join(stage, "usr/share/doc/starquill-archive-keyring/changelog.gz"), "rt") as f:
            self.assertTrue(f.read().startswith(f"starquill-archive-keyring ({version.split('~')[0]}) "))
        # The changelog's time, not the build's: the same package from every release until the key changes.
        self.assertLess(when, 1900000000)


class Readme(unittest.TestCase):
    def test_the_readme_gives_each_way_in_and_the_test_runs_them_here(self):
        with open(os.path.join(SOURCE_DIR, "README.md"), encoding="utf-8") as f:
            text = f.read()
        url = "http://127.0.0.1:8000/releases"
        keyring = test_release.readme_script(text, "keyring", "forky", url)
        self.assertIn(f"{url}/", keyring)
        self.assertIn("apt install ./starquill-archive-keyring_", keyring)
        self.assertIn("~forky_all.deb", keyring)
        self.assertNotIn(release.DEFAULT_URL, keyring)
        by_hand = test_release.readme_script(text, "key-and-source", "deb13", url)
        self.assertIn(f"URIs: {url}/apt", by_hand)
        self.assertIn("Signed-By: /etc/apt/keyrings/starquill-archive-keyring.pgp", by_hand)
        for script in (keyring, by_hand):
            self.assertTrue(script.endswith("sudo apt update && sudo apt install starquill\n"), script)
        # The release page the README names is this version's.
        with open(os.path.join(SOURCE_DIR, "CMakeLists.txt"), encoding="utf-8") as f:
            version = release.project_version(f.read())
        self.assertIn(f"{release.DEFAULT_URL}/{version}/", text)

    def test_a_readme_without_a_way_in_is_named(self):
        text = "## Installing on Debian\n\n```sh\nsudo apt update && sudo apt install starquill\n```\n\n## Next\n"
        with self.assertRaisesRegex(ValueError, "keyring, key-and-source"):
            test_release.readme_commands(text)


if __name__ == "__main__":
    unittest.main()
