"""Whole games in the page, in every mode, to the name and the board; the end of the game, where the
desktop program would end, and playing again without a reload."""

import unittest

from browser_harness import WebTestCase, wait_for
from screens import (answer, board_rows, board_shown, choose_mode, enter_name, menu_shown, miss_until_game_over,
                     name_prompt_shown)


def wait_ended(test, browser):
    """The page says that the game has ended and offers to play again; its frames stop there."""
    browser.wait_status("ended")
    test.assertTrue(browser.message().strip(), "the page said nothing when the game ended")
    test.assertTrue(browser.shown("#play-again"))


class WholeGameTest(WebTestCase):
    def test_each_mode_to_the_board_then_n_ends_and_the_page_plays_again(self):
        _, browser = self.open_one_question()

        # Term Mode: one hit, then twelve misses bring the ship down: 100 - 1200.
        choose_mode(browser, 2)
        answer(browser, "central processing unit")
        miss_until_game_over(browser)
        self.assertEqual(board_rows(enter_name(browser, "Ann")), 1)
        browser.type("y")

        # Acronym Mode: three hits, then the ship falls to the bottom.
        choose_mode(browser, 1)
        for typed in ("cpu", "CPU", "Cpu"):
            answer(browser, typed)
        browser.wait_picture("acronym-game-over", name_prompt_shown, limit=120)
        self.assertEqual(board_rows(enter_name(browser, "Ada")), 2)
        browser.type("y")

        # Challenge Mode: a hit and a miss, and no name: "Anonymous", 0.
        choose_mode(browser, 3)
        answer(browser, "cpu")
        answer(browser, "gpu")
        browser.wait_picture("challenge-game-over", name_prompt_shown, limit=120)
        self.assertEqual(board_rows(enter_name(browser, "")), 3)

        browser.type("n")
        wait_ended(self, browser)
        browser.element("#play-again").click()
        browser.wait_status("playing")
        browser.wait_picture("menu-again", menu_shown)

    def test_q_in_the_menu_ends_the_game_and_play_again_starts_it_without_a_reload(self):
        server, browser = self.open_one_question()
        # Reloaded without the link: the player's list stays the page's.
        browser.open(server.url())
        browser.wait_picture("menu", menu_shown)
        browser.type("q")
        wait_ended(self, browser)
        frames = browser.page("frames")
        browser.element("#play-again").click()
        browser.wait_status("playing")
        wait_for(lambda: browser.page("frames") > frames, what="frames after playing again")
        # The player's list is still in place: twelve of Term Mode's hits leave the ship up.
        choose_mode(browser, 2)
        for _ in range(12):
            answer(browser, "central processing unit")
        browser.wait_frames()
        self.assertFalse(name_prompt_shown(browser.screenshot("after-twelve-hits")))
        miss_until_game_over(browser)
        enter_name(browser, "Bo")
        browser.wait_picture("board", board_shown)


if __name__ == "__main__":
    unittest.main()
