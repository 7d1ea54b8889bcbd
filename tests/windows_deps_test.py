"""The decisions of the Windows libraries' build (tools/windows_deps.py) and the reading of apt's
sources and of Debian's versions beneath them (tools/debian_archive.py): tables of cases, with
Debian's order of versions checked against dpkg's own where dpkg is installed.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree).
"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.environ.get("STARQUILL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import debian_archive  # noqa: E402
import windows_deps  # noqa: E402

DPKG = shutil.which("dpkg")


class VersionOrder(unittest.TestCase):
    # a, b, and whether a is older (<), the same (=) or newer (>) than b.
    CASES = [
        ("2.13.3+dfsg-1+deb13u2", "2.13.3+dfsg-1+deb13u1", ">"),  # a point release's fix
        ("3.1.0+dfsg-4", "2.6.2+dfsg-2", ">"),
        ("2.14.3+dfsg-1", "2.14.3+dfsg-3", "<"),
        ("3.46.1-7+deb13u2", "3.53.4-2", "<"),
        ("1:1.0-1", "2.0-1", ">"),  # the epoch first
        ("1.0~rc1-1", "1.0-1", "<"),  # ~ before anything, the end included
        ("1.0~~", "1.0~", "<"),
        ("1.0-1", "1.0-1~bpo12+1", ">"),
        ("1.0a", "1.0+", "<"),  # letters before other signs
        ("1.0", "1.0.1", "<"),
        ("1.01", "1.1", "="),  # numbers, not digits
        ("1.0", "1.0-0", "="),  # no revision is revision 0
        ("0:1.2", "1.2", "="),
        ("10.0", "9.9", ">"),
        ("1.2-10", "1.2-9", ">"),
        ("2.1.2+ds-1", "2.1.2-1", ">"),
        ("1.01.5", "1.1.6", "<"),  # leading zeros: numbers, not strings
        ("1.01.6", "1.1.5", ">"),
        ("1-1-5", "1-2", ">"),  # the last hyphen starts the revision: upstream 1-1 against 1
    ]
    SIGN = {"<": "lt", "=": "eq", ">": "gt"}

    def test_each_pair_is_ordered_as_dpkg_orders_it(self):
        for a, b, relation in self.CASES:
            with self.subTest(a=a, b=b):
                found = debian_archive.compare_versions(a, b)
                self.assertEqual("<" if found < 0 else ">" if found > 0 else "=", relation)
                back = debian_archive.compare_versions(b, a)
                self.assertEqual(found < 0, back > 0)
                if DPKG:
                    agrees = subprocess.run([DPKG, "--compare-versions", a, self.SIGN[relation], b])
                    self.assertEqual(agrees.returncode, 0, "dpkg orders it otherwise")


class Deb822(unittest.TestCase):
    def test_stanzas_fields_comments_and_values_of_several_lines(self):
        text = """\
# The archive, and its sources too.
Types: deb deb-src
URIs: http://mirror.example/debian
# a comment between fields
Suites: bookworm
  bookworm-updates
Components: main
signed-by: -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
# a comment inside the value
 mQINBF
 -----END PGP PUBLIC KEY BLOCK-----
\x20\x20
Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main


Package: freetype
Version: 2.13.3+dfsg-1
"""
        stanzas = list(debian_archive.read_deb822(text.splitlines(keepends=True)))
        self.assertEqual(len(stanzas), 3)
        first = stanzas[0]
        self.assertEqual(first.words("Types"), ["deb", "deb-src"])
        self.assertEqual(first.words("suites"), ["bookworm", "bookworm-updates"])
        self.assertEqual(first["Signed-By"], "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nmQINBF\n"
                                             "-----END PGP PUBLIC KEY BLOCK-----")
        self.assertEqual(stanzas[1]["URIs"], "http://security.example/debian-security")
        self.assertEqual(stanzas[2]["Version"], "2.13.3+dfsg-1")

    def test_a_line_that_is_no_field_is_refused(self):
        for text in (" continues nothing\n", "Types: deb\nno colon here\n"):
            with self.subTest(text=text), self.assertRaises(ValueError):
                list(debian_archive.read_deb822(text.splitlines()))

    def test_one_line_entries_read_as_stanzas(self):
        text = """\
# deb http://commented.example/debian bookworm main
deb [arch=amd64 signed-by=/etc/apt/keyrings/k.gpg] http://mirror.example/debian bookworm main contrib
deb-src http://mirror.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main  # trailing comment
"""
        stanzas = list(debian_archive.read_one_line_sources(text.splitlines()))
        self.assertEqual([s["Types"] for s in stanzas], ["deb", "deb-src", "deb"])
        self.assertEqual(stanzas[0]["Signed-By"], "/etc/apt/keyrings/k.gpg")
        self.assertEqual(stanzas[0].words("Components"), ["main", "contrib"])
        self.assertEqual(stanzas[2]["Suites"], "bookworm-security")


# Debian 12's debian.sources as it comes, comments and all.
HOST_SOURCES = """\
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# http://snapshot.debian.org/archive/debian-security/20250520T000000Z
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""


class HostArchive(unittest.TestCase):
    def stanzas(self, text):
        return list(debian_archive.read_deb822(text.splitlines()))

    def test_which_entry_names_the_archive(self):
        # sources, the archive, the security archive, the keyring
        cases = [
            ("Debian 12 as it comes", HOST_SOURCES, "http://deb.debian.org/debian",
             "http://deb.debian.org/debian-security", "/usr/share/keyrings/debian-archive-keyring.gpg"),
            ("the security entry first, several URIs",
             "Types: deb\nURIs: http://s.example/debian-security\nSuites: x-security\n\n"
             "Types: deb-src\nURIs: http://a.example/debian http://b.example/debian\nSuites: x\n"
             "Signed-By: /k.gpg\n",
             "http://a.example/debian", "http://s.example/debian-security", "/k.gpg"),
            ("disabled entries, in any case, and another type left out",
             "Types: deb\nURIs: http://off.example/debian\nEnabled: no\n\n"
             "Types: deb\nURIs: http://off.example/debian-security\nEnabled: No\n\n"
             "Types: deb\nURIs: http://also-off.example/debian\nENABLED: NO\n\n"
             "Types: rpm\nURIs: http://rpm.example/debian\n\n"
             "Types: deb\nURIs: http://on.example/debian\n",
             "http://on.example/debian", None, debian_archive.DEFAULT_KEYRING),
            ("no entries", "", None, None, debian_archive.DEFAULT_KEYRING),
        ]
        for label, text, archive, security, keyring in cases:
            with self.subTest(label):
                stanzas = self.stanzas(text)
                self.assertEqual(debian_archive.host_archive(stanzas), archive)
                self.assertEqual(debian_archive.host_archive(stanzas, security=True), security)
                self.assertEqual(debian_archive.keyring(stanzas), keyring)

    def test_the_private_list_is_the_one_the_shell_wrote(self):
        # The text that windows_deps.sh wrote before the decisions moved here, but for testing,
        # whose Valid-Until alone goes unchecked.
        self.assertEqual(windows_deps.deb_src_list(self.stanzas(HOST_SOURCES)), """\
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: forky
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
Check-Valid-Until: no

Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: trixie-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
""")

    def test_the_private_list_carries_a_key_given_in_place(self):
        text = "Types: deb\nURIs: http://a.example/debian\nSigned-By: -----BEGIN-----\n .\n key\n"
        written = windows_deps.deb_src_list(self.stanzas(text), security="http://s.example/ds")
        again = list(debian_archive.read_deb822(written.splitlines()))
        self.assertEqual([s["URIs"] for s in again], ["http://a.example/debian"] * 2 + ["http://s.example/ds"])
        self.assertEqual({s["Signed-By"] for s in again}, {"-----BEGIN-----\n\nkey"})


class Plan(unittest.TestCase):
    # The versions apt's lists name, as the cache's versions file holds them.
    VERSIONS = {
        ("forky", "libsfml"): ["3.1.0+dfsg-4"],
        ("trixie", "libsfml"): ["2.6.2+dfsg-2"],
        ("bookworm", "libsfml"): ["2.5.1+dfsg-2"],
        ("forky", "freetype"): ["2.13.3+dfsg-1+deb13u1", "2.14.3+dfsg-3", "2.14.3+dfsg-1"],
        ("trixie", "freetype"): ["2.13.3+dfsg-1+deb13u2"],
        ("trixie-security", "freetype"): ["2.13.3+dfsg-1+deb13u1"],
        ("trixie", "sqlite3"): ["3.46.1-7+deb13u2"],
        ("trixie-security", "sqlite3"): ["3.46.1-7+deb13u3"],
        ("trixie", "libcsv"): ["3.0.3+dfsg-6"],
        ("bookworm", "libcsv"): ["3.0.3+dfsg-6"],
    }
    LISTS = "37e414613d322922"

    def test_the_suites_in_the_order_they_are_tried(self):
        LISTS = self.LISTS
        # package, suites as named, the cache's stamp, failure marks; what is tried, in order
        cases = [
            ("the newest suite first, whatever the order named", "libsfml",
             ["bookworm", "trixie", "forky"], None, {},
             [("forky", "3.1.0+dfsg-4", "build"), ("trixie", "2.6.2+dfsg-2", "build"),
              ("bookworm", "2.5.1+dfsg-2", "build")]),
            ("a security suite newer than its release goes first", "sqlite3",
             ["trixie", "trixie-security"], None, {},
             [("trixie-security", "3.46.1-7+deb13u3", "build"), ("trixie", "3.46.1-7+deb13u2", "build")]),
            ("a release newer than its security suite goes first", "freetype",
             ["trixie-security", "trixie"], None, {},
             [("trixie", "2.13.3+dfsg-1+deb13u2", "build"),
              ("trixie-security", "2.13.3+dfsg-1+deb13u1", "build")]),
            ("a suite's newest version counts", "freetype", ["trixie", "forky"], None, {},
             [("forky", "2.14.3+dfsg-3", "build"), ("trixie", "2.13.3+dfsg-1+deb13u2", "build")]),
            ("between equal versions, the first named", "libcsv", ["bookworm", "trixie"], None, {},
             [("bookworm", "3.0.3+dfsg-6", "build"), ("trixie", "3.0.3+dfsg-6", "build")]),
            ("a suite whose list names no such package is left out", "libcsv",
             ["trixie-security", "trixie"], None, {}, [("trixie", "3.0.3+dfsg-6", "build")]),
            ("no suite names it", "benchmark", ["trixie"], None, {}, []),
            ("a suite that served no .dsc on these lists is not tried again", "freetype",
             ["trixie-security", "trixie"], "freetype 2.13.3+dfsg-1+deb13u1 trixie-security recipe r1",
             {"trixie": "freetype 2.13.3+dfsg-1+deb13u2 trixie recipe r1 " + LISTS},
             [("trixie", "2.13.3+dfsg-1+deb13u2", "failed"),
              ("trixie-security", "2.13.3+dfsg-1+deb13u1", "built")]),
            ("a failure on other lists is tried again", "libsfml", ["forky", "bookworm"], None,
             {"forky": "libsfml 3.1.0+dfsg-4 forky recipe r1 0123456789abcdef"},
             [("forky", "3.1.0+dfsg-4", "build"), ("bookworm", "2.5.1+dfsg-2", "build")]),
            ("a failure with another recipe is tried again", "libsfml", ["forky"], None,
             {"forky": "libsfml 3.1.0+dfsg-4 forky recipe r0 " + LISTS},
             [("forky", "3.1.0+dfsg-4", "build")]),
            ("built from the newest: nothing to do", "libsfml", ["forky", "trixie"],
             "libsfml 3.1.0+dfsg-4 forky recipe r1", {},
             [("forky", "3.1.0+dfsg-4", "built"), ("trixie", "2.6.2+dfsg-2", "build")]),
            ("built with another recipe: built again", "libsfml", ["forky"],
             "libsfml 3.1.0+dfsg-4 forky recipe r0", {}, [("forky", "3.1.0+dfsg-4", "build")]),
            ("built from an older version: the newer first", "libsfml", ["forky", "bookworm"],
             "libsfml 2.5.1+dfsg-2 bookworm recipe r1", {},
             [("forky", "3.1.0+dfsg-4", "build"), ("bookworm", "2.5.1+dfsg-2", "built")]),
        ]
        for label, package, suites, stamp, failed, tried in cases:
            with self.subTest(label):
                found = windows_deps.plan(package, suites, self.VERSIONS, "r1", LISTS, stamp, failed)
                self.assertEqual([(c.suite, c.version, c.state) for c in found], tried)
                for c in found:
                    self.assertEqual(c.stamp, f"{package} {c.version} {c.suite} recipe r1")
                    self.assertEqual(c.failed_mark, f"{c.stamp} {LISTS}")


class RecipeHash(unittest.TestCase):
    BASE = dict(recipe=b"build_libcsv () \n{ \n    cc libcsv.c\n}\n", toolchain=b"set(CMAKE_SYSTEM_NAME Windows)\n",
                compiler=b"x86_64-w64-mingw32-gcc-posix (GCC) 12-posix", dependencies=())

    def test_what_changes_the_stamp_and_what_keeps_it(self):
        base = windows_deps.recipe_hash(**self.BASE)
        cases = [
            ("the same recipe", {}, True),
            ("a changed recipe", {"recipe": self.BASE["recipe"].replace(b"cc", b"cc -O2")}, False),
            ("a changed toolchain file", {"toolchain": self.BASE["toolchain"] + b"set(X 1)\n"}, False),
            ("another cross compiler", {"compiler": b"x86_64-w64-mingw32-gcc-posix (GCC) 13-posix"}, False),
            ("a library it links built again",
             {"dependencies": (b"freetype 2.13.3+dfsg-1+deb13u1 trixie-security recipe 653a1c843a3e2041\n",)},
             False),
        ]
        for label, change, same in cases:
            with self.subTest(label):
                self.assertEqual(windows_deps.recipe_hash(**{**self.BASE, **change}) == base, same)

    def test_the_hash_is_the_one_the_shell_made(self):
        # The stamps of a cache built before the decisions moved here still hold: the hash is
        # that of `{ recipe; cat toolchain; compiler --version | sed -n 1p; cat stamps...; } |
        # sha256sum | cut -c1-16`.
        dependency = b"freetype 2.13.3+dfsg-1+deb13u1 trixie-security recipe 653a1c843a3e2041\n"
        with tempfile.TemporaryDirectory() as folder:
            paths = {}
            for name, data in (("recipe", self.BASE["recipe"]), ("toolchain", self.BASE["toolchain"]),
                               ("dependency", dependency)):
                paths[name] = os.path.join(folder, name)
                with open(paths[name], "wb") as f:
                    f.write(data)
            shell = subprocess.run(
                ["bash", "-c", 'set -o pipefail; { cat "$1"; cat "$2"; echo "$3"; cat "$4"; } | sha256sum | cut -c1-16',
                 "bash", paths["recipe"], paths["toolchain"], self.BASE["compiler"].decode(), paths["dependency"]],
                check=True, capture_output=True, text=True).stdout.strip()
        self.assertEqual(windows_deps.recipe_hash(**{**self.BASE, "dependencies": (dependency,)}), shell)


class VersionsOfTheLists(unittest.TestCase):
    def test_the_suite_of_each_list_by_its_name(self):
        cases = [
            ("deb.debian.org_debian_dists_forky_main_source_Sources.lz4", "forky"),
            ("deb.debian.org_debian-security_dists_trixie-security_main_source_Sources.lz4", "trixie-security"),
            ("mirror.example_dists_x_debian_dists_bookworm_main_source_Sources", "bookworm"),
        ]
        for name, suite in cases:
            with self.subTest(name):
                self.assertEqual(windows_deps.suite_of_list("/var/lists/" + name), suite)

    def test_only_the_packages_asked_for(self):
        text = ("Package: freetype\nBinary: libfreetype6\nVersion: 2.13.3+dfsg-1\nFiles:\n a.dsc\n\n"
                "Package: freetype2-demos\nVersion: 9\n\nPackage: libsfml\nVersion: 2.5.1+dfsg-2\n")
        found = windows_deps.versions_in(debian_archive.read_deb822(text.splitlines()), {"freetype", "libsfml"})
        self.assertEqual(list(found), [("freetype", "2.13.3+dfsg-1"), ("libsfml", "2.5.1+dfsg-2")])


if __name__ == "__main__":
    unittest.main()
