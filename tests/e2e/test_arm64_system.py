"""The arm64 Debian package installed with apt in a clean Debian arm64 system, and used there by a
player as on a Raspberry Pi: a whole game in the window, its score kept in the player's folder,
the list tool's check, decks and use --deck, and an export opened as `starquill FILE` played. Every
program of that system is arm64 code run
under qemu-user; the X server, xdotool and the screenshots are this machine's, the display's
socket shared with the system (tools/arm64.sh play).

  STARQUILL_ARM64_ROOT  the system's root folder, as this machine sees it
  STARQUILL_ARM64_RUN   the command that runs a command in that system as its player, whose home
                        is /home/player (tools/arm64.sh enter SUITE --player)
"""

import os
import re
import shlex
import subprocess
import unittest

from harness import SystemGameTestCase, score_rows
from screens import answer, choose_mode, enter_name, menu_shown, miss_until_game_over, play_term_game_to_board
from test_list_window import TITLE, list_window_shown

ROOT = os.environ.get("STARQUILL_ARM64_ROOT", "")
RUN = shlex.split(os.environ.get("STARQUILL_ARM64_RUN", ""))
# The player's folder, as the system names it and as this machine reaches it.
FOLDER = "/home/player/.local/share/starquill"
DECKS = "/usr/share/games/starquill/decks"


class Arm64SystemTest(SystemGameTestCase):
    root = ROOT
    enter = RUN

    def test_a_whole_game_keeps_its_score_in_the_players_folder(self):
        with open(self.here("/usr/games/starquill"), "rb") as f:
            launcher = f.read(20)
        # The launcher is a script or a program; a program is arm64 code, as the game is.
        for program in ["/usr/libexec/starquill/starquill", "/usr/bin/starquill-list"] + \
                (["/usr/games/starquill"] if launcher.startswith(b"\x7fELF") else []):
            with self.subTest(program=program):
                kind = subprocess.run(["file", "-bL", self.here(program)], stdout=subprocess.PIPE, text=True).stdout
                self.assertIn("ARM aarch64", kind)

        # The game keeps one row of a name and score: a name of this run's own, in a system that an
        # earlier run played in.
        rows = score_rows(self.here(FOLDER))
        first_start = not os.path.exists(self.here(FOLDER))
        name = f"Iris{len(rows)}" if rows else "Iris"
        game = self.start_game(self.tmp, command=[*self.enter, "starquill"])
        play_term_game_to_board(game, name)
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])
        self.assertEqual(score_rows(self.here(FOLDER)), rows + [(name, -1200)])
        if first_start:
            self.assertEqual(self.read(f"{FOLDER}/acronyms.txt"), self.read("/usr/share/games/starquill/acronyms.txt"))

        # The next start finds it: the menu, then Q.
        again = self.start_game(self.tmp, command=[*self.enter, "starquill"])
        again.wait_picture("menu-again", menu_shown)
        again.type("Q")
        self.assertEnds(again, 0)
        self.assertEqual(score_rows(self.here(FOLDER)), rows + [(name, -1200)])

    def test_a_file_opened_with_the_game_is_played(self):
        # A flash-card app's export in a folder named in another language, as the list window's
        # own test has it.
        export = "/home/player/Zoë/Netzwerk.tsv"
        made = self.as_player("sh", "-c", 'mkdir -p "${0%/*}" && printf "%b" "$1" >"$0"', export,
                              "Term\\tDefinition\\tTags\\r\\nNTP\\tNetwork Time Protocol\\tnet\\r\\nMTU\\t\\tnet\\r\\n")
        self.assertEqual(made.returncode, 0, made.stderr)
        rows = score_rows(self.here(FOLDER))
        name = f"Ada{len(rows)}"
        game = self.start_game(self.tmp, wait_window=False, command=[*self.enter, "starquill", export])

        game.wait_window(title=TITLE)
        game.wait_picture("list-window", list_window_shown)
        game.key("Return")

        # The game asks the export's one question: its full name is the one hit, and twelve misses
        # then bring the new ship down: 100 - 1200.
        game.wait_window()
        self.assertEqual(self.read(f"{FOLDER}/acronyms.txt"), b"NTP,Network Time Protocol\n")
        choose_mode(game, 2)
        answer(game, "Network Time Protocol")
        miss_until_game_over(game)
        enter_name(game, name)
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(self.here(FOLDER)), rows + [(name, -1100)])
        self.assertIn("The installed game now asks from Netzwerk.tsv: copied to ", game.stdout())

    def test_the_list_tool_checks_lists_and_the_decks_and_puts_one_in_place(self):
        checked = self.as_player("starquill-list", "check", f"{DECKS}/computing.txt")
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertIn("172 questions, 0 lines passed over, 0 entries that cannot be answered", checked.stdout)

        decks = self.as_player("starquill-list", "decks")
        self.assertEqual(decks.returncode, 0, decks.stderr)
        names = [line[2:].split()[0] for line in decks.stdout.splitlines()
                 if re.match(r"[ *] \S+ +[0-9]+ questions ", line)]
        self.assertEqual(names, ["computing", "countries", "countries3", "currencies", "elements", "languages",
                                 "us-states"])

        # countries, unless an earlier run in this system made it the player's list already.
        current = f"{FOLDER}/acronyms.txt"
        deck = "countries"
        if os.path.exists(self.here(current)) and self.read(current) == self.read(f"{DECKS}/countries.txt"):
            deck = "us-states"
        used = self.as_player("starquill-list", "use", "--deck", deck)
        self.assertEqual(used.returncode, 0, used.stdout + used.stderr)
        self.assertIn(f"The installed game now asks from {DECKS}/{deck}.txt", used.stdout)
        self.assertEqual(self.read(f"{FOLDER}/acronyms.txt"), self.read(f"{DECKS}/{deck}.txt"))
        marked = self.as_player("starquill-list", "decks").stdout.splitlines()
        self.assertIn(f"* {deck}", [line[:2 + len(deck)] for line in marked])

        # The player's list, checked where it is.
        mine = self.as_player("starquill-list", "check")
        self.assertEqual(mine.returncode, 0, mine.stdout + mine.stderr)
        self.assertIn(" questions, 0 lines passed over, 0 entries that cannot be answered", mine.stdout)


if __name__ == "__main__":
    unittest.main()
