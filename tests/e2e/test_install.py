"""The installed game as a player meets it: the files where a desktop looks for them, and the
launcher started from anywhere with the player's own home, keeping the scores between runs.

The CTest registration passes one of:
  STARQUILL_INSTALL_PREFIX  a prefix that `cmake --install` has filled
  STARQUILL_DEB             a folder holding the Debian package (or the .deb itself); it is
                            unpacked into a temporary root, away from its /usr, so the launcher
                            has to find its files from its own place
"""

import configparser
import glob
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import harness
from harness import GameTestCase, score_rows
from screens import menu_shown, play_term_game_to_board

PREFIX = os.environ.get("STARQUILL_INSTALL_PREFIX", "")
DEB = os.environ.get("STARQUILL_DEB", "")

DEBIAN_RUNTIME = ("libsfml-graphics2.5", "libsfml-window2.5", "libsfml-system2.5", "libsqlite3-0")


def find_deb(path):
    if os.path.isdir(path):
        found = sorted(glob.glob(os.path.join(path, "starquill_*.deb")))
        if len(found) != 1:
            raise AssertionError(f"expected one starquill .deb in {path}, found {found}")
        return found[0]
    return path


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is no PNG picture")
    return struct.unpack(">II", head[16:24])


class InstalledGameTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        cls.unpacked = None
        cls.deb = None
        if DEB:
            cls.deb = find_deb(DEB)
            cls.unpacked = tempfile.mkdtemp(prefix="starquill-deb-")
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.unpacked], check=True)
            cls.prefix = os.path.join(cls.unpacked, "usr")
            cls.launcher = os.path.join(cls.prefix, "games", "starquill")
        elif PREFIX:
            cls.prefix = PREFIX
            cls.launcher = os.path.join(cls.prefix, "bin", "starquill")
        else:
            raise unittest.SkipTest("neither STARQUILL_INSTALL_PREFIX nor STARQUILL_DEB is set")
        cls.data = os.path.join(cls.prefix, "share", "starquill")

    @classmethod
    def tearDownClass(cls):
        if cls.unpacked:
            shutil.rmtree(cls.unpacked, ignore_errors=True)

    def setUp(self):
        super().setUp()
        # The player of these tests has a home and nothing else: no XDG_DATA_HOME.
        self.saved_data_home = os.environ.pop("XDG_DATA_HOME", None)
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        # Where the desktop happens to start the launcher; the game must leave it alone.
        self.elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(self.elsewhere)

    def tearDown(self):
        if self.saved_data_home is not None:
            os.environ["XDG_DATA_HOME"] = self.saved_data_home
        super().tearDown()

    def start_launcher(self, env=None, wait_window=True):
        return self.start_game(self.elsewhere, wait_window=wait_window, command=[self.launcher],
                               env={"HOME": self.home, **(env or {})})

    def player_folder(self):
        return os.path.join(self.home, ".local", "share", "starquill")

    # --- the installed files ----------------------------------------------------------------
    def test_the_files_are_where_a_desktop_and_the_launcher_look_for_them(self):
        self.assertTrue(os.access(self.launcher, os.X_OK), self.launcher)
        with open(self.launcher, "rb") as f:
            self.assertEqual(f.readline(), b"#!/bin/sh\n")
        program = os.path.join(self.prefix, "libexec", "starquill", "starquill")
        self.assertTrue(os.access(program, os.X_OK), program)
        for name in harness.RUN_TIME_FILES:
            self.assertTrue(os.path.isfile(os.path.join(self.data, name)), name)

        share = os.path.join(self.prefix, "share")
        entry_path = os.path.join(share, "applications", "starquill.desktop")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Type"], "Application")
        self.assertEqual(desktop["Name"], "Starquill")
        self.assertEqual(desktop["Terminal"], "false")
        self.assertIn("Game", desktop["Categories"].split(";"))
        # The entry's command is the launcher, by the name it is installed under.
        self.assertEqual(desktop["Exec"], os.path.basename(self.launcher))
        icon = os.path.join(share, "icons", "hicolor", "256x256", "apps", desktop["Icon"] + ".png")
        self.assertEqual(png_size(icon), (256, 256))
        if shutil.which("desktop-file-validate"):
            checked = subprocess.run(["desktop-file-validate", entry_path],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout)

        docs = os.path.join(share, "doc", "starquill")
        for name in ("copyright", "arial.LICENSE.txt", "gyparody hv.LICENSE.txt"):
            self.assertTrue(os.path.isfile(os.path.join(docs, name)), name)
        self.assertTrue(os.path.isfile(os.path.join(share, "man", "man6", "starquill.6.gz")))

    def test_the_package_names_debians_runtime_libraries_and_passes_lintian(self):
        if not self.deb:
            self.skipTest("checks the Debian package")
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Section", "Depends"],
                                check=True, stdout=subprocess.PIPE, text=True).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(control["Package"], "starquill")
        self.assertEqual(control["Section"], "games")
        depends = [alternative.split()[0] for alternative in control["Depends"].split(", ")]
        for package in DEBIAN_RUNTIME:
            self.assertIn(package, depends)
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        checked = subprocess.run(["lintian", "--fail-on", "error", self.deb],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    # --- a player's runs --------------------------------------------------------------------
    def test_a_game_played_from_the_menu_keeps_its_score_for_the_next_start(self):
        game = self.start_launcher()
        play_term_game_to_board(game, "Iris")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

        player = self.player_folder()
        self.assertEqual(score_rows(player), [("Iris", -1200)])
        # The player's folder: their own question list, and the installed pictures and fonts.
        with open(os.path.join(player, "acronyms.txt"), "rb") as mine, \
                open(os.path.join(self.data, "acronyms.txt"), "rb") as installed:
            self.assertEqual(mine.read(), installed.read())
        for name in ("Textures", "Fonts"):
            self.assertTrue(os.path.samefile(os.path.join(player, name), os.path.join(self.data, name)), name)
        self.assertEqual(os.listdir(self.elsewhere), [])

        again = self.start_launcher()
        again.wait_picture("installed-menu-again", menu_shown)
        again.type("q")
        self.assertEnds(again, 0)
        self.assertEqual(score_rows(player), [("Iris", -1200)])

    def test_the_players_own_files_are_kept_and_stale_links_renewed(self):
        data_home = os.path.join(self.tmp, "data-home")
        player = os.path.join(data_home, "starquill")
        os.makedirs(player)
        edited = b"CPU,Central Processing Unit\n"
        with open(os.path.join(player, "acronyms.txt"), "wb") as f:
            f.write(edited)
        # Left by an install at a prefix that has gone since.
        os.symlink(os.path.join(self.tmp, "gone", "Textures"), os.path.join(player, "Textures"))

        game = self.start_launcher(env={"XDG_DATA_HOME": data_home})
        game.type("q")
        self.assertEnds(game, 0)
        with open(os.path.join(player, "acronyms.txt"), "rb") as f:
            self.assertEqual(f.read(), edited)
        self.assertTrue(os.path.samefile(os.path.join(player, "Textures"), os.path.join(self.data, "Textures")))
        self.assertTrue(os.path.isfile(os.path.join(player, "highscores.db")))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))

    def test_the_programs_exit_status_is_the_launchers(self):
        # A folder of fonts that the player put in place of the link is theirs and stays, even
        # empty: the menu then cannot load its font and the program ends with status 255.
        fonts = os.path.join(self.player_folder(), "Fonts")
        os.makedirs(fonts)
        # Started through a link elsewhere, as from a folder on PATH: the launcher still finds
        # the installed files beside its real self.
        linked = os.path.join(self.tmp, "bin", "starquill")
        os.makedirs(os.path.dirname(linked))
        os.symlink(self.launcher, linked)
        game = self.start_game(self.elsewhere, wait_window=False, command=[linked], env={"HOME": self.home})
        self.assertEnds(game, 255)
        self.assertEqual(game.program_errors(), ["Error loading font"])
        self.assertTrue(os.path.isdir(fonts) and not os.path.islink(fonts))


if __name__ == "__main__":
    unittest.main()
