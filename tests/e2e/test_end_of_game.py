"""The end of a game: the name, the saved score, the board, and playing again or leaving."""

import unittest

from harness import GameTestCase, count_pixels, is_white, score_rows
from screens import (ONE_QUESTION, answer, board_shown, choose_mode, enter_name, menu_shown,
                     miss_until_game_over, play_term_game_to_board)


class EndOfGameTest(GameTestCase):
    def test_two_whole_cycles_then_the_scores_are_there_on_the_next_start(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)

        choose_mode(game, 2)
        answer(game, "central processing unit")  # one hit: +100, then twelve misses
        miss_until_game_over(game)
        board = enter_name(game, "Ann O'Neil")
        # The one row stands first on the board, under the headers.
        self.assertGreater(count_pixels(board, (60, 155, 215, 185), is_white), 50)
        self.assertLess(count_pixels(board, (60, 195, 215, 225), is_white), 5)
        game.type("q")  # no answer to the question: the board stays
        game.wait_picture("board-after-q", board_shown)
        game.type("y")
        game.wait_picture("menu-again", menu_shown)

        # The second game starts afresh: score 0, so twelve misses make -1200.
        play_term_game_to_board(game, "")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])
        self.assertEqual(score_rows(workdir), [("Ann O'Neil", -1100), ("Anonymous", -1200)])

        again = self.start_game(workdir)
        again.type("Q")
        self.assertEnds(again, 0)
        self.assertEqual(score_rows(workdir), [("Ann O'Neil", -1100), ("Anonymous", -1200)])

    def test_the_same_name_and_score_is_stored_once(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        for play_again in ("y", "n"):
            play_term_game_to_board(game, "Bo")
            game.type(play_again)
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Bo", -1200)])
        self.assertIn("Score already exists for player: Bo with score: -1200\n", game.stdout())

    def test_a_close_request_on_the_board_keeps_the_saved_score(self):
        workdir = self.workdir(acronyms=ONE_QUESTION)
        game = self.start_game(workdir)
        play_term_game_to_board(game, "Cy")
        game.request_close()
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(workdir), [("Cy", -1200)])


if __name__ == "__main__":
    unittest.main()
