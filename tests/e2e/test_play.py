"""Whole games in every mode, the quit answer, closing the window and the play screen's load failures."""

import unittest

from harness import GameTestCase, count_pixels, is_white, score_rows
from screens import (DATABASE_LINES, ONE_QUESTION, answer, choose_mode, enter_name, name_prompt_shown,
                     play_shown)


class PlayScreenTest(GameTestCase):
    def test_term_mode_ends_when_misses_bring_the_ship_to_the_bottom(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        start = choose_mode(game, 2)
        # The prompt and the input line stand white in the box near the bottom.
        self.assertGreater(count_pixels(start, (50, 520, 200, 548), is_white), 50)
        self.assertGreater(count_pixels(start, (50, 550, 300, 578), is_white), 50)
        for _ in range(10):
            answer(game, "central processing  unit")  # a doubled space is a miss
        game.wait_picture("play-near-bottom", play_shown)
        self.assertTrue(game.running())
        answer(game, "x")
        answer(game, "x")
        game.wait_picture("game-over-name-prompt", name_prompt_shown)
        # Leaving at the name prompt stores nothing.
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [])
        self.assertEqual(game.program_errors(), [])

    def test_acronym_mode_hits_score_and_the_falling_ship_ends_the_game(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 1)
        for typed in ("cpu", "CPU", "Cpu"):
            answer(game, typed)
        # No more answers: the ship falls to the bottom well before the clock runs out.
        game.wait_picture("acronym-game-over", name_prompt_shown, limit=120)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Ada", 300)])

    def test_challenge_mode_scores_a_hit_and_a_miss(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 3)
        answer(game, "cpu")
        answer(game, "gpu")
        game.wait_picture("challenge-game-over", name_prompt_shown, limit=120)
        enter_name(game, "")
        game.type("N")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Anonymous", 0)])

    def test_the_quit_answer_leaves_the_game_without_a_score(self):
        for quit_key in ("q", "Q"):
            with self.subTest(quit_key=quit_key):
                workdir = self.workdir(acronyms=ONE_QUESTION)
                game = self.start_game(workdir)
                choose_mode(game, 1)
                answer(game, "gpu")  # a miss first: the score stays where it is
                answer(game, quit_key)
                self.assertEnds(game, 0)
                self.assertEqual(game.stdout(), DATABASE_LINES + "Quitting the game.\n")
                self.assertEqual(score_rows(workdir), [])

    def test_a_close_request_during_play_ends_the_program(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        choose_mode(game, 2)
        answer(game, "x")
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(game.stdout(), DATABASE_LINES)
        self.assertEqual(game.program_errors(), [])
        self.assertEqual(score_rows(workdir), [])

    def test_files_the_game_cannot_use_end_the_program_with_255(self):
        cases = [
            (dict(leave_out=["Textures/3.png"]), ["Error loading spaceship texture 3 from Textures/3.png"]),
            (dict(leave_out=["Fonts/arial.ttf"]), ["Error loading font"]),
            (dict(acronyms=""), ["Error: No acronyms loaded from acronyms.txt"]),
            (dict(leave_out=["acronyms.txt"]),
             ["Error: Unable to open file: acronyms.txt", "Error: No acronyms loaded from acronyms.txt"]),
        ]
        for files, errors in cases:
            with self.subTest(errors=errors):
                game = self.start_game(self.workdir(**files))
                game.type("1")
                self.assertEnds(game, 255)
                self.assertEqual(game.program_errors(), errors)


if __name__ == "__main__":
    unittest.main()
