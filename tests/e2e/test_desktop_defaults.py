"""Installing the Debian package for real leaves every type's default program as it was: a program
installed before, which opens plain text, CSV and tab-separated files, is still the one that
`xdg-mime query default` names and that Debian's mailcap (`see FILE`) runs, while Starquill is
listed for those types, for a desktop's "Open With".

It installs into the system it runs in, so it runs only where STARQUILL_INSTALL_FOR_REAL=1 says
that may be done (make test-desktop-defaults, in test-distros' clean systems), as root, with
mailcap, xdg-utils and desktop-file-utils installed. STARQUILL_DEB names the package (default:
build/release/starquill_*.deb).
"""

import glob
import os
import subprocess
import tempfile
import unittest

TYPES = {"text/plain": "unit3.txt", "text/csv": "Netzwerk.csv", "text/tab-separated-values": "Netzwerk.tsv"}
APPLICATIONS = "/usr/share/applications"
# The program that had the types before: an id that sorts after Starquill's.
STAND_IN = "org.example.StandInEditor"
STAND_IN_ENTRY = f"""[Desktop Entry]
Type=Application
Name=Stand-in editor
Exec=stand-in-editor %f
Terminal=false
MimeType={";".join(TYPES)};
"""
# What a desktop's defaults list (or a player's choice) says, in the system's configuration.
MIMEAPPS = "/etc/xdg/mimeapps.list"
# The stand-in's own mailcap lines, as a package that opens these types ships them. update-mime
# ranks lines of one priority in no fixed order from one run to the next (the stand-in's desktop
# entry and util-linux's `more` share the default priority for plain text), so the stand-in's are
# above the default: what `see` runs before the install is then one program, not a draw.
STAND_IN_MAILCAP = "/usr/lib/mime/packages/" + STAND_IN


def run(*command, env=None):
    return subprocess.run(command, check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, env={**os.environ, **(env or {})}).stdout.strip()


def listed_for(mime_type):
    """The desktop ids that the data dir's mimeinfo.cache lists for `mime_type`, in its order."""
    with open(os.path.join(APPLICATIONS, "mimeinfo.cache"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(mime_type + "="):
                return line.strip().split("=", 1)[1].rstrip(";").split(";")
    return []


@unittest.skipUnless(os.environ.get("STARQUILL_INSTALL_FOR_REAL") == "1",
                     "installs the package into this system: only with STARQUILL_INSTALL_FOR_REAL=1, "
                     "in a system made for it (make test-distros)")
class InstallKeepsDefaultsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="defaults-")
        self.files = {}
        for mime_type, name in TYPES.items():
            self.files[mime_type] = os.path.join(self.tmp, name)
            with open(self.files[mime_type], "w", encoding="utf-8") as f:
                f.write("NTP\tNetwork Time Protocol\n" if name.endswith(".tsv") else "NTP,Network Time Protocol\n")

    def defaults(self):
        """Per type: what xdg-mime names (generic mode: no desktop is running here) and what
        `see` would run (mailcap's lines test for a display)."""
        plain = {"XDG_CURRENT_DESKTOP": "", "DESKTOP_SESSION": "", "DISPLAY": ":0"}
        found = {}
        for mime_type, path in self.files.items():
            found[mime_type] = (
                run("xdg-mime", "query", "default", mime_type, env=plain),
                run("run-mailcap", "--action=view", "--norun", f"{mime_type}:{path}", env=plain))
        return found

    def test_the_program_that_opened_the_types_before_still_does_and_starquill_is_offered(self):
        script = "/usr/local/bin/stand-in-editor"
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexit 0\n")
        os.chmod(script, 0o755)
        with open(os.path.join(APPLICATIONS, STAND_IN + ".desktop"), "w") as f:
            f.write(STAND_IN_ENTRY)
        with open(STAND_IN_MAILCAP, "w") as f:
            f.write("".join(f'{t}; stand-in-editor %s; test=test -n "$DISPLAY"; priority=6\n' for t in TYPES))
        # Its package's triggers would run these.
        run("update-desktop-database", APPLICATIONS)
        run("update-mime")
        # Listed only, with no defaults list, the stand-in is the default as the first listed.
        unlisted = self.defaults()
        os.makedirs(os.path.dirname(MIMEAPPS), exist_ok=True)
        with open(MIMEAPPS, "w") as f:
            f.write("[Default Applications]\n" + "".join(f"{t}={STAND_IN}.desktop\n" for t in TYPES))
        # Newer mailcaps read the defaults lists too: made again, as the next package's trigger
        # would, so that the install below changes nothing but Starquill's own lines.
        run("update-mime")
        before = self.defaults()
        for mime_type, (xdg, see) in before.items():
            self.assertTrue(see.startswith("stand-in-editor "), (mime_type, see))
        for mime_type, (xdg, see) in before.items():
            self.assertEqual(xdg, STAND_IN + ".desktop", mime_type)

        deb = os.environ.get("STARQUILL_DEB") or sorted(glob.glob("build/release/starquill_*.deb"))[-1]
        run("apt-get", "install", "-y", "-qq", "--no-install-recommends", os.path.abspath(deb),
            env={"DEBIAN_FRONTEND": "noninteractive"})

        after = self.defaults()
        self.assertEqual(after, before)
        for mime_type, (xdg, see) in after.items():
            self.assertNotIn("starquill", see, mime_type)
            print(f"\n{mime_type}: xdg-mime {xdg}; see: {see}")
        entry = glob.glob(os.path.join(APPLICATIONS, "*.starquill.desktop"))
        self.assertEqual(len(entry), 1, entry)
        for mime_type in TYPES:
            self.assertIn(os.path.basename(entry[0]), listed_for(mime_type), mime_type)

        # Where no defaults list names a program, the first that mimeinfo.cache lists is the
        # default: said here, for the lead's record, not held as a rule.
        os.remove(MIMEAPPS)
        for mime_type, (xdg, see) in self.defaults().items():
            print(f"\nwith no mimeapps.list, {mime_type}: xdg-mime {xdg} (before the install "
                  f"{unlisted[mime_type][0]}); see: {see}")


if __name__ == "__main__":
    unittest.main(verbosity=2)
