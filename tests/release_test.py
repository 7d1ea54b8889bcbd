"""The decisions of make release (tools/release.py) and make test-release (tools/test_release.py):
what refuses a release, which keys and addresses it takes, which earlier repository it keeps,
the keyring package's files, and the README's commands that the test runs.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree).
"""

import contextlib
import gzip
import hashlib
import io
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
HAS_GPG = bool(shutil.which("gpg") and shutil.which("gpgv"))

# Throwaway keys, made once for the module in a GNUPGHOME of its own (with GNUPGHOME set for the
# code under test): name -> fingerprint.
KEYS = {}
PAST = "20200101T000000"  # a faked time, for keys that have expired since


def gpg(*args, stdin=None, past=False):
    return subprocess.run(["gpg", "--batch", "--yes", "--passphrase", "", "--pinentry-mode", "loopback",
                           *(["--faked-system-time", PAST] if past else []), *args],
                          input=stdin, check=True, capture_output=True, text=True).stdout


def make_key(name, usage="sign", subkey=None, past=False):
    """A new key, named by its user id; with a subkey of algorithm `subkey` that signs. Records
    the primary's fingerprint as KEYS[name], the subkey's as KEYS[name + "/sub"]."""
    gpg("--quick-gen-key", f"{name} <{name}@test.example>", "ed25519", usage, "never" if past else "1y", past=past)
    listing = gpg("--with-colons", "--list-keys", f"<{name}@test.example>")
    KEYS[name] = release.colon_keys(listing)[0]["fingerprint"]
    if subkey:
        gpg("--quick-add-key", KEYS[name], subkey, "sign", "1y", past=past)
        listing = gpg("--with-colons", "--list-keys", KEYS[name])
        KEYS[name + "/sub"] = release.colon_keys(listing)[-1]["fingerprint"]


def setUpModule():
    if not HAS_GPG:
        return
    home = tempfile.mkdtemp(prefix="starquill-gpg-")
    unittest.addModuleCleanup(shutil.rmtree, home, True)
    previous = os.environ.get("GNUPGHOME")
    unittest.addModuleCleanup(lambda: os.environ.update(GNUPGHOME=previous) if previous
                              else os.environ.pop("GNUPGHOME", None))
    os.environ["GNUPGHOME"] = home
    unittest.addModuleCleanup(subprocess.run, ["gpgconf", "--kill", "all"], capture_output=True)
    make_key("signs")
    make_key("certifies-rsa2048", "cert", "rsa2048")
    make_key("certifies-dsa", "cert", "dsa2048")
    make_key("certifies-ed25519", "cert", "ed25519")
    make_key("signs-with-newer-subkey", "sign", "ed25519")
    make_key("expired-subkey", "cert", "ed25519", past=True)
    make_key("revoked-subkey", "cert", "ed25519")
    gpg("--command-fd", "0", "--edit-key", KEYS["revoked-subkey"], stdin="key 1\nrevkey\ny\n0\n\ny\nsave\n")
    make_key("disabled")
    gpg("--command-fd", "0", "--edit-key", KEYS["disabled"], stdin="disable\nquit\n")
    make_key("stranger")


def export(path, *fingerprints):
    with open(path, "wb") as f:
        subprocess.run(["gpg", "--batch", "--export", *fingerprints], stdout=f, check=True)
    return path


def signer(signed, keyring, detached=None):
    """The fingerprint of the key that made a signature, as gpgv reports it."""
    check = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", keyring, signed] + ([detached] if detached else []),
                           capture_output=True, text=True)
    found = [line.split()[2] for line in check.stdout.splitlines() if line.startswith("[GNUPG:] VALIDSIG ")]
    return found[0] if check.returncode == 0 and found else None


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
        fpr64 = "C" * 64
        cases = [
            (FPR, colons(), None),
            (FPR, colons(bits="3072", algorithm="1"), None),
            (fpr64, colons(fingerprint=fpr64), None),  # a version 5 key's fingerprint
            (FPR, colons(bits="2048", algorithm="1"), "RSA of 2048 bits"),
            (FPR, colons(bits="1024", algorithm="17"), "DSA (algorithm 17)"),
            (FPR, colons(validity="e"), "has expired"),
            (FPR, colons(validity="r"), "is revoked"),
            (FPR, colons(validity="d"), "is disabled"),
            (FPR, colons().replace(":scSC:", ":scSCD:"), "is disabled"),
            (FPR, colons(validity="i"), "is invalid"),
            (FPR, colons().replace(":+:", ":#:"), "no secret part"),  # the secret key kept elsewhere
            (FPR, "", "no secret key"),
            (FPR, colons(fingerprint="0" * 40), "no secret key"),  # a subkey's or another match
            ("42A9C96EEDA4C434", colons(), "not a fingerprint"),  # a short id names more than one
            ("C" * 63, colons(fingerprint="C" * 63), "not a fingerprint"),
            (FPR + "; rm -rf /", colons(), "not a fingerprint"),
        ]
        for fingerprint, listed, problem in cases:
            with self.subTest(fingerprint=fingerprint, listed=listed[:12], problem=problem):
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

    @unittest.skipUnless(shutil.which("dpkg-deb"), "dpkg-deb is not installed")
    def test_the_keyring_package_names_its_key_and_its_suite(self):
        # A key of 1025 bytes: 2 KiB of Installed-Size on its own.
        key = os.path.join(self.tmp, "key.pgp")
        with open(key, "wb") as f:
            f.write(b"\x98\x33binary key".ljust(1025, b"k"))
        # The keyring's sources, its changelog's newest entry of a known date.
        source = os.path.join(self.tmp, "keyring")
        shutil.copytree(os.path.join(SOURCE_DIR, "packaging", "keyring"), source)
        with open(os.path.join(source, "changelog"), encoding="utf-8") as f:
            changelog = f.read()
        head, rest = changelog.split("\n -- ", 1)
        maintainer, rest = rest.split(">  ", 1)
        with open(os.path.join(source, "changelog"), "w", encoding="utf-8") as f:
            f.write(f"{head}\n -- {maintainer}>  Mon, 02 Mar 2026 10:00:00 +0000\n" + rest.split("\n", 1)[1])
        stage = os.path.join(self.tmp, "stage")
        version, when = release.keyring_tree(stage, "trixie", "deb13", "https://host/releases/apt", key, source)
        self.assertEqual(when, 1772445600)
        # Every file and folder carries the changelog's time; Installed-Size counts each file in whole KiB.
        files = []
        for folder, _, names in os.walk(stage):
            for path in [folder] + [os.path.join(folder, n) for n in names]:
                self.assertEqual(os.stat(path).st_mtime, when, path)
            if os.path.relpath(folder, stage).split(os.sep)[0] != "DEBIAN":
                files += [os.path.join(folder, n) for n in names]
        with open(os.path.join(stage, "DEBIAN", "control"), encoding="utf-8") as f:
            self.assertIn(f"\nInstalled-Size: {sum(-(-os.path.getsize(p) // 1024) for p in files)}\n", f.read())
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
            self.assertEqual(f.read(), b"\x98\x33binary key".ljust(1025, b"k"))
        with open(os.path.join(stage, "DEBIAN/conffiles"), encoding="utf-8") as f:
            self.assertEqual(f.read(), "/etc/apt/sources.list.d/starquill.sources\n")
        with gzip.open(os.path.join(stage, "usr/share/doc/starquill-archive-keyring/changelog.gz"), "rt") as f:
            self.assertTrue(f.read().startswith(f"starquill-archive-keyring ({version.split('~')[0]}) "))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def publish(folder, packages, key="signs", suite="bookworm", listed=None):
    """An earlier repository as a release publishes it, in folder: packages ({pool path: bytes}) in
    its pool, listed (by default the same) in the suite's amd64 Packages.xz with their SHA-256s,
    and that index's SHA-256 in an InRelease signed with the key KEYS[key]."""
    for path, data in packages.items():
        write(os.path.join(folder, path), data)
    index = lzma.compress("".join(
        f"Package: {os.path.basename(path).split('_')[0]}\nArchitecture: amd64\nFilename: {path}\n"
        f"Size: {len(data)}\nSHA256: {sha256(data)}\n\n" for path, data in (listed or packages).items()).encode())
    dist = os.path.join(folder, "dists", suite)
    write(os.path.join(dist, "main", "binary-amd64", "Packages.xz"), index)
    write(os.path.join(dist, "Release"), f"Suite: {suite}\nCodename: {suite}\nSHA256:\n"
          f" {sha256(index)} {len(index)} main/binary-amd64/Packages.xz\n".encode())
    gpg("--local-user", KEYS[key] + "!", "--clearsign", "--output", os.path.join(dist, "InRelease"),
        os.path.join(dist, "Release"))


@unittest.skipUnless(HAS_GPG, "gpg is not installed")
class Signing(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)

    def test_the_key_that_signs_is_the_one_checked(self):
        # RELEASE_KEY, and what refuses it (None: the release signs with exactly that key)
        cases = [
            ("signs", None),
            ("signs-with-newer-subkey", None),  # the primary signs, not gpg's choice, the subkey
            ("certifies-ed25519/sub", None),
            ("certifies-ed25519", "cannot sign"),
            ("certifies-rsa2048", "cannot sign"),
            ("certifies-rsa2048/sub", "is RSA of 2048 bits"),
            ("certifies-dsa/sub", "is DSA"),
            ("expired-subkey/sub", "has expired"),
            ("revoked-subkey/sub", "is revoked"),
            ("disabled", "is disabled"),
        ]
        for name, problem in cases:
            with self.subTest(name):
                key = KEYS[name]
                found = release.key_problem(key, release.gpg_listing("--list-secret-keys", key))
                if problem:
                    self.assertIn(problem, found or "")
                    self.assertIn(key, found)
                    continue
                self.assertIsNone(found)
                # Signed as the release signs SHA256SUMS, by its own step.
                out = os.path.join(self.tmp, name.replace("/", "-"))
                write(os.path.join(out, "starquill-1.0.0.tar.gz"), b"source")
                keyring = export(os.path.join(out, "starquill-archive-keyring.pgp"), key)
                subprocess.run(["bash", os.path.join(SOURCE_DIR, "tools", "release.sh"), "sums"], check=True,
                               capture_output=True, env=dict(os.environ, RELEASE_OUT=out, RELEASE_VERSION="1.0.0",
                                                             RELEASE_KEY=key, RELEASE_URL="https://host/releases",
                                                             RELEASE_SUITES="bookworm"))
                self.assertEqual(signer(os.path.join(out, "SHA256SUMS.asc"), keyring,
                                        os.path.join(out, "SHA256SUMS")), key)
        # A certify-only key names its subkey that signs.
        self.assertIn(KEYS["certifies-rsa2048/sub"], release.key_problem(
            KEYS["certifies-rsa2048"], release.gpg_listing("--list-secret-keys", KEYS["certifies-rsa2048"])))


@unittest.skipUnless(HAS_GPG, "gpg is not installed")
class Run(unittest.TestCase):
    """make release's own run, in a clone of nothing but the release's tools, as a trial that
    makes the source alone: what it refuses, it refuses before any step."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.clone = os.path.join(self.tmp, "clone")
        for name in ("release.py", "release.sh", "platform_steps.py", "debian_archive.py"):
            os.makedirs(os.path.join(self.clone, "tools"), exist_ok=True)
            shutil.copy(os.path.join(SOURCE_DIR, "tools", name), os.path.join(self.clone, "tools", name))
        write(os.path.join(self.clone, "CMakeLists.txt"), b"project(starquill VERSION 1.0.0)\n")
        write(os.path.join(self.clone, ".gitignore"), b"/build/\n")
        # What make test-distros leaves, for the trial to release bookworm.
        write(os.path.join(self.clone, "build/distros/bookworm/starquill_1.0.0~deb12_amd64.deb"), b"")
        for command in (["init", "-q"], ["add", "."], ["-c", "user.name=T", "-c", "user.email=t@test.example",
                                                      "commit", "-q", "-m", "tools"]):
            subprocess.run(["git", "-C", self.clone, *command], check=True, capture_output=True)

    def test_a_release_is_refused_before_anything_is_built(self):
        forged = os.path.join(self.tmp, "forged")
        publish(forged, {"pool/main/s/starquill/starquill_0.9.0~deb12_amd64.deb": b"0.9.0"}, key="stranger")
        signs, sub, primary = KEYS["signs"], KEYS["certifies-ed25519/sub"], KEYS["certifies-ed25519"]
        # the run's settings, the words of its refusal (None: it runs)
        cases = [
            ({"RELEASE_KEY": signs}, None),
            ({"RELEASE_KEY": sub, "RELEASE_KEYRING_KEYS": primary}, None),  # the primary of the subkey
            ({"RELEASE_KEY": signs, "RELEASE_KEYRING_KEYS": KEYS["stranger"]}, "leaves out the key that signs"),
            ({"RELEASE_KEY": sub, "RELEASE_KEYRING_KEYS": signs}, "leaves out the key that signs"),
            ({"RELEASE_KEY": signs, "RELEASE_KEYRING_KEYS": f"{'0' * 40} {signs}"}, f"no key {'0' * 40}"),
            ({"RELEASE_KEY": KEYS["certifies-rsa2048/sub"]}, "RSA of 2048 bits"),
            ({"RELEASE_KEY": KEYS["disabled"]}, "is disabled"),
            ({"RELEASE_KEY": signs, "RELEASE_STEPS": "source apt", "RELEASE_REPO": forged},
             f"{forged}/dists/bookworm/InRelease is not signed by a key of"),
        ]
        for settings, words in cases:
            with self.subTest(settings=settings):
                made = [os.path.join(self.clone, "build", n) for n in ("release-1.0.0", "release-logs")]
                for folder in made:
                    shutil.rmtree(folder, ignore_errors=True)
                env = {k: v for k, v in os.environ.items() if not k.startswith("RELEASE_")}
                env.update({"RELEASE_TRIAL": "1", "RELEASE_STEPS": "source"}, **settings)
                run = subprocess.run([sys.executable, os.path.join(self.clone, "tools", "release.py")], env=env,
                                     capture_output=True, text=True, timeout=300)
                if words is None:
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertTrue(os.path.isfile(os.path.join(self.clone, "build", "release-1.0.0",
                                                                "starquill-1.0.0.tar.gz")))
                else:
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertIn(words, run.stderr)
                    self.assertFalse(any(map(os.path.exists, made)), "a step ran")


@unittest.skipUnless(HAS_GPG, "gpg is not installed")
class EarlierRepository(unittest.TestCase):
    """The new repository's pool, as the apt step lays it out (release.py pool): the earlier
    repository's packages, checked, and this release's beside them."""

    OLD = "pool/main/s/starquill/starquill_1.0.0~deb12_amd64.deb"
    KEYRING_PACKAGE = "pool/main/s/starquill-archive-keyring/starquill-archive-keyring_1.0.0~deb12_all.deb"

    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.old, self.out, self.repo, self.lists, self.new = (
            os.path.join(self.tmp, n) for n in ("old", "out", "repo", "lists", "out/apt.new"))
        os.makedirs(self.lists)
        self.keyring = export(os.path.join(self.tmp, "keyring.pgp"), KEYS["signs"])
        write(os.path.join(self.repo, "build/distros/bookworm/starquill_1.0.1~deb12_amd64.deb"), b"")
        # This release: 1.0.1 for both architectures, and the keyring package made again the same.
        for name, data in [("starquill_1.0.1~deb12_amd64.deb", b"1.0.1"), ("starquill_1.0.1~deb12_arm64.deb", b"arm"),
                           ("starquill-archive-keyring_1.0.0~deb12_all.deb", b"key"),
                           ("starquill_1.0.1~deb13_amd64.deb", b"another suite's")]:
            write(os.path.join(self.out, name), data)

    def pool(self, suites=("bookworm",)):
        """release.py pool: its refusal (None when it laid the pool out)."""
        said = io.StringIO()
        with contextlib.redirect_stderr(said):
            try:
                release.helper(["pool", self.out, self.new, self.old, self.keyring, self.repo, "1.0.1", self.lists,
                                *suites])
            except SystemExit:
                # Refused: nothing of it is left.
                self.assertFalse(os.path.exists(self.new))
                return said.getvalue()
        return None

    def read_list(self, name):
        with open(os.path.join(self.lists, name), encoding="utf-8") as f:
            return f.read().split()

    def test_the_repository_keeps_every_version_and_never_changes_one(self):
        publish(self.old, {self.OLD: b"1.0.0", self.KEYRING_PACKAGE: b"key"})
        self.assertIsNone(self.pool())
        self.assertEqual(self.read_list("bookworm_main_amd64.list"),
                         [self.KEYRING_PACKAGE, self.OLD, "pool/main/s/starquill/starquill_1.0.1~deb12_amd64.deb"])
        self.assertEqual(self.read_list("bookworm_main_arm64.list"),
                         [self.KEYRING_PACKAGE, "pool/main/s/starquill/starquill_1.0.1~deb12_arm64.deb"])
        with open(os.path.join(self.new, self.OLD), "rb") as f:
            self.assertEqual(f.read(), b"1.0.0")
        conf = " ".join(self.read_list("generate.conf"))
        self.assertIn(f'ArchiveDir "{self.new}"', conf)
        # apt-ftparchive's cache of the packages is this run's, never one left by another run.
        self.assertIn(f'CacheDir "{self.lists}"', conf)

        # The keyring package made differently under the version that is published: refused.
        write(os.path.join(self.out, "starquill-archive-keyring_1.0.0~deb12_all.deb"), b"another key")
        self.assertIn(f"{self.KEYRING_PACKAGE} is in the repository already with other contents", self.pool())

    def test_an_earlier_repository_that_does_not_check_is_refused_and_nothing_is_laid_out(self):
        old, outside = self.old, os.path.join(self.tmp, "outside")
        inrelease = f"{old}/dists/bookworm/InRelease"
        index = f"{old}/dists/bookworm/main/binary-amd64/Packages.xz"

        def tamper(path, data):
            return lambda: write(path, data)

        def link(path, target, data=None):
            def make():
                if data is not None:
                    write(target, data)
                shutil.rmtree(path) if os.path.isdir(path) and not os.path.islink(path) else os.remove(path)
                os.symlink(target, path)
            return make

        def edit_inrelease():
            with open(inrelease, encoding="utf-8") as f:
                text = f.read()
            with open(inrelease, "w", encoding="utf-8") as f:
                f.write(text.replace("Suite: bookworm", "Suite: bookworm\nSHA256:\n 00 1 main/x"))

        # what is done to the published repository, the words of the refusal
        cases = [
            ("a tampered earlier package", tamper(f"{old}/{self.OLD}", b"1.0.0, changed"),
             f"{old}/{self.OLD} is not the package its index lists"),
            ("a forged InRelease", lambda: publish(old, {self.OLD: b"1.0.0"}, key="stranger"),
             f"{inrelease} is not signed by a key of {self.keyring}"),
            ("an InRelease edited after it was signed", edit_inrelease, f"{inrelease} is not signed"),
            ("an index other than the signed one", tamper(index, lzma.compress(b"Filename: pool/x.deb\n")),
             f"{index} is not the one that {inrelease} signs"),
            ("Filename: ../x.deb, signed", lambda: publish(old, {"../x.deb": b"x"}),
             f"{index} lists '../x.deb', which is not a package file below pool/"),
            ("Filename: pool/../../x.deb, signed", lambda: publish(old, {"pool/../../x.deb": b"x"}),
             f"{index} lists 'pool/../../x.deb'"),
            ("Filename: /etc/passwd, signed", lambda: publish(old, {}, listed={"/etc/passwd": b"x"}),
             f"{index} lists '/etc/passwd'"),
            ("a package that is a link, to the same bytes", link(f"{old}/{self.OLD}", f"{outside}/a.deb", b"1.0.0"),
             f"{old}/{self.OLD} is a link"),
            ("a folder of the pool that is a link", link(f"{old}/pool/main/s", f"{outside}/s"),
             f"{old}/{self.OLD}: s on its way is a link"),
            ("an InRelease that is a link", link(inrelease, f"{outside}/InRelease", b"x"),
             f"{inrelease} is a link"),
            ("indexes without an InRelease", lambda: os.remove(inrelease), f"{inrelease} is missing"),
            ("a package that is missing", lambda: os.remove(f"{old}/{self.OLD}"), f"{old}/{self.OLD}, which"),
            ("a folder that is no repository", lambda: shutil.rmtree(f"{old}/dists"), f"{old} has no dists/ folder"),
        ]
        for label, change, words in cases:
            with self.subTest(label):
                for folder in (old, outside, self.new, self.lists):
                    shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(self.lists)
                publish(old, {self.OLD: b"1.0.0"})
                if label == "a folder of the pool that is a link":
                    shutil.copytree(f"{old}/pool/main/s", f"{outside}/s")
                change()
                refusal = self.pool()
                self.assertIn(words, refusal or "")
                self.assertIn("the earlier repository is refused", refusal)
                self.assertEqual(os.listdir(self.lists), [])

    def test_a_suite_with_no_amd64_package_is_refused_before_anything_is_laid_out(self):
        # As when the keyring step, which would have stopped at it first, is left out.
        publish(self.old, {self.OLD: b"1.0.0"})
        refusal = self.pool(("bookworm", "trixie"))
        self.assertIn(f"no starquill_1.0.1~*_amd64.deb in {self.repo}/build/distros/trixie", refusal or "")
        self.assertEqual(os.listdir(self.lists), [])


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
