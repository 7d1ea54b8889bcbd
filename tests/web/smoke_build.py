#!/usr/bin/python3
"""A quick look at the page that `make web` built, in Debian's headless Chromium: it draws, keys
reach the game, Q in the menu ends the program and the page offers another run, which plays; a
teacher's link whose file is not on the server says so with the HTTP status. The page's own tests
are make test-web's; this one is for whoever changes the build.

Usage: tests/web/smoke_build.py [SITE]   (SITE: build/web by default)
"""

import functools
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

SITE = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), "..", "..", "build", "web"))


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class PageSmoke(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        handler = functools.partial(QuietHandler, directory=SITE)
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.profile = tempfile.mkdtemp(prefix="starquill-smoke-")
        options = Options()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--disable-dev-shm-usage", "--window-size=1024,860",
                         "--disable-background-networking", "--disable-component-update",
                         "--disable-sync", "--no-first-run", "--user-data-dir=" + cls.profile):
            options.add_argument(argument)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        cls.browser = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.shutdown()
        shutil.rmtree(cls.profile, ignore_errors=True)

    def url(self, query=""):
        return f"http://127.0.0.1:{self.server.server_address[1]}/index.html{query}"

    def page(self, what):
        return self.browser.execute_script(f"return window.starquillPage && starquillPage.{what}")

    def wait_for(self, condition, limit=60):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            if self.browser.execute_script("return " + condition):
                return
            time.sleep(0.1)
        self.fail(f"not within {limit} s: {condition}; the page says: {self.message()}")

    def message(self):
        return self.browser.find_element(By.ID, "message").text

    def type(self, keys):
        ActionChains(self.browser).send_keys(keys).perform()

    def test_quit_in_the_menu_ends_the_program_and_another_run_plays(self):
        self.browser.get(self.url())
        self.wait_for("starquillPage.frames > 0")
        self.assertEqual(self.page("status"), "playing")
        self.browser.find_element(By.ID, "canvas").click()
        self.type("q")
        self.wait_for("starquillPage.status === 'ended'")
        self.assertIn("ended", self.message())
        frames = self.page("frames")
        self.browser.find_element(By.ID, "play-again").click()
        self.wait_for(f"starquillPage.status === 'playing' && starquillPage.frames > {frames + 10}")

    def test_a_link_to_a_missing_list_says_so_and_the_game_plays(self):
        self.browser.get(self.url("?list=no-such-list.txt"))
        self.wait_for("starquillPage.frames > 0")
        self.assertIn("HTTP 404", self.message())
        self.assertEqual(self.page("status"), "playing")


if __name__ == "__main__":
    unittest.main()
