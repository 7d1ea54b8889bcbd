"""The Windows release as a player gets it, under Wine: the installer, run silently, its Start menu's
entries, an upgrade over it and its uninstaller; and the zip, unpacked and played where it lies.

The environment is windows.py's.
"""

import filecmp
import os
import shutil
import subprocess
import unittest

import windows
from harness import LIMIT, deck_menu_entries, score_rows, wait_for
from screens import ONE_QUESTION, answer, choose_mode, enter_name, miss_until_game_over
from windows import WindowsGameTest, shortcut

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Starquill"


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def release_files(folder):
    """The files below `folder`, by their paths relative to it."""
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


class InstallerTest(WindowsGameTest):
    def setUp(self):
        if not windows.INSTALLER:
            self.skipTest("STARQUILL_WINDOWS_INSTALLER names no installer")
        super().setUp()

    def install(self):
        """A silent install, as "setup.exe /S" from a command prompt; the installed folder."""
        self.run_windows(windows.INSTALLER, "/S", check=True)
        entry = self.registry_values(UNINSTALL_KEY)
        self.assertIsNotNone(entry, f"no {UNINSTALL_KEY} after the install")
        self.assertEqual(entry.get("DisplayName"), "Starquill")
        return self.unix_path(entry["InstallLocation"]), entry

    def start_menu(self, *parts):
        return self.app_data("Microsoft", "Windows", "Start Menu", "Programs", "Starquill", *parts)

    def start_entry(self, name):
        """Starts what the Start menu's entry `name` starts, as the shell does: its target with its
        arguments, in its working folder."""
        target, arguments, folder = shortcut(self.start_menu(name + ".lnk"))
        self.assertIsNotNone(target, name)
        self.assertEqual(os.path.basename(self.unix_path(target)), "starquill-launcher.exe")
        self.launcher = self.unix_path(target)
        return self.start_launcher(arguments=arguments.split() if arguments else (),
                                   cwd=self.unix_path(folder) if folder else None)

    def test_install_play_a_deck_upgrade_and_uninstall_keep_the_players_files(self):
        installed, entry = self.install()
        # Per player, in the player's own programs folder, with every file of the release.
        self.assertEqual(installed, self.drive_c("users", self.windows_user(), "AppData", "Local",
                                                 "Programs", "Starquill"))
        self.assertEqual(release_files(installed), sorted(release_files(self.program_folder) + ["uninstall.exe"]))
        for name in ("starquill.exe", "starquill-list.exe", "starquill-launcher.exe"):
            self.assertTrue(filecmp.cmp(os.path.join(installed, name), os.path.join(self.program_folder, name),
                                        shallow=False), name)
        self.assertTrue(entry["UninstallString"].strip('"').endswith("\\uninstall.exe"), entry)
        decks = sorted(name[:-4] for name in os.listdir(os.path.join(installed, "decks")) if name.endswith(".txt"))
        self.assertIn("countries", decks)
        # One entry a deck, named as the desktop entry's actions are, after the decks' SOURCES.
        menu_entries = deck_menu_entries(os.path.join(installed, "decks"))
        self.assertEqual(sorted(menu_entries), decks)
        self.assertEqual(sorted(os.listdir(self.start_menu())),
                         sorted(["Starquill.lnk"] + [f"{menu_entries[deck]}.lnk" for deck in decks]))
        self.assertIn("Play with three-letter country codes.lnk", os.listdir(self.start_menu()))
        for deck in decks:
            target, arguments, _ = shortcut(self.start_menu(f"{menu_entries[deck]}.lnk"))
            self.assertEqual((target.rpartition("\\")[2], arguments), ("starquill-launcher.exe", f"--deck {deck}"))

        # The first start lays out the player's folder with the game's own list; Q leaves.
        player = self.player_folder()
        game = self.start_entry("Starquill")
        game.type("Q")
        self.assertEnds(game, 0)
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt")),
                         file_bytes(os.path.join(installed, "acronyms.txt")))
        self.assertEqual(os.listdir(self.elsewhere), [])

        # The player's own list, then a game of it: one hit and twelve misses, 100 - 1200.
        with open(os.path.join(player, "acronyms.txt"), "w") as f:
            f.write(ONE_QUESTION)
        game = self.start_entry("Starquill")
        choose_mode(game, 2)
        answer(game, "Central Processing Unit")
        miss_until_game_over(game)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(player), [("Ada", -1100)])

        # A deck's entry makes the deck the player's list, then plays.
        game = self.start_entry("Play with countries")
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt")),
                         file_bytes(os.path.join(installed, "decks", "countries.txt")))
        game.request_close()
        self.assertEnds(game, 0)

        # An upgrade over it (the same installer again) keeps the scores and the player's own list.
        own_list = "NTP,Network Time Protocol\n"
        with open(os.path.join(player, "acronyms.txt"), "w") as f:
            f.write(own_list)
        scores = file_bytes(os.path.join(player, "highscores.db"))
        upgraded, _ = self.install()
        self.assertEqual(upgraded, installed)
        self.assertEqual(file_bytes(os.path.join(player, "highscores.db")), scores)
        with open(os.path.join(player, "acronyms.txt")) as f:
            self.assertEqual(f.read(), own_list)
        game = self.start_entry("Starquill")
        game.type("Q")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(player), [("Ada", -1100)])

        # The uninstaller that the list of installed apps runs, silently: the program's files and
        # its entries go, the player's stay.
        uninstall = self.registry_values(UNINSTALL_KEY)["UninstallString"].strip('"')
        # It runs on from a copy of itself, after the one started has ended, and removes its entry
        # after the files.
        self.run_windows(uninstall, "/S", check=True)
        wait_for(lambda: not os.path.exists(installed) and self.registry_values(UNINSTALL_KEY) is None,
                 what=f"the uninstaller to remove {installed} and its entry {UNINSTALL_KEY}", interval=0.5)
        self.assertFalse(os.path.exists(self.start_menu()))
        self.assertEqual(score_rows(player), [("Ada", -1100)])
        with open(os.path.join(player, "acronyms.txt")) as f:
            self.assertEqual(f.read(), own_list)


class ZipTest(WindowsGameTest):
    def setUp(self):
        if not windows.ZIP:
            self.skipTest("STARQUILL_WINDOWS_ZIP names no zip")
        if not shutil.which("unzip"):
            self.skipTest("unzip is not installed")
        super().setUp()

    def test_the_zip_plays_where_it_is_unpacked_in_a_folder_of_any_name(self):
        # Unpacked in the player's own folder of games, whose name is not ASCII.
        games = self.drive_c("users", self.windows_user(), "Spiele Zoë")
        os.makedirs(games)
        subprocess.run(["unzip", "-q", windows.ZIP, "-d", games], check=True, timeout=LIMIT)
        folder = os.path.join(games, "Starquill")
        # The release's files, and the mark of a portable copy.
        self.assertEqual(release_files(folder), sorted(release_files(self.program_folder) + ["portable.txt"]))

        # Started from its folder, as a double click starts it: a game of twelve misses.
        game = self.start_game(folder, command=[os.path.join(folder, "starquill.exe")])
        choose_mode(game, 2)
        miss_until_game_over(game)
        enter_name(game, "Portable")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(folder), [("Portable", -1200)])
        self.assertFalse(os.path.exists(self.player_folder()))

        # Its list tool checks a list of a name in any language, named as Windows names it.
        words = os.path.join(games, "Wörter.txt")
        with open(words, "w", encoding="utf-8") as f:
            f.write("Kfz,Kraftfahrzeug\nGmbH,Gesellschaft mit beschraenkter Haftung\n")
        checked = self.run_windows(os.path.join(folder, "starquill-list.exe"), "check", self.windows_path(words))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.splitlines()[-1],
                         "2 questions, 0 lines passed over, 0 entries that cannot be answered")

        # and makes a deck that copy's list, where its game reads it, keeping the list the player
        # made of the copy's own beside it.
        own_list = file_bytes(os.path.join(folder, "acronyms.txt")) + b"KFZ,Kraftfahrzeug\r\n"
        with open(os.path.join(folder, "acronyms.txt"), "wb") as f:
            f.write(own_list)
        used = self.run_windows(os.path.join(folder, "starquill-list.exe"), "use", "--deck", "us-states")
        self.assertEqual(used.returncode, 0, used.stdout + used.stderr)
        self.assertEqual(file_bytes(os.path.join(folder, "acronyms.txt")),
                         file_bytes(os.path.join(folder, "decks", "us-states.txt")))
        self.assertEqual(file_bytes(os.path.join(folder, "acronyms.txt.bak")), own_list)
        self.assertFalse(os.path.exists(self.player_folder()))


if __name__ == "__main__":
    unittest.main()
