"""The player's folder in the browser's storage: the board and the player's list after the browser
is ended and started again on the same profile, the score of a name entered just before it ends
included; and a private window, where nothing is kept."""

import unittest

from browser_harness import WebTestCase, assert_asks_from
from harness import is_white, pixel
from screens import (answer, board_rows, board_shown, choose_mode, enter_name, menu_shown, miss_until_game_over,
                     name_prompt_shown)

# The board's first row: its name and its score.
FIRST_ROW = (60, 155, 400, 185)


def white_mask(picture, box):
    """Which pixels of the box are the white of the board's texts: a text's shape, whatever lies
    behind it."""
    left, top, right, bottom = box
    return bytes(is_white(pixel(picture, x, y)) for y in range(top, bottom) for x in range(left, right))


class RestartTest(WebTestCase):
    def test_the_board_and_the_players_list_are_there_after_a_restart(self):
        server, browser = self.open_one_question()
        self.assertEqual(browser.page("storage"), "kept")
        # Acronym Mode: two hits, then the ship falls: 200.
        choose_mode(browser, 1)
        answer(browser, "cpu")
        answer(browser, "CPU")
        browser.wait_picture("acronym-game-over", name_prompt_shown, limit=120)
        before = enter_name(browser, "Ada")

        browser = self.restart(browser)
        browser.open(server.url())
        browser.wait_status("playing")
        # The page without the link asks from the player's list: Term Mode's twelve hits; then
        # twelve misses make Bo's 0, which stands under Ada's row as it was shown before.
        assert_asks_from(self, browser, "central processing unit")
        after = enter_name(browser, "Bo")
        self.assertEqual(board_rows(after), 2)
        self.assertEqual(white_mask(after, FIRST_ROW), white_mask(before, FIRST_ROW))

    def test_a_name_entered_just_before_the_browser_ends_is_kept(self):
        server, browser = self.open_one_question()
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        browser.type("Ada")
        browser.key("Return")
        # Ended as soon as the game has had a frame or two to take the name, without waiting for
        # the board.
        browser.wait_frames(more=2)
        browser = self.restart(browser)

        browser.open(server.url())
        browser.wait_status("playing")
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        board = enter_name(browser, "Bo")
        browser.wait_picture("board", board_shown)
        self.assertEqual(board_rows(board), 2)


class PrivateWindowTest(WebTestCase):
    # Chromium's private window gives the page IndexedDB, kept in memory until the window closes,
    # and nothing that tells it apart from storage that lasts: the page says "kept" there. Should
    # the page learn to tell, this test passes and its run fails, to be made a plain test again.
    @unittest.expectedFailure
    def test_a_private_window_plays_and_says_that_scores_are_not_kept(self):
        server = self.serve()
        browser = self.start_browser(arguments=["--incognito"])
        browser.open(server.url())
        browser.wait_status("playing")
        browser.wait_picture("menu", menu_shown)
        self.assertEqual(browser.page("storage"), "not kept")
        self.assertTrue(browser.message().strip(), "the page did not say that scores are not kept")
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        enter_name(browser, "Ada")


if __name__ == "__main__":
    unittest.main()
