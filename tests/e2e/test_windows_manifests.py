"""The release's manifests for winget and Scoop, as `make windows` writes them: each against its
schema (tests/schemas), and everything they say against the files that were built, under Wine: the
installer run with the switches winget passes, where its uninstall entry lands, and the zip laid out
as Scoop lays it out and played there through Scoop's shortcuts and its bin.

Besides windows.py's environment, STARQUILL_WINDOWS_MANIFESTS names the manifests' folder
(build/windows/manifests).
"""

import glob
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

import windows
from harness import LIMIT, score_rows, wait_for
from screens import choose_mode, enter_name, miss_until_game_over
from windows import WindowsGameTest, shortcut

try:
    import jsonschema
    import yaml
except ImportError:  # make test-windows installs both
    jsonschema = yaml = None

MANIFESTS = os.environ.get("STARQUILL_WINDOWS_MANIFESTS", "")
SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCHEMAS = os.path.join(SOURCE_DIR, "tests", "schemas")
UNINSTALL = r"Software\Microsoft\Windows\CurrentVersion\Uninstall"


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def load_yaml(path):
    with open(path, encoding="utf-8") as f:
        return yaml.safe_load(f)


class Manifests:
    """The manifests in MANIFESTS, read once: winget's three files by their kind, and Scoop's."""

    def __init__(self):
        folders = glob.glob(os.path.join(MANIFESTS, "winget", "manifests", "*", "*", "*", "*"))
        if len(folders) != 1:
            raise AssertionError(f"not one folder of winget's manifests in {MANIFESTS}: {folders}")
        self.winget_folder = folders[0]
        self.winget = {}
        for path in glob.glob(os.path.join(self.winget_folder, "*.yaml")):
            manifest = load_yaml(path)
            self.winget[manifest["ManifestType"]] = (os.path.basename(path), manifest)
        scoops = glob.glob(os.path.join(MANIFESTS, "scoop", "*.json"))
        if len(scoops) != 1:
            raise AssertionError(f"not one Scoop manifest in {MANIFESTS}: {scoops}")
        with open(scoops[0], encoding="utf-8") as f:
            self.scoop = json.load(f)
        self.scoop_name = os.path.basename(scoops[0])

    def installer(self):
        return self.winget["installer"][1]

    def locale(self):
        return self.winget["defaultLocale"][1]


def needs_manifests(test):
    if not MANIFESTS:
        raise unittest.SkipTest("STARQUILL_WINDOWS_MANIFESTS names no manifests")
    if not windows.INSTALLER or not windows.ZIP:
        raise unittest.SkipTest("STARQUILL_WINDOWS_INSTALLER and STARQUILL_WINDOWS_ZIP name the built files")
    if jsonschema is None:
        raise unittest.SkipTest("python3-jsonschema and python3-yaml are not installed")
    test.manifests = Manifests()


class ManifestFilesTest(unittest.TestCase):
    """The manifests as files: their schemas, and the built files and sources they name."""

    @classmethod
    def setUpClass(cls):
        needs_manifests(cls)

    def test_each_manifest_passes_its_schema(self):
        kinds = {"version": "manifest.version.1.10.0.json", "installer": "manifest.installer.1.10.0.json",
                 "defaultLocale": "manifest.defaultLocale.1.10.0.json"}
        self.assertEqual(sorted(self.manifests.winget), sorted(kinds))
        checked = [(kinds[kind], name, manifest) for kind, (name, manifest) in self.manifests.winget.items()]
        checked.append(("scoop-schema.json", self.manifests.scoop_name, self.manifests.scoop))
        for schema_name, name, manifest in checked:
            with self.subTest(manifest=name):
                with open(os.path.join(SCHEMAS, schema_name), encoding="utf-8") as f:
                    schema = json.load(f)
                validator = jsonschema.validators.validator_for(schema)
                validator.check_schema(schema)
                errors = [f"{'/'.join(map(str, error.absolute_path))}: {error.message}"
                          for error in validator(schema, format_checker=validator.FORMAT_CHECKER)
                          .iter_errors(manifest)]
                self.assertEqual(errors, [])

    def test_winget_names_the_built_installer_in_its_folder_and_the_games_own_words(self):
        version, installer, locale = (self.manifests.winget[kind][1]
                                      for kind in ("version", "installer", "defaultLocale"))
        identifier, package_version = version["PackageIdentifier"], version["PackageVersion"]
        for manifest in (installer, locale):
            self.assertEqual((manifest["PackageIdentifier"], manifest["PackageVersion"]),
                             (identifier, package_version))
        self.assertEqual(locale["PackageLocale"], version["DefaultLocale"])
        # The folders and file names of winget's community repository.
        publisher, name = identifier.split(".")
        self.assertEqual(self.manifests.winget_folder.split(os.sep)[-5:],
                         ["manifests", publisher[0].lower(), publisher, name, package_version])
        self.assertEqual(sorted(name for name, _ in self.manifests.winget.values()),
                         sorted([f"{identifier}.yaml", f"{identifier}.installer.yaml",
                                 f"{identifier}.locale.{version['DefaultLocale']}.yaml"]))

        # The setup that was built, by its name, version and hash.
        (entry,) = installer["Installers"]
        self.assertEqual(entry["InstallerUrl"].rsplit("/", 2)[1:],
                         [package_version, os.path.basename(windows.INSTALLER)])
        self.assertIn(f"-{package_version}-", os.path.basename(windows.INSTALLER))
        self.assertEqual(entry["InstallerSha256"], sha256(windows.INSTALLER).upper())
        self.assertEqual((installer["InstallerType"], installer["Scope"]), ("nullsoft", "user"))

        # The game's own words, from its metainfo; the licence and copyright from its sources.
        metainfo = ElementTree.parse(os.path.join(SOURCE_DIR, "packaging", "starquill.metainfo.xml")).getroot()
        self.assertEqual(locale["ShortDescription"], metainfo.findtext("summary"))
        self.assertEqual(locale["PackageName"], metainfo.findtext("name"))
        self.assertEqual(locale["License"], metainfo.findtext("project_license"))
        self.assertEqual(locale["Tags"], [keyword.text for keyword in metainfo.findall("keywords/keyword")])
        description = " ".join(locale["Description"].split())
        for paragraph in metainfo.find("description").iter():
            if paragraph.tag in ("p", "li"):
                self.assertIn(" ".join("".join(paragraph.itertext()).split()), description)
        with open(os.path.join(SOURCE_DIR, "packaging", "copyright"), encoding="utf-8") as f:
            self.assertIn(f"Copyright: {locale['Copyright'].removeprefix('Copyright ')}\n", f.read())

    def test_scoop_names_the_built_zip_and_every_path_it_names_is_in_it(self):
        scoop = self.manifests.scoop
        winget_version = self.manifests.installer()["PackageVersion"]
        self.assertEqual(scoop["version"], winget_version)
        download = scoop["architecture"]["64bit"]
        self.assertEqual(download["url"].rsplit("/", 2)[1:], [winget_version, os.path.basename(windows.ZIP)])
        self.assertEqual(download["hash"], sha256(windows.ZIP))
        # Both managers download from the one release address.
        self.assertEqual(download["url"].rsplit("/", 1)[0],
                         self.manifests.installer()["Installers"][0]["InstallerUrl"].rsplit("/", 1)[0])
        self.assertEqual(scoop["description"], self.manifests.locale()["ShortDescription"])
        self.assertEqual(scoop["license"], self.manifests.locale()["License"])

        with zipfile.ZipFile(windows.ZIP) as archive:
            members = set(archive.namelist())
        top = scoop["extract_dir"]
        named = [scoop["bin"]] + [path for entry in scoop["shortcuts"] for path in (entry[0], *entry[3:])]
        self.assertIn("starquill-list.exe", named)
        for path in named:
            with self.subTest(path=path):
                self.assertIn(f"{top}/{path.replace(chr(92), '/')}", members)
        # The files that persist names and the zip lacks are made empty before Scoop links them.
        later = sorted(name for name in scoop["persist"] if f"{top}/{name}" not in members)
        self.assertEqual(later, ["acronyms.txt.bak", "highscores.db"])
        self.assertTrue(all(f"'{name}'" in scoop["pre_install"][0] for name in later), scoop["pre_install"])


    def test_a_release_address_that_is_no_plain_https_one_makes_no_manifest(self):
        built = os.path.dirname(windows.INSTALLER)
        for address in ("http://example.org/releases", "https://example.org/a b", "https://example.org/x\"y",
                        "https://example.org/?q=1", "file:///tmp"):
            with self.subTest(address=address), tempfile.TemporaryDirectory() as out:
                run = subprocess.run(
                    [sys.executable, os.path.join(SOURCE_DIR, "packaging", "windows", "make_manifests.py"),
                     "--nsis", os.path.join(built, "packaging", "windows", "starquill.nsi"),
                     "--installer", windows.INSTALLER, "--zip", windows.ZIP,
                     "--metainfo", os.path.join(SOURCE_DIR, "packaging", "starquill.metainfo.xml"),
                     "--copyright", os.path.join(SOURCE_DIR, "packaging", "copyright"),
                     "--release-url", address, "--bin", "starquill-list.exe", "--persist", "highscores.db",
                     "--out", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=LIMIT)
                self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
                self.assertIn("is no plain https:// address", run.stderr)
                self.assertEqual(os.listdir(out), [])


class WingetInstallTest(WindowsGameTest):
    """The setup as winget runs it: silently, into the folder winget names or its own, with the
    uninstall entry where `Scope: user` and AppsAndFeaturesEntries say."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        needs_manifests(cls)

    def entry_key(self, hive):
        (entry,) = self.manifests.installer()["AppsAndFeaturesEntries"]
        return f"{hive}\\{UNINSTALL}\\{entry['ProductCode']}"

    def start_menu(self, *parts):
        return self.app_data("Microsoft", "Windows", "Start Menu", "Programs", *parts)

    def install(self, switches):
        """Runs the setup as winget does: one command line, `"SETUP" SWITCHES`, as it is written
        (cmd passes it on so; a program's arguments from here would each be quoted, and NSIS reads
        /D= only unquoted, however many spaces its folder has)."""
        setup = self.drive_c(os.path.basename(windows.INSTALLER))
        if not os.path.exists(setup):
            shutil.copyfile(windows.INSTALLER, setup)
        self.run_windows("cmd", "/c", f"{self.windows_path(setup)} {switches}", check=True)
        entry = self.registry_values(self.entry_key("HKCU"))
        self.assertIsNotNone(entry, f"no {self.entry_key('HKCU')} after the install")
        self.assertIsNone(self.registry_values(self.entry_key("HKLM")), "a per-machine entry too")
        return entry

    def uninstall(self, entry):
        installed = self.unix_path(entry["InstallLocation"])
        self.run_windows(entry["UninstallString"].strip('"'), "/S", check=True)
        # It runs on from a copy of itself, and removes its entry after the files.
        wait_for(lambda: not os.path.exists(installed) and self.registry_values(self.entry_key("HKCU")) is None,
                 what=f"the uninstaller to remove {installed} and its entry", interval=0.5)

    def test_the_setup_installs_silently_where_winget_says_with_the_entry_it_names(self):
        (expected,) = self.manifests.installer()["AppsAndFeaturesEntries"]
        local_app_data = self.windows_path(self.drive_c("users", self.windows_user(), "AppData", "Local"))

        # winget's silent install without a folder: the folder the manifest names.
        entry = self.install("/S")
        for name in ("DisplayName", "Publisher", "DisplayVersion"):
            self.assertEqual(entry[name], expected[name], name)
        default = self.manifests.installer()["InstallationMetadata"]["DefaultInstallLocation"]
        self.assertEqual(entry["InstallLocation"].lower(),
                         default.replace("%LocalAppData%", local_app_data).lower())
        installed = self.unix_path(entry["InstallLocation"])
        self.assertTrue(os.path.isfile(os.path.join(installed, "starquill-launcher.exe")))

        # Its Start menu's folder, entry for entry (name, program, arguments), is what Scoop's
        # shortcuts make of the zip.
        scoop = sorted((link, target, arguments) for target, link, arguments, *_
                       in (entry + [""] for entry in self.manifests.scoop["shortcuts"]))
        (folder,) = {link.split("\\")[0] for link, _, _ in scoop}
        made = []
        for name in os.listdir(self.start_menu(folder)):
            target, arguments, _ = shortcut(self.start_menu(folder, name))
            made.append((f"{folder}\\{name.removesuffix('.lnk')}", target.rpartition("\\")[2],
                         arguments or ""))
        self.assertEqual(sorted(made), scoop)
        self.uninstall(entry)

        # winget's /D=, the folder its --location names: last, unquoted, spaces and all.
        folder = self.drive_c("users", self.windows_user(), "My Games", "Star quill")
        entry = self.install(f"/S /D={self.windows_path(folder)}")
        self.assertEqual(self.unix_path(entry["InstallLocation"]), folder)
        self.assertEqual(entry["DisplayVersion"], self.manifests.installer()["PackageVersion"])
        for name in ("starquill.exe", "starquill-list.exe", "starquill-launcher.exe", "uninstall.exe"):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        self.uninstall(entry)


class ScoopPortableTest(WindowsGameTest):
    """The zip as Scoop installs it (extract_dir's folder as the app's own, the files of persist
    that it lacks made empty first), played through Scoop's shortcuts and its bin: every file the
    game and its tools write there is one that persist keeps, and every one persist names is
    written."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        needs_manifests(cls)

    def snapshot(self, folder):
        files = {}
        for top, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder).replace(os.sep, "\\")] = f.read()
        return files

    def test_the_files_the_portable_copy_writes_are_those_persist_keeps(self):
        scoop = self.manifests.scoop
        app = self.drive_c("users", self.windows_user(), "scoop", "apps", "starquill", scoop["version"])
        unpacked = os.path.join(self.tmp, "unpacked")
        subprocess.run(["unzip", "-q", windows.ZIP, "-d", unpacked], check=True, timeout=LIMIT)
        os.makedirs(os.path.dirname(app))
        os.rename(os.path.join(unpacked, scoop["extract_dir"]), app)
        for name in scoop["persist"]:
            if not os.path.exists(os.path.join(app, name)):
                open(os.path.join(app, name), "wb").close()

        # The player's own list, written by the player before the programs run.
        own_list = b"KFZ,Kraftfahrzeug\r\nNTP,Network Time Protocol\r\n"
        with open(os.path.join(app, "acronyms.txt"), "wb") as f:
            f.write(own_list)
        before = self.snapshot(app)
        shortcuts = {entry[1]: entry for entry in scoop["shortcuts"]}

        def start(name):
            entry = shortcuts[name]
            self.launcher = os.path.join(app, entry[0])
            return self.start_launcher(arguments=entry[2].split() if len(entry) > 2 else ())

        # The game's shortcut: a game of twelve misses, its score kept in the app's folder.
        game = start("Starquill\\Starquill")
        choose_mode(game, 2)
        miss_until_game_over(game)
        enter_name(game, "Scoop")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(app), [("Scoop", -1200)])

        # The bin: the list tool makes a deck the list, keeping the player's own as the backup.
        used = self.run_windows(os.path.join(app, scoop["bin"]), "use", "--deck", "us-states", cwd=self.elsewhere)
        self.assertEqual(used.returncode, 0, used.stdout + used.stderr)
        with open(os.path.join(app, "acronyms.txt.bak"), "rb") as f:
            self.assertEqual(f.read(), own_list)

        # A deck's shortcut.
        countries = next(name for name, entry in shortcuts.items() if entry[2:3] == ["--deck countries"])
        game = start(countries)
        game.request_close()
        self.assertEnds(game, 0)
        with open(os.path.join(app, "acronyms.txt"), "rb") as f, \
             open(os.path.join(app, "decks", "countries.txt"), "rb") as deck:
            self.assertEqual(f.read(), deck.read())

        after = self.snapshot(app)
        written = sorted(name for name in set(before) | set(after) if before.get(name) != after.get(name))
        self.assertEqual(written, sorted(scoop["persist"]))
        self.assertFalse(os.path.exists(self.player_folder()))


if __name__ == "__main__":
    unittest.main()
