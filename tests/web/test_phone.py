"""The page on a phone, in Chromium's phone emulation (its DevTools protocol's, as chromedriver's
mobileEmulation sets it): a tap on the game focuses the page's text field, what an Android
keyboard types there (a key press with the key code 229, then the text) reaches the game once
however it comes, the canvas stays whole in view and as large as fits at phone sizes, upright, on
its side and with the keyboard up, and the list window's keys and scrolling have a touch way. The
page tells the player once how to keep scores that the browser may clear."""

import unittest

from browser_harness import ChromiumBrowser, Keys, WebTestCase, count_pixels, wait_for
from screens import (board_rows, choose_mode, enter_name, list_window_shown, menu_shown,
                     miss_until_game_over)

# A phone held upright, as a common Android phone's view is.
UPRIGHT = (390, 844)
INPUT_METHOD_KEY = 229
FULL_NAME = "central processing unit"


def is_green(rgb):
    """The answer's green, as dimmed under the play screen's box."""
    r, g, b = rgb
    return g > 90 and g > 2 * max(r, b)


def answered(picture):
    """What the play screen says of the last answer, in green above the input line: "Hit!" or
    the longer "Incorrect! Try again."; None before any."""
    if count_pixels(picture, (150, 485, 300, 515), is_green) > 30:
        return "miss"
    if count_pixels(picture, (50, 485, 100, 515), is_green) > 30:
        return "hit"
    return None


def findings(picture):
    """The list window's box of findings, as bytes to compare one frame's with another's."""
    width, _, rgb = picture
    rows = (rgb[(y * width + 20) * 3:(y * width + 780) * 3] for y in range(250, 520))
    return b"".join(rows)


class Phone(ChromiumBrowser):
    """Chromium as a phone with a touch screen and no keyboard: the player taps the game, and types
    on an on-screen keyboard as Android's send it."""

    def __init__(self, profile, artifacts, arguments=()):
        super().__init__(profile, artifacts, arguments)
        self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        self.view(*UPRIGHT)

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def view(self, width, height):
        """The view's size in CSS pixels, as the phone is held, or with a keyboard taking part of
        it."""
        orientation = {"type": "landscapePrimary", "angle": 90} if width > height else {"type": "portraitPrimary", "angle": 0}
        self.cdp("Emulation.setDeviceMetricsOverride", {"width": width, "height": height, "deviceScaleFactor": 2,
                                                        "mobile": True, "screenOrientation": orientation})
        # The page has had the resize once its layout says so (a page with no viewport of its own,
        # as the blank one before the game's, is laid out wider).
        wait_for(lambda: self.driver.execute_script("""
            const [width, height] = arguments;
            return !document.querySelector('meta[name="viewport"]') ||
                Math.round(visualViewport.width) === width && Math.round(visualViewport.height) === height;""",
            width, height), what=f"a view of {width} x {height}")

    def layout(self):
        """Where the page's parts stand in the view (None for one not shown)."""
        return self.driver.execute_script("""
            function box(element) {
                const r = element.getBoundingClientRect();
                if (!r.width || !r.height) return null;
                return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
            }
            const byId = id => box(document.getElementById(id));
            const all = css => Array.from(document.querySelectorAll(css), box);
            return { view: { width: visualViewport.width, height: visualViewport.height, scale: visualViewport.scale,
                             top: visualViewport.offsetTop },
                     scrolled: scrollX + scrollY, canvas: byId("canvas"), bar: byId("bar"), keys: byId("touch-keys"),
                     message: byId("message"), buttons: all("#touch-keys button"),
                     controls: all("#bar input, #bar select"),
                     fonts: Array.from(document.querySelectorAll("input, select"),
                                       e => parseFloat(getComputedStyle(e).fontSize)) };""")

    # --- the finger ---------------------------------------------------------------------------
    def touch(self, kind, x=None, y=None):
        points = [] if x is None else [{"x": x, "y": y}]
        self.cdp("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def tap(self, css):
        x, y = self.driver.execute_script("""
            const r = document.querySelector(arguments[0]).getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];""", css)
        self.touch("touchStart", x, y)
        self.touch("touchEnd")

    def drag(self, lines):
        """A finger's drag up the canvas (down for lines < 0), by as many of the findings' lines."""
        canvas = self.layout()["canvas"]
        x, y = canvas["left"] + canvas["width"] / 2, canvas["top"] + canvas["height"] / 2
        step = -lines * canvas["height"] * 20 / 600 / 4
        self.touch("touchStart", x, y)
        for n in range(1, 5):
            self.touch("touchMove", x, y + n * step)
        self.touch("touchEnd")

    def focused(self):
        return self.driver.execute_script("return document.activeElement && document.activeElement.id;")

    def raise_keyboard(self):
        if self.focused() != "typing":
            self.tap("#canvas")
            wait_for(lambda: self.focused() == "typing", what="the text field focused by a tap")

    # --- the on-screen keyboard ---------------------------------------------------------------
    def key_event(self, kind, key, key_code=INPUT_METHOD_KEY, **more):
        self.cdp("Input.dispatchKeyEvent", {"type": kind, "key": key, "windowsVirtualKeyCode": key_code, **more})

    def commit(self, text, commands=()):
        """An input method's key press, and the text it commits with it (a letter, or a word that
        predictive text puts in at once), or the editing commands it runs."""
        self.key_event("rawKeyDown", "Unidentified", commands=list(commands))
        if text:
            self.cdp("Input.insertText", {"text": text})
        self.key_event("keyUp", "Unidentified")

    def compose(self, word):
        """A word composed a letter at a time, as a keyboard with suggestions does, then committed."""
        for n in range(1, len(word) + 1):
            self.cdp("Input.imeSetComposition", {"text": word[:n], "selectionStart": n, "selectionEnd": n})
        self.commit(word)

    def press(self, key, key_code, text=None):
        """A key that the keyboard sends as a key (Enter or Go, Backspace in an empty field), or
        with `text`, a key that types it."""
        code = key if len(key) > 1 else "Space" if key == " " else f"Key{key.upper()}"
        more = {"text": text} if text else {}
        self.key_event("keyDown" if text else "rawKeyDown", key, key_code, code=code, **more)
        self.key_event("keyUp", key, key_code, code=code)

    def type(self, text):
        """Types as a phone's player does: a tap on the game if the keyboard is not up, then each
        letter committed by the keyboard; Enter and Backspace as its keys; Escape on the page's
        own button."""
        self.raise_keyboard()
        for character in text:
            if character == Keys.ENTER:
                self.press("Enter", 13)
            elif character == Keys.BACKSPACE:
                self.press("Backspace", 8)
            elif character == Keys.ESCAPE:
                self.tap('#touch-keys [data-key="Escape"]')
            else:
                self.commit(character)


def with_the_key_and_the_text(phone, text):
    """A browser that sends a key press and then puts its text into the field too (the field's
    own input is not cancelled with the key press): each comes as a keyboard's key would."""
    phone.driver.execute_script("""
        const field = document.getElementById("typing");
        for (const key of arguments[0]) {
            const code = "Key" + key.toUpperCase();
            field.dispatchEvent(new KeyboardEvent("keydown", { key, code, bubbles: true, cancelable: true }));
            field.value += key;
            field.dispatchEvent(new InputEvent("input", { inputType: "insertText", data: key, bubbles: true }));
            field.dispatchEvent(new KeyboardEvent("keyup", { key, code, bubbles: true, cancelable: true }));
        }""", text)


# The ways a phone's keyboard types the answer and confirms it; each must reach the game once.
WAYS_TO_TYPE = {
    "letters one at a time": lambda p: ([p.commit(c) for c in FULL_NAME], p.press("Enter", 13)),
    "words at once, Enter by the input method": lambda p: (
        [p.commit(w) for w in ("central", " processing", " unit")], p.commit("", ["insertNewline"])),
    "words composed, then committed": lambda p: (
        [p.compose(w) for w in ("central", " processing", " unit")], p.press("Enter", 13)),
    "Backspace as a key": lambda p: (
        p.commit("centrax"), p.press("Backspace", 8), p.commit("l processing unit"), p.press("Enter", 13)),
    "Backspace by the input method": lambda p: (
        p.commit("centrax"), p.commit("", ["deleteBackward"]), p.commit("l processing unit"), p.press("Enter", 13)),
    "a keyboard's keys in the field": lambda p: (
        [p.press(c, ord(c.upper()) if c != " " else 32, text=c) for c in FULL_NAME], p.press("Enter", 13)),
    "a key and its text both": lambda p: (with_the_key_and_the_text(p, FULL_NAME), p.press("Enter", 13)),
}


class PhoneTestCase(WebTestCase):
    def start_browser(self, profile=None, arguments=()):
        browser = Phone(profile or self.profile(), self.artifacts, arguments)
        self.browsers.append(browser)
        return browser


class TypingTest(PhoneTestCase):
    def test_each_way_of_typing_reaches_the_game_once_and_a_game_goes_to_the_board(self):
        _, phone = self.open_one_question()
        choose_mode(phone, 2)
        for way, typed in WAYS_TO_TYPE.items():
            with self.subTest(way=way):
                # A miss first, so that the answer's own outcome is shown after it.
                phone.answer("x")
                phone.wait_picture("missed", lambda picture: answered(picture) == "miss")
                phone.raise_keyboard()
                typed(phone)
                phone.wait_frames(20)
                self.assertEqual(answered(phone.screenshot(f"answer-{way}")), "hit",
                                 f"{way}: the answer did not reach the game as typed")
        miss_until_game_over(phone)
        self.assertEqual(board_rows(enter_name(phone, "Ann")), 1)


class LayoutTest(PhoneTestCase):
    def assert_fits(self, phone, what):
        layout = phone.layout()
        view, canvas = layout["view"], layout["canvas"]
        self.assertEqual((view["scale"], view["top"], layout["scrolled"]), (1, 0, 0), f"{what}: zoomed or scrolled")
        self.assertGreaterEqual(canvas["left"], -0.5, what)
        self.assertGreaterEqual(canvas["top"], -0.5, what)
        self.assertLessEqual(canvas["right"], view["width"] + 0.5, what)
        self.assertLessEqual(canvas["bottom"], view["height"] + 0.5, what)
        self.assertAlmostEqual(canvas["width"] * 3, canvas["height"] * 4, delta=4, msg=what)
        # As large as fits beside what the page shows with it: the bar and the messages above and
        # below, the keys below it or at its side.
        keys = layout["keys"]
        beside = keys and keys["left"] >= canvas["right"] - 1
        room_width = view["width"] - (keys["width"] if beside else 0)
        room_height = view["height"] - sum(part["height"] for part in (layout["bar"], layout["message"])
                                           if part) - (keys["height"] if keys and not beside else 0)
        self.assertAlmostEqual(canvas["width"], min(room_width, room_height * 4 / 3), delta=2, msg=what)
        # A finger's size for the keys and the pickers, and all in view.
        for control in layout["buttons"] + (layout["controls"] if layout["bar"] else []):
            self.assertGreaterEqual(min(control["width"], control["height"]), 44, what)
            self.assertLessEqual(control["bottom"], view["height"] + 0.5, what)
            self.assertLessEqual(control["right"], view["width"] + 0.5, what)
        return layout

    def test_the_canvas_is_whole_and_as_large_as_fits_at_phone_sizes_and_with_the_keyboard_up(self):
        phone = self.play(self.serve())
        phone.raise_keyboard()
        # No phone zooms in on a field whose text is 16 pixels or more.
        self.assertGreaterEqual(min(phone.layout()["fonts"]), 16)
        for width, height in ((360, 640), (390, 844), (430, 932)):
            for held, (w, h) in (("upright", (width, height)), ("on its side", (height, width))):
                phone.view(w, h)
                shown = self.assert_fits(phone, f"{w} x {h}")
                self.assertTrue(shown["bar"], f"{w} x {h}: the bar is hidden without a keyboard")
                phone.view(w, h // 2)
                self.assert_fits(phone, f"{w} x {h // 2}, with the keyboard up")
                self.assertEqual(phone.focused(), "typing")
        phone.screenshot("keyboard-up")


class ListWindowByTouchTest(PhoneTestCase):
    def test_a_finger_and_the_touch_keys_scroll_the_findings_and_escape_closes(self):
        # A header that the import does not know, then 40 rows that cannot be typed: many findings.
        rows = ["Begriff;Erklärung"] + [f"K{n};Größe {n}" for n in range(2, 42)]
        server = self.serve(self.copy_site({"many.csv": ("\r\n".join(rows) + "\r\n").encode("cp1252")}))
        phone = self.play(server, "index.html?list=many.csv")
        first = findings(phone.wait_picture("list-window", list_window_shown))

        def changed(name):
            return phone.wait_picture(name, lambda picture: findings(picture) != first)

        def back(name):
            phone.wait_picture(name, lambda picture: findings(picture) == first)

        for name, there, back_again in (
                ("a finger's drag", lambda: phone.drag(3), lambda: phone.drag(-3)),
                ("the arrows", lambda: phone.tap('[data-key="ArrowDown"]'), lambda: phone.tap('[data-key="ArrowUp"]')),
                ("the pages", lambda: phone.tap('[data-key="PageDown"]'), lambda: phone.tap('[data-key="PageUp"]'))):
            with self.subTest(way=name):
                there()
                changed(f"findings-{name}-down")
                back_again()
                back(f"findings-{name}-up")
        phone.type(Keys.ESCAPE)
        # The list window left with nothing changed, as Escape does: the page's game ends there.
        phone.wait_status("ended")
        phone.element("#play-again").click()
        phone.wait_picture("menu", menu_shown)


class ScoresKeptTest(WebTestCase):
    NOTICE = "add it to your Home Screen or Dock"

    def test_where_storage_may_be_cleared_the_page_says_how_to_keep_scores_once(self):
        # Headless Chromium grants no storage that lasts.
        server = self.serve()
        browser = self.play(server)
        wait_for(lambda: browser.page("lasting") is False, what="the browser's answer on lasting storage")
        browser.wait_said(self.NOTICE)
        browser.open(server.url())
        browser.wait_status("playing")
        wait_for(lambda: browser.page("lasting") is False, what="the browser's answer on lasting storage")
        self.assertNotIn(self.NOTICE, browser.text(), "told again on a later visit")

        # A browser that grants it says nothing of it.
        granted = self.start_browser(self.profile("granted"))
        granted.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            navigator.storage.persist = () => Promise.resolve(true);
            navigator.storage.persisted = () => Promise.resolve(true);"""})
        granted.open(server.url())
        granted.wait_status("playing")
        wait_for(lambda: granted.page("lasting") is True, what="lasting storage granted")
        self.assertNotIn(self.NOTICE, granted.text())


if __name__ == "__main__":
    unittest.main()
