"""The Windows release as a player gets it, under Wine: the installer, run silently, its Start menu's
entries, an upgrade over it and its uninstaller; and the zip, unpacked and played where it lies.

The environment is windows.py's.
"""

import filecmp
import os
import re
import shutil
import subprocess
import unittest

import windows
from harness import LIMIT, count_pixels, deck_menu_entries, file_bytes, is_yellow, score_rows, wait_for
from screens import ONE_QUESTION, answer, choose_mode, enter_name, miss_until_game_over
from windows import WindowsGameTest, shortcut

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Starquill"
# "Open with": Starquill's own kind of file, and the launcher as an application.
PROGID = "Starquill.QuestionList"
PLAYER_CLASSES = r"HKCU\Software\Classes"
APPLICATION_KEY = PLAYER_CLASSES + r"\Applications\starquill-launcher.exe"
OPENED_TYPES = (".txt", ".csv", ".tsv")
LIST_WINDOW_TITLE = "Starquill: your own questions"


def type_default_keys(extension):
    """The keys that make a program the default for files of `extension`: the default values of the
    player's classes, the machine's and the two merged (HKCR), and Explorer's record of the player's
    own choice."""
    return [rf"{PLAYER_CLASSES}\{extension}", rf"HKLM\Software\Classes\{extension}", rf"HKCR\{extension}",
            rf"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\{extension}\UserChoice"]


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

    def default_value(self, key):
        """A registry key's default value; None when there is no such key or it has no default."""
        done = self.run_windows("reg", "query", key, "/ve")
        if done.returncode != 0:
            return None
        for line in done.stdout.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) == 3 and fields[1].startswith("REG_"):
                return None if fields[2] == "(value not set)" else fields[2]
        return None

    def type_defaults(self):
        """What makes a program the default for each type Starquill opens, key by key."""
        # Explorer's record of the player's choice names it in a value of its own (ProgId): all of it.
        return {key: self.registry_values(key) if key.endswith("UserChoice") else self.default_value(key)
                for extension in OPENED_TYPES for key in type_default_keys(extension)}

    def open_list_window(self, command):
        """Starts the launcher with the file of `command`, as the shell does for "Open with", and
        waits for the list window."""
        game = self.start_game(self.elsewhere, wait_window=False, command=command)

        def find():
            if not game.running():
                raise AssertionError(f"the launcher ended (status {game.process.returncode}); "
                                     f"stderr: {game.stderr()!r}")
            found = self.display.run("xdotool", "search", "--onlyvisible", "--name", f"^{LIST_WINDOW_TITLE}$",
                                     check=False)
            return found.stdout.split()[0] if found.stdout.split() else None
        game.window = wait_for(find, LIMIT, "the list window")
        game.focus()
        # Its yellow title at its top left.
        game.wait_picture("list-window", lambda picture: count_pixels(picture, (30, 20, 430, 60), is_yellow) > 200)
        return game

    def test_open_with_offers_starquill_for_lists_and_exports_and_never_takes_a_types_default(self):
        # A spreadsheet program there before: the default for .csv, and among .csv's programs.
        sheet = rf"{PLAYER_CLASSES}\.csv"
        self.run_windows("reg", "add", sheet, "/ve", "/d", "Sheet.Document", "/f", check=True)
        self.run_windows("reg", "add", sheet + r"\OpenWithProgids", "/v", "Sheet.Document", "/d", "", "/f",
                         check=True)
        defaults = self.type_defaults()
        self.assertEqual(defaults[sheet], "Sheet.Document")

        installed, entry = self.install()
        command = f'"{entry["InstallLocation"]}\\starquill-launcher.exe" "%1"'
        icon = f'{entry["InstallLocation"]}\\starquill.exe,0'
        for extension in OPENED_TYPES:
            with self.subTest(extension=extension):
                self.assertIn(PROGID, self.registry_values(rf"{PLAYER_CLASSES}\{extension}\OpenWithProgids") or {})
        self.assertEqual(self.registry_values(rf"{PLAYER_CLASSES}\.csv\OpenWithProgids").get("Sheet.Document"), "")
        self.assertEqual(self.registry_values(rf"{PLAYER_CLASSES}\{PROGID}").get("FriendlyTypeName"),
                         "Starquill question list")
        self.assertEqual(self.default_value(rf"{PLAYER_CLASSES}\{PROGID}\DefaultIcon"), icon)
        self.assertEqual(self.registry_values(APPLICATION_KEY).get("FriendlyAppName"), "Starquill")
        self.assertEqual(sorted(self.registry_values(APPLICATION_KEY + r"\SupportedTypes")), sorted(OPENED_TYPES))
        self.assertEqual(self.default_value(APPLICATION_KEY + r"\shell\open\command"), command)
        self.assertEqual(self.type_defaults(), defaults)

        # The command as registered, run as the shell runs it with a semicolon-separated export
        # from a folder named in another language: the list window, where H makes the first row
        # the header, and Enter plays its one question. (Wine's HKCR shows the machine's classes
        # only, not the player's merged in as Windows does, so the command is read where it was
        # written.)
        registered = self.default_value(rf"{PLAYER_CLASSES}\{PROGID}\shell\open\command")
        self.assertEqual(registered, command)
        program = re.fullmatch(r'"([^"]+)" "%1"', registered)[1]
        # A file dropped on the Start menu's Starquill, or on the launcher itself, is put after the
        # shortcut's arguments, of which there are none: it arrives alike, as the one argument.
        target, arguments, _ = shortcut(self.start_menu("Starquill.lnk"))
        self.assertEqual((target, arguments or ""), (program, ""))
        folder = self.drive_c("users", self.windows_user(), "Zoë")
        os.makedirs(folder)
        export = os.path.join(folder, "Wörter.csv")
        with open(export, "w", encoding="utf-8", newline="") as f:
            f.write("Begriff;Erklärung\r\nEUR;Euro\r\n")
        player = self.player_folder()
        own_list = b"MTU,Maximum Transmission Unit\r\n"
        os.makedirs(player)
        with open(os.path.join(player, "acronyms.txt"), "wb") as f:
            f.write(own_list)
        game = self.open_list_window([self.unix_path(program), self.windows_path(export)])
        game.type("h")
        game.key("Return")
        game.wait_window()
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt")).replace(b"\r\n", b"\n"), b"EUR,Euro\n")
        # The player's list before, kept as use keeps it.
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt.bak")), own_list)
        choose_mode(game, 2)
        answer(game, "Euro")
        miss_until_game_over(game)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(player), [("Ada", -1100)])

        # The uninstall takes away what the install added, and only that.
        self.run_windows(entry["UninstallString"].strip('"'), "/S", check=True)
        try:
            # Generous: once, on a loaded machine, the uninstaller had not ended after a minute.
            wait_for(lambda: not os.path.exists(installed) and self.registry_values(UNINSTALL_KEY) is None,
                     2 * LIMIT, f"the uninstaller to remove {installed} and its entry {UNINSTALL_KEY}", interval=0.5)
        except AssertionError as failure:
            left = release_files(installed) if os.path.exists(installed) else []
            raise AssertionError(f"{failure}; left: {left}, {self.registry_values(UNINSTALL_KEY)}, "
                                 f"{self.registry_values(APPLICATION_KEY)}; processes: "
                                 f"{self.run_windows('tasklist').stdout}") from None
        for extension in OPENED_TYPES:
            with self.subTest(extension=extension):
                self.assertNotIn(PROGID, self.registry_values(rf"{PLAYER_CLASSES}\{extension}\OpenWithProgids") or {})
        self.assertEqual(self.registry_values(rf"{PLAYER_CLASSES}\.csv\OpenWithProgids"), {"Sheet.Document": ""})
        self.assertIsNone(self.registry_values(rf"{PLAYER_CLASSES}\{PROGID}"))
        self.assertIsNone(self.registry_values(APPLICATION_KEY))
        self.assertEqual(self.type_defaults(), defaults)
        self.assertEqual(score_rows(player), [("Ada", -1100)])
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt.bak")), own_list)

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
        player = os.path.join(folder, "Player")
        # The release's files, and the mark of a portable copy.
        self.assertEqual(release_files(folder), sorted(release_files(self.program_folder) + ["portable.txt"]))

        # What an earlier copy left beside its programs, where its game played: a game of twelve
        # misses (the game started there alone plays there still), the player's list and its backup.
        game = self.start_game(folder, command=[os.path.join(folder, "starquill.exe")])
        choose_mode(game, 2)
        miss_until_game_over(game)
        enter_name(game, "Portable")
        game.type("n")
        self.assertEnds(game, 0)
        own_list = file_bytes(os.path.join(folder, "acronyms.txt")) + b"KFZ,Kraftfahrzeug\r\n"
        with open(os.path.join(folder, "acronyms.txt"), "wb") as f:
            f.write(own_list)
        with open(os.path.join(folder, "acronyms.txt.bak"), "wb") as f:
            f.write(b"NTP,Network Time Protocol\r\n")

        # Started from its folder, as a double click starts it: the launcher moves them into the
        # copy's player's folder, where its game plays.
        self.launcher = os.path.join(folder, "starquill-launcher.exe")
        game = self.start_launcher(cwd=folder)
        game.type("Q")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(player), [("Portable", -1200)])
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt")), own_list)
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt.bak")), b"NTP,Network Time Protocol\r\n")
        self.assertEqual(sorted(set(release_files(folder)) - set(release_files(self.program_folder))),
                         sorted(["portable.txt"] +
                                [os.path.join("Player", name) for name in release_files(player)]))
        self.assertFalse(os.path.exists(self.player_folder()))

        # Its list tool checks a list of a name in any language, named as Windows names it.
        words = os.path.join(games, "Wörter.txt")
        with open(words, "w", encoding="utf-8") as f:
            f.write("Kfz,Kraftfahrzeug\nGmbH,Gesellschaft mit beschraenkter Haftung\n")
        checked = self.run_windows(os.path.join(folder, "starquill-list.exe"), "check", self.windows_path(words))
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout.splitlines()[-1],
                         "2 questions, 0 lines passed over, 0 entries that cannot be answered")

        # and makes a deck that copy's list, where its game reads it, keeping the player's list
        # before it beside it.
        used = self.run_windows(os.path.join(folder, "starquill-list.exe"), "use", "--deck", "us-states")
        self.assertEqual(used.returncode, 0, used.stdout + used.stderr)
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt")),
                         file_bytes(os.path.join(folder, "decks", "us-states.txt")))
        self.assertEqual(file_bytes(os.path.join(player, "acronyms.txt.bak")), own_list)
        self.assertFalse(os.path.exists(self.player_folder()))


if __name__ == "__main__":
    unittest.main()
