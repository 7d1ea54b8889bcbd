"""The player's own questions in the page: a list opened by the control, by a drop and by the
teacher's link shows the list window, where Enter makes it the player's list and Escape changes
nothing; a file the launcher refuses, and a link that the server cannot answer, change nothing and
say why."""

import codecs
import os
import unittest

from selenium.webdriver.support.ui import Select

from browser_harness import REPOSITORY, WebTestCase, assert_asks_from, wait_for
from screens import enter_name, list_window_shown, menu_shown

OTHER_LIST = "NTP,Network Time Protocol\n"
# Where the page keeps the player's folder, as the launcher's rules put it for the page's HOME.
PLAYERS_LIST = "/home/web_user/.local/share/starquill/acronyms.txt"


def deck(name):
    with open(os.path.join(REPOSITORY, "assets", "decks", f"{name}.txt"), "rb") as f:
        return f.read()


def players_list(browser):
    """The player's list as the running program's files hold it, or None while there is none."""
    data = browser.driver.execute_script("""
        try { return Array.from(FS.readFile(arguments[0])); } catch (e) { return null; }""", PLAYERS_LIST)
    return None if data is None else bytes(data)


def drop(browser, name, data):
    """Drops a file on the canvas as a file manager's drag does: dragenter, dragover and drop with
    the file in their DataTransfer."""
    browser.driver.execute_script("""
        const [name, bytes] = arguments;
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name, { type: "text/plain" }));
        const canvas = document.getElementById("canvas");
        for (const type of ["dragenter", "dragover", "drop"]) {
            canvas.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
        }""", name, list(data))


def back_to_the_menu(browser, escape):
    """Wherever the page goes once a file is opened, back to the game's menu: with `escape`, the
    list window left with Escape while it shows; playing again where the page says that the game
    has ended."""
    def menu():
        if browser.page("status") == "ended":
            browser.element("#play-again").click()
            return False
        picture = browser.screenshot("menu-after-list")
        if escape and list_window_shown(picture):
            browser.key("Escape")
            return False
        return menu_shown(picture)
    wait_for(menu, what="the menu after the list window", interval=0.2)


class OpenListTest(WebTestCase):
    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def test_the_control_then_a_drop_with_escape_and_enter(self):
        # The link's list first (open_one_question), then another by the control and by a drop.
        _, browser = self.open_one_question()
        other = self.write("Other list.txt", OTHER_LIST)

        browser.element("#open-list").send_keys(other)
        browser.wait_picture("list-window-control", list_window_shown)
        back_to_the_menu(browser, escape=True)
        assert_asks_from(self, browser, "central processing unit")
        enter_name(browser, "")
        browser.type("y")

        drop(browser, "Other list.txt", OTHER_LIST.encode())
        browser.wait_picture("list-window-drop", list_window_shown)
        browser.key("Return")
        back_to_the_menu(browser, escape=False)
        assert_asks_from(self, browser, "network time protocol")

    def test_refused_files_and_a_link_that_gives_404_change_nothing_and_say_why(self):
        server, browser = self.open_one_question()
        with open(os.path.join(REPOSITORY, "assets", "starquill.png"), "rb") as f:
            picture = f.read()
        # The launcher's own words.
        cases = [
            ("empty.txt", b"", "it is empty"),
            ("utf16.txt", codecs.BOM_UTF16_LE + OTHER_LIST.encode("utf-16-le"),
             "it is UTF-16 text, which Starquill does not read: save it as UTF-8"),
            ("picture.txt", picture, "it is not text: a picture, a program or other binary data"),
            ("big.txt", b"A,B\n" * (4 * 1024 * 1024 + 1), "larger than any list"),
        ]
        for name, data, words in cases:
            with self.subTest(name=name):
                browser.element("#open-list").send_keys(self.write(name, data))
                browser.wait_said(words)
                back_to_the_menu(browser, escape=True)

        browser.open(server.url("index.html?list=missing.txt"))
        browser.wait_said("404")
        back_to_the_menu(browser, escape=True)
        assert_asks_from(self, browser, "central processing unit")


class DeckTest(WebTestCase):
    def test_a_deck_by_link_and_by_the_chooser_becomes_the_players_list(self):
        server = self.serve()
        browser = self.play(server, "index.html?deck=us-states")
        wait_for(lambda: players_list(browser) == deck("us-states"), what="the US states as the player's list")

        Select(browser.element("#deck")).select_by_value("elements")
        wait_for(lambda: players_list(browser) == deck("elements"), what="the elements as the player's list")

        # A deck that does not ship is named in the page's words, and the list stays as it was.
        browser.open(server.url("index.html?deck=no-such-deck"))
        browser.wait_said("There is no deck \u201cno-such-deck\u201d")
        self.assertEqual(wait_for(lambda: players_list(browser), what="the player's list read back"),
                         deck("elements"))


class TwoTabsTest(WebTestCase):
    def test_a_second_tab_says_that_it_keeps_nothing(self):
        server = self.serve()
        browser = self.play(server)
        self.assertEqual(browser.page("storage"), "kept")
        browser.driver.switch_to.new_window("tab")
        browser.open(server.url())
        browser.wait_said("Starquill is open in another tab")
        self.assertEqual(browser.page("storage"), "not kept")


if __name__ == "__main__":
    unittest.main()
