"""The start-up shell and the main menu, played through the real window."""

import os
import sqlite3
import unittest

from harness import GameTestCase, count_pixels, is_white, score_rows
from screens import DATABASE_LINES, menu_shown, play_shown


class MainMenuTest(GameTestCase):
    def test_quit_in_the_first_menu_ends_with_status_0_and_a_ready_database(self):
        for quit_key in ("Q", "q"):
            with self.subTest(quit_key=quit_key):
                workdir = self.workdir()
                game = self.start_game(workdir)
                game.type(quit_key)
                self.assertEnds(game, 0)
                self.assertEqual(game.stdout(), DATABASE_LINES)
                self.assertEqual(game.program_errors(), [])
                with sqlite3.connect(os.path.join(workdir, "highscores.db")) as db:
                    tables = [row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type='table'")]
                self.assertIn("HighScores", tables)
                self.assertEqual(score_rows(workdir), [])

    def test_a_close_request_ends_with_status_0(self):
        game = self.start_game()
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

    def test_other_characters_choose_nothing(self):
        game = self.start_game()
        game.type("04x ")
        game.key("Return", "Escape", "BackSpace")
        # The menu is still there and still drawn; then it quits as usual.
        game.wait_picture("menu-after-other-keys", menu_shown)
        self.assertTrue(game.running())
        game.type("q")
        self.assertEnds(game, 0)

    def test_the_menu_shows_its_title_and_choices(self):
        game = self.start_game()
        picture = game.wait_picture("menu", menu_shown)
        self.assertEqual(picture[:2], (800, 600))
        # The white lines of the three modes and the quit hint under the yellow title.
        for top in (250, 300, 350, 400):
            self.assertGreater(count_pixels(picture, (300, top, 560, top + 32), is_white), 50, f"line at y={top}")
        # Nothing of the texts is drawn below the quit hint.
        self.assertLess(count_pixels(picture, (0, 460, 800, 600), is_white), 30)
        game.type("Q")
        self.assertEnds(game, 0)

    def test_the_numeric_keypad_chooses_a_mode(self):
        game = self.start_game()
        game.wait_picture("menu", menu_shown)
        game.key("KP_1")
        # The keypad's 1 types "1": a game of Acronym Mode begins.
        game.wait_picture("after-keypad-1", play_shown)
        game.request_close()
        self.assertEnds(game, 0)

    def test_a_missing_menu_font_ends_with_status_255(self):
        game = self.start_game(self.workdir(leave_out=["Fonts/gyparody hv.ttf"]), wait_window=False)
        self.assertEnds(game, 255)
        self.assertEqual(game.program_errors(), ["Error loading font"])

    def test_a_missing_background_ends_with_status_255(self):
        game = self.start_game(self.workdir(leave_out=["Textures/background.jpg"]), wait_window=False)
        self.assertEnds(game, 255)
        self.assertEqual(game.program_errors(), ["Error loading background texture"])


if __name__ == "__main__":
    unittest.main()
