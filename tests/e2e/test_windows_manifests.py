"""The release's manifests for winget and Scoop, as `make windows` writes them: each against its
schema (tests/schemas), and everything they say against the files that were built, under Wine: the
installer run with the switches winget passes, where its uninstall entry lands, and the zip laid out
as Scoop lays it out, played there through Scoop's shortcuts and its bin, and updated.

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
from harness import LIMIT, file_bytes, score_rows, wait_for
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
        # The release's date, as the software centres show it, from the metainfo's release of this
        # version (which the metainfo must name).
        dates = {release.get("version"): release.get("date") for release in metainfo.findall("releases/release")}
        self.assertIn(package_version, dates, "the metainfo names no release of this version")
        self.assertEqual(str(installer.get("ReleaseDate")), dates[package_version])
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
                     "--release-url", address, "--bin", "starquill-list.exe", "--persist", "Player",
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
    """The zip as Scoop installs and updates it: each version unpacked in a folder of its own (the
    zip's extract_dir), `current` a link to the one in use, and the folder that persist names a link
    into Scoop's persist folder, which Scoop makes when neither has it. (Scoop's links are
    junctions, which Wine 8 cannot make: a link of this machine's inside the prefix's drive is the
    same to a program.) Played through the manifest's shortcuts and its bin, the portable copy
    writes nowhere but in the persisted folder, and an update keeps the player's list and scores."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        needs_manifests(cls)

    def snapshot(self, folder):
        """Every file below `folder`, with its bytes; links to folders are not followed."""
        files = {}
        for top, _, names in os.walk(folder):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, folder)] = f.read()
        return files

    def lay_out(self, version):
        """Unpacks the zip as version `version`, as an install or an update does: the earlier
        version's persisted link goes, `current` names the new one, and its persisted folder is
        linked in. The version's folder."""
        scoop = self.manifests.scoop
        apps = os.path.join(self.scoop, "apps", "starquill")
        app = os.path.join(apps, version)
        unpacked = os.path.join(self.tmp, f"unpacked-{version}")
        subprocess.run(["unzip", "-q", windows.ZIP, "-d", unpacked], check=True, timeout=LIMIT)
        os.makedirs(apps, exist_ok=True)
        os.rename(os.path.join(unpacked, scoop["extract_dir"]), app)
        current = os.path.join(apps, "current")
        if os.path.islink(current):
            for name in scoop["persist"]:
                os.unlink(os.path.join(current, name))
            os.unlink(current)
        os.symlink(app, current)
        for name in scoop["persist"]:
            kept = os.path.join(self.scoop, "persist", "starquill", name)
            os.makedirs(kept, exist_ok=True)
            os.symlink(kept, os.path.join(app, name))
        return app

    def test_an_update_keeps_the_players_list_and_scores(self):
        scoop = self.manifests.scoop
        # One folder, which the zip lacks, and no script: nothing this layout leaves out.
        (persisted,) = scoop["persist"]
        with zipfile.ZipFile(windows.ZIP) as archive:
            self.assertFalse(any(name.startswith(f"{scoop['extract_dir']}/{persisted}/")
                                 for name in archive.namelist()))
        self.assertEqual({"installer", "pre_install", "post_install", "pre_uninstall", "uninstaller",
                          "post_uninstall"} & set(scoop), set())

        self.scoop = self.drive_c("users", self.windows_user(), "scoop")
        kept = os.path.join(self.scoop, "persist", "starquill", persisted)
        app = self.lay_out(scoop["version"])
        current = os.path.join(self.scoop, "apps", "starquill", "current")
        before = self.snapshot(app)
        shortcuts = {entry[1]: entry for entry in scoop["shortcuts"]}

        def start(name):
            entry = shortcuts[name]
            self.launcher = os.path.join(current, entry[0])
            return self.start_launcher(arguments=entry[2].split() if len(entry) > 2 else ())

        def list_tool(*arguments):
            done = self.run_windows(os.path.join(current, scoop["bin"]), *arguments, cwd=self.elsewhere)
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            return done

        # The game's shortcut: a game of twelve misses, its score kept in the persisted folder.
        game = start("Starquill\\Starquill")
        choose_mode(game, 2)
        miss_until_game_over(game)
        enter_name(game, "Scoop")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(kept), [("Scoop", -1200)])

        # The bin makes the player's own file the list (renamed over the one there), then a deck's
        # shortcut makes a deck the list, keeping the player's as the backup.
        own_list = b"KFZ,Kraftfahrzeug\r\nNTP,Network Time Protocol\r\n"
        with open(os.path.join(self.elsewhere, "mine.txt"), "wb") as f:
            f.write(own_list)
        list_tool("use", "mine.txt")
        countries = next(name for name, entry in shortcuts.items() if entry[2:3] == ["--deck countries"])
        game = start(countries)
        game.request_close()
        self.assertEnds(game, 0)
        deck = file_bytes(os.path.join(app, "decks", "countries.txt"))
        self.assertEqual(file_bytes(os.path.join(kept, "acronyms.txt")), deck)
        self.assertEqual(file_bytes(os.path.join(kept, "acronyms.txt.bak")), own_list)
        # Nothing written outside the persisted folder.
        self.assertEqual(self.snapshot(app), before)
        self.assertFalse(os.path.exists(self.player_folder()))

        # An update: the new version's folder, relinked, and the earlier one cleaned up.
        update = self.lay_out(scoop["version"] + ".1")
        shutil.rmtree(app)
        self.assertEqual(file_bytes(os.path.join(update, persisted, "acronyms.txt")), deck)
        self.assertEqual(file_bytes(os.path.join(update, persisted, "acronyms.txt.bak")), own_list)
        self.assertEqual(score_rows(os.path.join(update, persisted)), [("Scoop", -1200)])
        checked = list_tool("check")
        self.assertIn(f"{persisted}\\acronyms.txt, the list the installed game reads", checked.stdout)
        game = start("Starquill\\Starquill")
        game.type("Q")
        self.assertEnds(game, 0)
        self.assertEqual(file_bytes(os.path.join(kept, "acronyms.txt")), deck)
        self.assertEqual(score_rows(kept), [("Scoop", -1200)])


if __name__ == "__main__":
    unittest.main()
