"""Where the game cannot run, the page says so in its own words, never leaving a black or frozen
canvas: no WebGL, no WebAssembly, a program that cannot be loaded, and a picture lost to a reset
of the graphics, which the page recovers from with the scores kept."""

import os
import shutil
import unittest

from browser_harness import LIMIT, WebTestCase, wait_for
from screens import board_rows, choose_mode, enter_name, list_window_shown, miss_until_game_over


def open_after(test, source):
    """A browser that has opened the site's page with `source` run before the page's own script."""
    server = test.serve()
    browser = test.start_browser()
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})
    browser.open(server.url())
    return browser


class CannotRunTest(WebTestCase):
    def assert_says(self, browser, words, status):
        browser.wait_said(words)
        wait_for(lambda: browser.page("status") == status, LIMIT, f"the page's status {status!r}")
        self.assertEqual(browser.page("frames"), 0)

    def test_no_webgl_says_that_this_browser_cannot_draw_the_game(self):
        server = self.serve()
        browser = self.start_browser(arguments=["--disable-webgl", "--disable-3d-apis"])
        browser.open(server.url())
        self.assert_says(browser, "This browser cannot draw the game", "failed")
        self.assertIn("hardware acceleration", browser.message())

    def test_no_webassembly(self):
        browser = open_after(self, "delete window.WebAssembly;")
        self.assert_says(browser, "This browser cannot run the game: it has no WebAssembly", "failed")

    def test_a_program_that_cannot_be_loaded(self):
        # The script missing, the page never gets the program; the module missing, the program
        # aborts as it starts.
        for missing, words, status in (("starquill.js", "The game's program could not be loaded", "failed"),
                                       ("starquill.wasm", "The game stopped:", "ended")):
            with self.subTest(missing=missing):
                folder = self.copy_site()
                os.remove(os.path.join(folder, missing))
                os.remove(os.path.join(folder, "sw.js"))
                server = self.serve(folder)
                browser = self.start_browser(self.profile(missing))
                browser.open(server.url())
                self.assert_says(browser, words, status)
                browser.quit()
                server.stop()
                shutil.rmtree(folder)


class StorageThatNeverAnswersTest(WebTestCase):
    def test_the_game_plays_and_the_page_says_that_scores_are_not_kept(self):
        # Every IndexedDB request stays unanswered, as a stuck storage leaves them.
        browser = open_after(self, "IDBFactory.prototype.open = function () { return {}; };")
        browser.wait_said("the browser's storage did not answer")
        self.assertEqual(browser.page("storage"), "not kept")
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        self.assertEqual(board_rows(enter_name(browser, "Ada")), 1)


class LostPictureTest(WebTestCase):
    def test_a_lost_picture_is_said_and_the_game_comes_back_with_its_scores(self):
        server, browser = self.open_one_question()
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        self.assertEqual(board_rows(enter_name(browser, "Ada")), 1)

        browser.driver.execute_script(
            "window.lostPicture = Module.ctx.getExtension('WEBGL_lose_context'); window.lostPicture.loseContext();")
        browser.wait_said("The game's picture was lost")
        browser.driver.execute_script("window.lostPicture.restoreContext();")
        # The page loads again: a page of its own, without the old one's words.
        wait_for(lambda: browser.driver.execute_script("return !window.lostPicture;"), LIMIT, "the page's reload")
        browser.wait_status("playing")
        browser.wait_frames()
        # The page's link is still the teacher's: its list window, whose list is already the player's.
        browser.wait_picture("list-window-again", list_window_shown)
        browser.key("Return")
        choose_mode(browser, 2)
        miss_until_game_over(browser)
        self.assertEqual(board_rows(enter_name(browser, "Bo")), 2)


if __name__ == "__main__":
    unittest.main()
