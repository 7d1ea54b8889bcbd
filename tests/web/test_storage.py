"""The player's folder in the browser's storage: the board and the player's list after the browser
is ended and started again on the same profile, the score of a name entered just before it ends
included; and a private window, where nothing is kept."""

import unittest

from browser_harness import WebTestCase
from harness import is_white, pixel
from screens import (answer, board_rows, board_shown, choose_mode, enter_name, menu_shown, miss_until_game_over,
                     name_prompt_shown)

# The score column of the board's first two rows.
SCORES = [(225, 155, 400, 185), (225, 195, 400, 225)]


def white_mask(picture, box):
    """Which pixels of the box are the white of the board's texts: a text's shape, whatever lies
    behind it."""
    left, top, right, bottom = box
    return [is_white(pixel(picture, x, y)) for y in range(top, bottom) for x in range(left, right)]


def hits_to_the_board(browser, hits, name):
    """An Acronym Mode game on the one-question list: `hits` hits, then the ship falls."""
    choose_mode(browser, 1)
    for typed in ("cpu", "CPU", "Cpu")[:hits]:
        answer(browser, typed)
    browser.wait_picture("acronym-game-over", name_prompt_shown, limit=120)
    return enter_name(browser, name)


class RestartTest(WebTestCase):
    def test_the_board_and_the_players_list_are_there_after_a_restart(self):
        server, browser = self.open_one_question()
        self.assertEqual(browser.page("storage"), "kept")
        before = hits_to_the_board(browser, 2, "Ada")  # 200

        browser = self.restart(browser)
        browser.open(server.url())
        browser.wait_status("playing")
        # The page without the link asks from the player's list, where three hits score 300 and
        # rank above Ada's 200, which stands second as it was shown before.
        after = hits_to_the_board(browser, 3, "Bo")
        self.assertEqual(board_rows(after), 2)
        self.assertEqual(white_mask(after, SCORES[1]), white_mask(before, SCORES[0]))
        self.assertNotEqual(white_mask(after, SCORES[0]), white_mask(after, SCORES[1]))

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
