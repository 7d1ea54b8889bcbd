"""Plays the browser build the way a player does, for the browser's tests.

Each test gets a folder of its own: a copy of the site when it changes one, its browser profile (a
--user-data-dir, which a second start of the browser may take again, as a restart does), and its
screenshots in build/web-tests/TEST/. The site is served on 127.0.0.1, on a port the server picks,
by Python's plain static server; Debian's chromium runs headless through chromium-driver and
Selenium. Keys go to the canvas as a player's do; the canvas's frames are read as 800 x 600
pictures, so that the desktop tests' looks (tests/e2e/screens.py) hold for them. Everything waits
for conditions with generous limits; nothing is timed.

The page is read through what it offers for it: window.starquillPage (status "loading", "playing"
or "ended"; frames; storage "kept" or "not kept"; error), #message, #play-again, #open-list and
#deck.

Environment:
  STARQUILL_WEB_SITE       the folder served (build/web of this clone)
  STARQUILL_WEB_ARTIFACTS  where screenshots are kept (build/web-tests of this clone)
  STARQUILL_WEB_LIMIT      the longest wait for one condition, in seconds (60)
  STARQUILL_CHROMIUM, STARQUILL_CHROMEDRIVER  the browser and its driver (Debian's)
  STARQUILL_PROGRAM, STARQUILL_ASSETS  the desktop program and its files, whose frames the page's
                           are compared with (build/debug's, and assets/)
"""

import base64
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPOSITORY = os.path.dirname(os.path.dirname(HERE))
# After this folder, whose test modules are named as some of the desktop's.
sys.path.append(os.path.join(REPOSITORY, "tests", "e2e"))
# The desktop program that the frames are compared with: this clone's debug build, which `make test`
# and `make check` make, unless the environment names another.
os.environ.setdefault("STARQUILL_PROGRAM", os.path.join(REPOSITORY, "build", "debug", "src", "app", "starquill"))
os.environ.setdefault("STARQUILL_ASSETS", os.path.join(REPOSITORY, "assets"))

from harness import count_pixels, is_white, read_picture, wait_for  # noqa: E402  (tests/e2e's)
from screens import (ONE_QUESTION, answer, choose_mode, list_window_shown, menu_shown,  # noqa: E402
                     miss_until_game_over, name_prompt_shown)

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.remote.remote_connection import RemoteConnection  # noqa: E402

SITE = os.environ.get("STARQUILL_WEB_SITE") or os.path.join(REPOSITORY, "build", "web")
ARTIFACTS = os.environ.get("STARQUILL_WEB_ARTIFACTS") or os.path.join(REPOSITORY, "build", "web-tests")
LIMIT = float(os.environ.get("STARQUILL_WEB_LIMIT", "60"))
CHROMIUM = os.environ.get("STARQUILL_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("STARQUILL_CHROMEDRIVER", "/usr/bin/chromedriver")
FIXTURES = os.path.join(HERE, "fixtures")

# A command that the driver does not answer (a browser stuck on a loaded machine) fails the test
# after this long, rather than waiting for ever.
RemoteConnection.set_timeout(4 * LIMIT)

# The desktop tests' names of keys (xdotool's, X's), as Selenium sends them.
X_KEYS = {"Return": Keys.ENTER, "BackSpace": Keys.BACKSPACE, "Escape": Keys.ESCAPE, "Tab": Keys.TAB}

# The frame as the desktop's window has it.
WIDTH, HEIGHT = 800, 600

__all__ = ["ARTIFACTS", "Browser", "FIXTURES", "Keys", "LIMIT", "REPOSITORY", "SITE", "Server",
           "WebTestCase", "assert_asks_from", "count_pixels", "is_white", "wait_for"]


class Server:
    """`python3 -m http.server` on 127.0.0.1, serving `folder`. The first start lets the system
    pick a free port; a start after a stop takes the same one again, as a page's origin (and so its
    storage and its service worker) is its port's."""

    def __init__(self, folder, log):
        self.folder = folder
        self.port = 0
        self.process = None
        self.log = log

    def start(self):
        with open(self.log, "a") as log:
            self.process = subprocess.Popen(
                [sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", self.folder,
                 str(self.port)],
                stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"port (\d+)", line)
        if not found:
            self.stop()
            raise RuntimeError(f"the static server did not start: {line!r}")
        self.port = int(found.group(1))
        # The server prints nothing else on standard output; its requests go to standard error.
        return self

    def url(self, path="index.html"):
        return f"http://127.0.0.1:{self.port}/{path}"

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        if self.process:
            self.process.stdout.close()
        self.process = None

    def requests(self):
        """The paths asked of the server so far, as its log has them."""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return re.findall(r'"GET (\S+) HTTP', f.read())


class Browser:
    """One start of headless chromium with the profile in `profile`."""

    def __init__(self, profile, artifacts, arguments=()):
        self.artifacts = artifacts
        self.profile = profile
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1024,900",
                         f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
                         "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                         *arguments):
            options.add_argument(argument)
        service = Service(CHROMEDRIVER, log_path=os.path.join(artifacts, "chromedriver.log"))
        os.makedirs(artifacts, exist_ok=True)
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(LIMIT)

    # --- the page ---------------------------------------------------------------------------------
    def open(self, url):
        self.driver.get(url)

    def page(self, field):
        """A field of window.starquillPage; None before the page has made it."""
        return self.driver.execute_script(
            "return window.starquillPage ? window.starquillPage[arguments[0]] : null;", field)

    def wait_status(self, status, limit=LIMIT):
        def reached():
            error = self.page("error")
            if error and status != "ended":
                raise AssertionError(f"the page reports an error: {error}")
            return self.page("status") == status
        wait_for(reached, limit, f"the page's status {status!r} (it is {self.page('status')!r})")

    def wait_frames(self, more=30, limit=LIMIT):
        """Waits until the page has shown `more` frames beyond those it had shown: it plays."""
        start = self.page("frames") or 0
        wait_for(lambda: (self.page("frames") or 0) >= start + more, limit, f"{more} more frames")

    def text(self):
        """What the page says besides its canvas (its messages included)."""
        return self.driver.execute_script("return document.body.innerText;")

    def message(self):
        return self.driver.execute_script(
            "const m = document.getElementById('message'); return m ? m.textContent : '';")

    def wait_said(self, words, limit=LIMIT):
        return wait_for(lambda: words in self.text(), limit, f"the page saying {words!r}; it says {self.text()!r}")

    def element(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def shown(self, css):
        found = self.driver.find_elements(By.CSS_SELECTOR, css)
        return bool(found) and found[0].is_displayed()

    # --- the player's keys ------------------------------------------------------------------------
    def focus_canvas(self):
        # Focused as a click on it does, without the click's wait for the page's next paint, which
        # takes seconds on a loaded machine while the game's clock runs.
        self.driver.execute_script("document.getElementById('canvas').focus();")

    def type(self, text):
        """Types into the canvas as a player does; ActionChains sends each key down and up."""
        self.focus_canvas()
        ActionChains(self.driver).send_keys(text).perform()

    def key(self, *keys):
        """Presses keys by the names the desktop tests give them (X's: Return, BackSpace, Escape)
        or as Selenium's Keys."""
        self.type("".join(X_KEYS.get(key, key) for key in keys))

    def answer(self, text):
        """Types an answer and confirms it with Enter, in one go."""
        self.type(text + Keys.ENTER)

    # --- the canvas's frames ----------------------------------------------------------------------
    def screenshot(self, name):
        """The canvas as shown, kept as name.png, and returned as an 800 x 600 picture
        (width, height, rgb), scaled as the page scaled it to fit."""
        path = os.path.join(self.artifacts, name + ".png")
        png = base64.b64decode(self.element("#canvas").screenshot_as_base64)
        with open(path, "wb") as f:
            f.write(png)
        # A canvas partly out of view is cut to what is in view, which no scaling makes whole.
        width, height = struct.unpack(">II", png[16:24])
        if abs(width * HEIGHT - height * WIDTH) > 0.02 * height * WIDTH:
            raise AssertionError(f"the canvas's screenshot is {width} x {height}, not 4:3: is it all in view?")
        return read_picture(path, "-resize", f"{WIDTH}x{HEIGHT}!")

    def wait_picture(self, name, test, limit=LIMIT):
        """Takes screenshots until test(picture) holds (the frame wanted has been shown)."""
        def shot():
            picture = self.screenshot(name)
            return picture if test(picture) else None
        return wait_for(shot, limit, f"the screen {name!r}", interval=0.2)

    def quit(self):
        """Ends the browser as closing its window does."""
        try:
            self.driver.quit()
        except WebDriverException:
            pass


def assert_asks_from(test, browser, full_name):
    """Term Mode with a one-question list: twelve answers of its full name are hits, which leave
    the ship up; twelve misses then bring it down."""
    choose_mode(browser, 2)
    for _ in range(12):
        answer(browser, full_name)
    browser.wait_frames()
    test.assertFalse(name_prompt_shown(browser.screenshot("after-twelve-answers")),
                     f"{full_name!r} was not the answer to the player's list")
    miss_until_game_over(browser)


class WebTestCase(unittest.TestCase):
    """A test with its own folder, a server of the site and browsers started on demand."""

    site = SITE

    def setUp(self):
        if not os.path.exists(os.path.join(self.site, "index.html")):
            self.fail(f"no site to serve: {self.site}/index.html is missing (make web builds it)")
        self.tmp = tempfile.mkdtemp(prefix="starquill-web-")
        self.artifacts = os.path.join(ARTIFACTS, self.id().split(".", 1)[-1])
        shutil.rmtree(self.artifacts, ignore_errors=True)
        os.makedirs(self.artifacts)
        self.servers = []
        self.browsers = []

    def tearDown(self):
        for browser in self.browsers:
            browser.quit()
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def copy_site(self, extra=None):
        """A copy of the site to change or to add files to: `extra` is {name: bytes or text}."""
        folder = os.path.join(self.tmp, "site")
        shutil.copytree(self.site, folder)
        for name, data in (extra or {}).items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data.encode() if isinstance(data, str) else data)
        return folder

    def serve(self, folder=None):
        server = Server(folder or self.site, os.path.join(self.artifacts, f"server-{len(self.servers)}.log")).start()
        self.servers.append(server)
        return server

    def profile(self, name="profile"):
        return os.path.join(self.tmp, name)

    def start_browser(self, profile=None, arguments=()):
        """Chromium on `profile` (the test's own by default), with further command-line arguments."""
        browser = Browser(profile or self.profile(), self.artifacts, arguments)
        self.browsers.append(browser)
        return browser

    def restart(self, browser):
        """The browser ended and started again on the same profile, as a player's restart."""
        browser.quit()
        self.browsers.remove(browser)
        return self.start_browser(browser.profile)

    def play(self, server, path="index.html"):
        """A browser on the test's profile that has opened `path` and whose game plays."""
        browser = self.start_browser()
        browser.open(server.url(path))
        browser.wait_status("playing")
        browser.wait_frames()
        return browser

    def open_one_question(self):
        """(server, browser): a copy of the site with a one-question list beside the page, opened
        by the teacher's link and made the player's list with Enter, and the menu shown. Every
        answer's outcome is then known."""
        server = self.serve(self.copy_site({"one.txt": ONE_QUESTION}))
        browser = self.play(server, "index.html?list=one.txt")
        browser.wait_picture("list-window", list_window_shown)
        browser.key("Return")
        browser.wait_picture("menu", menu_shown)
        return server, browser
