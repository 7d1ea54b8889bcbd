"""Two tabs over plain HTTP from a named host, which is no secure context and so has no Web Locks:
the second tab says that it keeps nothing, and a score played in the first survives the idle
second, whichever of them is closed first."""

import unittest

from browser_harness import WebTestCase
from screens import ONE_QUESTION, board_rows, choose_mode, enter_name, list_window_shown, menu_shown, \
    miss_until_game_over

HOST = "starquill.test"


class TwoTabsOverPlainHttpTest(WebTestCase):
    def open_tab(self, browser, url):
        browser.driver.switch_to.new_window("tab")
        browser.open(url)
        return browser.driver.current_window_handle

    def to_front(self, browser, handle):
        # A tab in the background draws no frames in headless chromium.
        browser.driver.switch_to.window(handle)
        browser.driver.execute_cdp_cmd("Page.bringToFront", {})

    def play_to_the_board(self, browser, name):
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        return board_rows(enter_name(browser, name))

    def test_a_score_survives_an_idle_second_tab_whichever_closes_first(self):
        server = self.serve(self.copy_site({"one.txt": ONE_QUESTION}))
        url = f"http://{HOST}:{server.port}/index.html"
        for closed_first in ("second", "first"):
            with self.subTest(closed_first=closed_first):
                browser = self.start_browser(self.profile(closed_first),
                                             [f"--host-resolver-rules=MAP {HOST} 127.0.0.1"])
                # A blank tab stays, so that the browser outlives the game's two.
                blank = browser.driver.current_window_handle
                first = self.open_tab(browser, url + "?list=one.txt")
                browser.wait_status("playing")
                self.assertEqual(browser.driver.execute_script("return [isSecureContext, !!navigator.locks];"),
                                 [False, False])
                self.assertEqual(browser.page("storage"), "kept")
                browser.wait_picture("list-window", list_window_shown)
                browser.key("Return")
                browser.wait_picture("menu", menu_shown)

                second = self.open_tab(browser, url)
                browser.wait_said("Starquill is open in another tab: scores played here will not be kept.")
                self.assertEqual(browser.page("storage"), "not kept")
                browser.wait_frames()

                self.to_front(browser, first)
                self.assertEqual(self.play_to_the_board(browser, "Ada"), 1)
                self.to_front(browser, second)
                browser.wait_frames()  # the idle tab's syncs have had their seconds

                for handle in (second, first) if closed_first == "second" else (first, second):
                    browser.driver.switch_to.window(handle)
                    browser.driver.close()
                browser.driver.switch_to.window(blank)
                browser.open(url)
                browser.wait_status("playing")
                self.assertEqual(browser.page("storage"), "kept")
                self.assertEqual(self.play_to_the_board(browser, "Bo"), 2)
                browser.quit()
                self.browsers.remove(browser)


if __name__ == "__main__":
    unittest.main()
