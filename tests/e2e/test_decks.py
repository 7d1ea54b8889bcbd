"""The decks as a player meets them in an install: the launcher's --deck puts one in place and
starts a game asked from it; a name that is no deck starts nothing; the desktop entry offers one
action a deck.

The CTest registration passes what test_install takes, and besides:
  STARQUILL_FIXED_RAND       a library that, preloaded, makes rand() return STARQUILL_RAND
  STARQUILL_DRAWN_QUESTION   prints the question the game draws from a list, by its own pick
"""

import configparser
import os
import subprocess
import unittest

import test_install
import harness
from harness import LIMIT, PRELOAD, deck_menu_entries, score_rows
from screens import choose_mode, enter_name, name_prompt_shown

FIXED_RAND = os.environ.get("STARQUILL_FIXED_RAND", "")
DRAWN_QUESTION = os.environ.get("STARQUILL_DRAWN_QUESTION", "")
# Any number: the game then draws the same question every time, and so does drawn_question.
DRAW = "12345"


class DecksTest(test_install.InstalledGameTest):
    def deck_path(self, name):
        return os.path.join(self.data, "decks", f"{name}.txt")

    def test_the_launchers_deck_is_the_list_of_the_game_it_starts(self):
        # The game's draws are fixed, so the question it shows is known from the list it reads.
        fixed = {"LD_PRELOAD": f"{FIXED_RAND} {PRELOAD}".strip(), "STARQUILL_RAND": DRAW}
        game = self.start_game(self.elsewhere, command=[self.launcher, "--deck", "countries"],
                               env={"HOME": self.home, **fixed})
        player_list = os.path.join(self.player_folder(), "acronyms.txt")
        self.assertEqual(self.read(player_list), self.read(self.deck_path("countries")))

        drawn = subprocess.run([DRAWN_QUESTION, player_list], env={**os.environ, **fixed}, check=True,
                               stdout=subprocess.PIPE, text=True, timeout=LIMIT).stdout.strip()
        code, _, country = drawn.partition(",")
        with open(self.deck_path("countries"), encoding="ascii") as f:
            self.assertIn(f"{code},{country}", f.read().splitlines())

        # Acronym Mode shows the country's name; its two-letter code is the one hit of the game,
        # which then runs out of time or lands with no miss.
        choose_mode(game, 1)
        game.type(code.lower())
        game.key("Return")
        game.wait_picture("name-prompt", name_prompt_shown, limit=LIMIT + 60)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(self.player_folder()), [("Ada", 100)])
        self.assertEqual(game.program_errors(), [])
        self.assertIn("The installed game now asks from ", game.stdout())

    def test_a_name_that_is_no_deck_starts_nothing_and_says_why(self):
        for args, said in [(["--deck", "../acronyms"], "no deck is named \"../acronyms\"; the decks are: "
                            "computing, countries, countries3, currencies, elements, languages, us-states"),
                           (["--deck"], "--deck needs the name of a deck"),
                           (["--fullscreen"], "unknown argument: --fullscreen"),
                           (["--deck", "countries", "extra"], "a file and --deck at once")]:
            with self.subTest(args=args):
                run = subprocess.run([self.launcher, *args], env={**os.environ, "HOME": self.home},
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=LIMIT)
                self.assertEqual(run.returncode, 2)
                self.assertIn(said, run.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.player_folder(), "acronyms.txt")))

    def test_the_desktop_entry_has_an_action_for_each_installed_deck(self):
        decks = sorted(name[:-4] for name in os.listdir(os.path.join(self.data, "decks")) if name.endswith(".txt"))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.prefix, "share", "applications", self.metainfo().findtext("launchable")),
                   encoding="utf-8")
        self.assertEqual(entry["Desktop Entry"]["Actions"].rstrip(";").split(";"), decks)
        # Each action named as the decks' SOURCES names its menu entry, as the Windows Start menu is.
        menu_entries = deck_menu_entries(os.path.join(self.data, "decks"))
        self.assertEqual(sorted(menu_entries), decks)
        for deck in decks:
            self.assertEqual(entry[f"Desktop Action {deck}"]["Exec"], f"starquill --deck {deck}")
            self.assertEqual(entry[f"Desktop Action {deck}"]["Name"], menu_entries[deck])
        self.assertEqual(entry["Desktop Action countries3"]["Name"], "Play with three-letter country codes")


load_tests = harness.own_tests_only(DecksTest)


if __name__ == "__main__":
    unittest.main()
