"""The game in the engine that STARQUILL_ENGINE names (chromium, webkit or firefox): a whole game
from a teacher's link, the board and the player's list after a reload and after the browser is
started again, and a reload with the server gone; and headless Firefox, which has no WebGL, saying
that it cannot draw the game."""

import unittest

from browser_harness import ENGINE, LIMIT, WebTestCase, assert_asks_from, wait_for
from screens import board_rows, choose_mode, enter_name, miss_until_game_over


class EngineTest(WebTestCase):
    def play_to_the_board(self, browser, name):
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        return board_rows(enter_name(browser, name))

    def test_a_game_from_a_link_and_the_board_after_a_reload_and_a_restart(self):
        server, browser = self.open_one_question()
        self.assertEqual(browser.page("storage"), "kept")
        self.assertEqual(self.play_to_the_board(browser, "Ada"), 1)
        browser.type("n")
        browser.wait_status("ended")

        # A second load in the same tab, without the link: the player's list and the board stay.
        # (The page before goes into the back-forward cache, where WebKit froze it while it synced
        # the folder, and this load's reading of the folder then waited for ever.)
        browser.open(server.url())
        browser.wait_status("playing")
        self.assertEqual(browser.page("storage"), "kept")
        assert_asks_from(self, browser, "central processing unit")
        self.assertEqual(board_rows(enter_name(browser, "Bo")), 2)

        if ENGINE == "webkit":
            self.skipTest("the MiniBrowser keeps its storage in memory in automation: a restart starts empty")
        browser = self.restart(browser)
        browser.open(server.url())
        browser.wait_status("playing")
        self.assertEqual(self.play_to_the_board(browser, "Cy"), 3)

    def test_a_reload_with_the_server_gone_plays(self):
        server = self.serve()
        browser = self.play(server)
        wait_for(lambda: browser.driver.execute_script("return !!navigator.serviceWorker.controller;"),
                 LIMIT, "the service worker's control")
        server.stop()
        browser.open(server.url())
        browser.wait_status("playing")
        browser.wait_frames()
        choose_mode(browser, 1)

    @unittest.skipUnless(ENGINE == "firefox", "headless Firefox is the engine at hand without WebGL")
    def test_headless_firefox_says_that_it_cannot_draw_the_game(self):
        server = self.serve()
        browser = self.start_browser(arguments=["--headless"])
        browser.open(server.url())
        browser.wait_said("This browser cannot draw the game")
        self.assertEqual(browser.page("status"), "failed")


if __name__ == "__main__":
    unittest.main()
