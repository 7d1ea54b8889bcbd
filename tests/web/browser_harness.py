"""Plays the browser build the way a player does, for the browser's tests.

Each test gets a folder of its own: a copy of the site when it changes one, its browser profile (a
--user-data-dir, which a second start of the browser may take again, as a restart does), and its
screenshots in build/web-tests/TEST/. The site is served on 127.0.0.1, on a port the server picks,
by Python's plain static server. The browser is the engine that STARQUILL_ENGINE names, each
driven through the same Browser API: chromium (the default), headless through chromium-driver and
Selenium; webkit, WebKitGTK's MiniBrowser through WebKitWebDriver and Selenium; firefox, Firefox
ESR through its own Marionette protocol (Debian has no geckodriver). The last two draw WebGL only
with a display, and get an Xvfb of their own. Keys go to the canvas as a player's do; the canvas's frames are read as 800 x 600
pictures, so that the desktop tests' looks (tests/e2e/screens.py) hold for them. Everything waits
for conditions with generous limits; nothing is timed.

The page is read through what it offers for it: window.starquillPage (status "loading", "playing"
or "ended"; frames; storage "kept" or "not kept"; error), #message, #play-again, #open-list and
#deck.

Environment:
  STARQUILL_WEB_SITE       the folder served (build/web of this clone)
  STARQUILL_WEB_ARTIFACTS  where screenshots are kept (build/web-tests of this clone)
  STARQUILL_WEB_LIMIT      the longest wait for one condition, in seconds (60)
  STARQUILL_ENGINE         chromium (the default), webkit or firefox
  STARQUILL_CHROMIUM, STARQUILL_CHROMEDRIVER  the browser and its driver (Debian's)
  STARQUILL_MINIBROWSER, STARQUILL_WEBKITDRIVER, STARQUILL_FIREFOX  the other engines' (Debian's)
  STARQUILL_PROGRAM, STARQUILL_ASSETS  the desktop program and its files, whose frames the page's
                           are compared with (build/debug's, and assets/)
"""

import base64
import itertools
import json
import os
import re
import shutil
import socket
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

from harness import VirtualDisplay, count_pixels, is_white, read_picture, wait_for  # noqa: E402  (tests/e2e's)
from screens import (ONE_QUESTION, answer, choose_mode, list_window_shown, menu_shown,  # noqa: E402
                     miss_until_game_over, name_prompt_shown)

from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.remote.remote_connection import RemoteConnection  # noqa: E402
from selenium.webdriver.webkitgtk.options import Options as WebKitOptions  # noqa: E402
from selenium.webdriver.webkitgtk.service import Service as WebKitService  # noqa: E402

SITE = os.environ.get("STARQUILL_WEB_SITE") or os.path.join(REPOSITORY, "build", "web")
ARTIFACTS = os.environ.get("STARQUILL_WEB_ARTIFACTS") or os.path.join(REPOSITORY, "build", "web-tests")
LIMIT = float(os.environ.get("STARQUILL_WEB_LIMIT", "60"))
CHROMIUM = os.environ.get("STARQUILL_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("STARQUILL_CHROMEDRIVER", "/usr/bin/chromedriver")
MINIBROWSER = os.environ.get("STARQUILL_MINIBROWSER", "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser")
WEBKITDRIVER = os.environ.get("STARQUILL_WEBKITDRIVER", "/usr/bin/WebKitWebDriver")
FIREFOX = os.environ.get("STARQUILL_FIREFOX", "/usr/bin/firefox-esr")
ENGINE = os.environ.get("STARQUILL_ENGINE", "chromium")
FIXTURES = os.path.join(HERE, "fixtures")

# A command that the driver does not answer (a browser stuck on a loaded machine) fails the test
# after this long, rather than waiting for ever.
RemoteConnection.set_timeout(4 * LIMIT)

# The desktop tests' names of keys (xdotool's, X's), as Selenium sends them.
X_KEYS = {"Return": Keys.ENTER, "BackSpace": Keys.BACKSPACE, "Escape": Keys.ESCAPE, "Tab": Keys.TAB}

# The frame as the desktop's window has it.
WIDTH, HEIGHT = 800, 600

__all__ = ["ARTIFACTS", "Browser", "ENGINE", "FIXTURES", "Keys", "LIMIT", "REPOSITORY", "SITE", "Server",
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


def read_text(path):
    """The file's text without its ends' spaces, or "" while there is no such file."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


# Firefox's own remote protocol, Marionette: a JSON list for each command, [0, id, name, params],
# answered [1, id, error, result], each prefixed by its length in bytes and a colon. The commands
# are WebDriver's, under the names Firefox gives them; this client answers the few calls the
# Browser makes of a Selenium driver.
WEB_ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class MarionetteElement:
    def __init__(self, client, reference):
        self.client = client
        self.id = reference[WEB_ELEMENT]

    def click(self):
        self.client.command("WebDriver:ElementClick", id=self.id)

    def send_keys(self, text):
        self.client.command("WebDriver:ElementSendKeys", id=self.id, text=text)

    def is_displayed(self):
        return self.client.command("WebDriver:IsElementDisplayed", id=self.id)["value"]

    @property
    def screenshot_as_base64(self):
        return self.client.command("WebDriver:TakeScreenshot", id=self.id, full=False, hash=False)["value"]


class MarionetteWindows:
    def __init__(self, client):
        self.client = client

    def new_window(self, kind="tab"):
        handle = self.client.command("WebDriver:NewWindow", type=kind)["handle"]
        self.client.command("WebDriver:SwitchToWindow", handle=handle, focus=True)


class Marionette:
    """firefox-esr started on `profile` with Marionette on, and a session of it."""

    def __init__(self, profile, env, log, arguments=()):
        os.makedirs(profile, exist_ok=True)
        # Port 0: Firefox picks a free one and writes it to MarionetteActivePort in the profile.
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in (("marionette.port", 0), ("browser.shell.checkDefaultBrowser", False),
                                ("browser.startup.page", 0), ("browser.aboutwelcome.enabled", False),
                                ("browser.sessionstore.resume_from_crash", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("app.update.disabledForTesting", True)):
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        active = os.path.join(profile, "MarionetteActivePort")
        if os.path.exists(active):
            os.remove(active)
        self.process = subprocess.Popen(
            [FIREFOX, "--marionette", "--no-remote", "--profile", profile, "--width", "1024", "--height", "900",
             *arguments], env=env, stdout=log, stderr=log)
        self.ids = itertools.count(1)
        self.socket = None
        try:
            port = wait_for(lambda: read_text(active), LIMIT, "Firefox's Marionette port")
            self.socket = socket.create_connection(("127.0.0.1", int(port)), timeout=4 * LIMIT)
            self.buffer = b""
            self.receive()  # the server's greeting
            self.command("WebDriver:NewSession", capabilities={"alwaysMatch": {"acceptInsecureCerts": True}})
        except Exception:
            self.quit()
            raise
        self.switch_to = MarionetteWindows(self)

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.read_more()
        length, _, rest = self.buffer.partition(b":")
        length = int(length)
        while len(rest) < length:
            rest += self.read_more()
        self.buffer = rest[length:]
        return json.loads(rest[:length])

    def read_more(self):
        data = self.socket.recv(1 << 16)
        if not data:
            raise WebDriverException("Firefox closed its Marionette connection")
        return data

    def command(self, name, **params):
        number = next(self.ids)
        data = json.dumps([0, number, name, params]).encode()
        self.socket.sendall(str(len(data)).encode() + b":" + data)
        while True:
            kind, answered, error, result = self.receive()
            if kind == 1 and answered == number:
                break
        if error:
            raise WebDriverException(f"{name}: {error.get('error')}: {error.get('message')}")
        return result

    # --- what the Browser asks of a driver ---
    def set_script_timeout(self, seconds):
        self.command("WebDriver:SetTimeouts", script=int(seconds * 1000))

    def get(self, url):
        self.command("WebDriver:Navigate", url=url)

    def refresh(self):
        self.command("WebDriver:Refresh")

    def execute_script(self, script, *args):
        return self.command("WebDriver:ExecuteScript", script=script, args=list(args))["value"]

    def execute_async_script(self, script, *args):
        return self.command("WebDriver:ExecuteAsyncScript", script=script, args=list(args))["value"]

    def find_elements(self, by, css):
        assert by == By.CSS_SELECTOR
        return [MarionetteElement(self, found)
                for found in self.command("WebDriver:FindElements", using="css selector", value=css)]

    def find_element(self, by, css):
        assert by == By.CSS_SELECTOR
        return MarionetteElement(self, self.command("WebDriver:FindElement", using="css selector",
                                                     value=css)["value"])

    def perform_keys(self, text):
        """Each character down and up, as WebDriver's key actions (Selenium's Keys are the same
        code points)."""
        actions = [{"type": kind, "value": key} for key in text for kind in ("keyDown", "keyUp")]
        self.command("WebDriver:PerformActions", actions=[{"type": "key", "id": "keyboard", "actions": actions}])
        self.command("WebDriver:ReleaseActions")

    def quit(self):
        """Ends Firefox as closing its window does, and waits until it has."""
        try:
            if self.socket:
                self.command("Marionette:Quit", flags=["eAttemptQuit"])
        except (WebDriverException, OSError):
            pass
        finally:
            if self.socket:
                self.socket.close()
            try:
                self.process.wait(LIMIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Browser:
    """One start of a browser with its profile in `profile`, driven through a WebDriver (Selenium's,
    or one that answers the same calls); the engines' own starts are the subclasses."""

    def __init__(self, profile, artifacts):
        self.artifacts = artifacts
        self.profile = profile
        os.makedirs(artifacts, exist_ok=True)

    def send_keys(self, text):
        """Sends keys to the focused element; ActionChains sends each key down and up."""
        ActionChains(self.driver).send_keys(text).perform()

    def stop(self):
        """What the browser's start left besides the driver (a display)."""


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
        self.send_keys(text)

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
        except (WebDriverException, OSError):
            pass
        finally:
            self.stop()


class ChromiumBrowser(Browser):
    """Headless chromium through chromium-driver."""

    def __init__(self, profile, artifacts, arguments=()):
        super().__init__(profile, artifacts)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--window-size=1024,900",
                         f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
                         "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
                         *arguments):
            options.add_argument(argument)
        service = Service(CHROMEDRIVER, log_path=os.path.join(artifacts, "chromedriver.log"))
        self.driver = webdriver.Chrome(service=service, options=options)
        self.driver.set_script_timeout(LIMIT)


class WebKitBrowser(Browser):
    """WebKitGTK's MiniBrowser through WebKitWebDriver, on an Xvfb of its own. In automation the
    MiniBrowser keeps its storage in memory, for as long as it runs: `profile` is only where its
    files would be."""

    def __init__(self, profile, artifacts, arguments=()):
        super().__init__(profile, artifacts)
        self.display = VirtualDisplay()
        options = WebKitOptions()
        options.binary_location = MINIBROWSER
        for argument in ("--automation", *arguments):
            options.add_argument(argument)
        self.service = WebKitService(WEBKITDRIVER, log_path=os.path.join(artifacts, "webkitdriver.log"),
                                     env=self.display.env({"XDG_DATA_HOME": profile, "XDG_CACHE_HOME": profile}))
        try:
            self.service.start()
            self.driver = webdriver.Remote(command_executor=self.service.service_url, options=options)
            self.driver.set_script_timeout(LIMIT)
            self.driver.set_window_rect(0, 0, 1024, 900)
        except Exception:
            self.stop()
            raise

    def stop(self):
        self.service.stop()
        self.display.stop()


class FirefoxBrowser(Browser):
    """Firefox ESR on an Xvfb of its own, driven through Marionette; with --headless, on no display
    at all, where it has no WebGL."""

    def __init__(self, profile, artifacts, arguments=()):
        super().__init__(profile, artifacts)
        self.display = None if "--headless" in arguments else VirtualDisplay()
        self.log = open(os.path.join(artifacts, "firefox.log"), "ab")
        env = self.display.env() if self.display else {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        try:
            self.driver = Marionette(profile, env, self.log, arguments)
            self.driver.set_script_timeout(LIMIT)
        except Exception:
            self.stop()
            raise

    def send_keys(self, text):
        self.driver.perform_keys(text)

    def stop(self):
        if self.display:
            self.display.stop()
        self.log.close()


ENGINES = {"chromium": ChromiumBrowser, "webkit": WebKitBrowser, "firefox": FirefoxBrowser}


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
        """The engine's browser on `profile` (the test's own by default), with further command-line
        arguments."""
        browser = ENGINES[ENGINE](profile or self.profile(), self.artifacts, arguments)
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
