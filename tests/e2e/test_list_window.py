"""`starquill FILE` as a player meets it in an install, as a file manager starts it: the list window
shows the export, its findings whole and scrolled through with the keys and the wheel, Enter makes
its questions the player's list by use's rule and starts the game asking from them, and Escape
leaves everything as it was.

The CTest registration passes what test_install takes (STARQUILL_INSTALL_PREFIX).
"""

import configparser
import os
import shlex
import shutil
import time
import unittest

import test_install
import harness
from harness import count_pixels, is_white, score_rows
from screens import answer, choose_mode, enter_name, list_window_shown, miss_until_game_over

TITLE = "Starquill: your own questions"
# The player's own list before the file is opened.
OWN_LIST = b"MTU,Maximum Transmission Unit\nDNS,Domain Name System\n"


def findings_box(picture):
    """The pixels of the box of findings, its heading and command included."""
    width, _, rgb = picture
    return b"".join(rgb[(y * width + 20) * 3:(y * width + 780) * 3] for y in range(250, 520))


def finding_row(line, left, right):
    """The part from `left` to `right` of the box's line `line` (0 the first under its heading)."""
    return (left, 278 + 20 * line, right, 296 + 20 * line)


class ListWindowTest(test_install.InstalledGameTest):
    def open_with(self, path, command=None):
        """Starts the launcher with `path` (or `command`), as a desktop does for "Open with", and
        waits for the list window; the game's own window, with its own title, comes only after
        Enter."""
        game = self.start_game(self.elsewhere, wait_window=False, command=command or [self.launcher, path],
                               env={"HOME": self.home})

        game.wait_window(title=TITLE)
        game.wait_picture("list-window", list_window_shown)
        return game

    def write_player_list(self):
        folder = self.player_folder()
        os.makedirs(folder)
        with open(os.path.join(folder, "acronyms.txt"), "wb") as f:
            f.write(OWN_LIST)

    def write_export(self):
        # A flash-card app's export in a folder named in another language, with a row left out.
        folder = os.path.join(self.tmp, "Zoë")
        os.makedirs(folder)
        path = os.path.join(folder, "Netzwerk.tsv")
        with open(path, "w", encoding="utf-8") as f:
            f.write("Term\tDefinition\tTags\r\nNTP\tNetwork Time Protocol\tnet\r\nMTU\t\tnet\r\n")
        return path

    def test_enter_plays_the_exports_questions_and_keeps_the_list_before_as_use_does(self):
        self.write_player_list()
        game = self.open_with(self.write_export())
        game.key("Return")

        # The game's own window: Term Mode shows the acronym of the only question; its full name
        # scores the one hit, and twelve misses then bring the new ship down: 100 - 1200.
        game.wait_window()
        player_list = os.path.join(self.player_folder(), "acronyms.txt")
        self.assertEqual(self.read(player_list), b"NTP,Network Time Protocol\n")
        self.assertEqual(self.read(player_list + ".bak"), OWN_LIST)
        choose_mode(game, 2)
        answer(game, "Network Time Protocol")
        miss_until_game_over(game)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(self.player_folder()), [("Ada", -1100)])
        self.assertIn("The installed game now asks from Netzwerk.tsv: copied to ", game.stdout())

    def test_escape_or_closing_leaves_the_players_list_byte_for_byte(self):
        self.write_player_list()
        before = sorted(os.listdir(self.player_folder()))
        export = self.write_export()
        for leave in ("escape", "close"):
            with self.subTest(leave=leave):
                game = self.open_with(export)
                if leave == "escape":
                    game.key("Escape")
                else:
                    game.request_close()
                self.assertEnds(game, 0)
                self.assertEqual(self.read(os.path.join(self.player_folder(), "acronyms.txt")), OWN_LIST)
                self.assertEqual(sorted(os.listdir(self.player_folder())), before)

    def desktop_command(self, path):
        """The installed desktop entry's command line with `path` put in for its %f, as a desktop
        does: the line split by the entry's quoting rules, and the path one argument of its own
        whatever it holds. The command is found where the desktop's PATH has it."""
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(self.prefix, "share", "applications", self.metainfo().findtext("launchable")),
                   encoding="utf-8")
        words = shlex.split(entry["Desktop Entry"]["Exec"])
        self.assertEqual([word for word in words if "%" in word], ["%f"])
        program = shutil.which(words[0], path=os.path.dirname(self.launcher))
        self.assertEqual(program, self.launcher)
        return [program] + [path if word == "%f" else word for word in words[1:]]

    def test_the_desktop_entrys_command_with_a_file_put_in_opens_the_window_and_enter_plays(self):
        self.write_player_list()
        # A folder whose name a shell would split or end a quote at.
        folder = os.path.join(self.tmp, "Zoë's \"lists\" $HOME")
        export = os.path.join(folder, "Netzwerk.tsv")
        os.renames(self.write_export(), export)
        game = self.open_with(export, self.desktop_command(export))
        game.key("Return")
        game.wait_window()
        self.assertEqual(self.read(os.path.join(self.player_folder(), "acronyms.txt")),
                         b"NTP,Network Time Protocol\n")
        game.request_close()
        self.assertEnds(game, 0)

    def test_a_long_finding_is_shown_whole_and_the_keys_and_the_wheel_scroll_through_all(self):
        # Notepad's "ANSI": a header in German that the import does not know, asked as a question
        # whose finding is longer than a line of the box, then 40 more rows that cannot be typed.
        path = os.path.join(self.tmp, "Wörter.csv")
        rows = ["Begriff;Erklärung"] + [f"K{n};Größe {n}" for n in range(2, 42)]
        with open(path, "wb") as f:
            f.write(("\r\n".join(rows) + "\r\n").encode("cp1252"))
        game = self.open_with(path)
        first = game.screenshot("findings-first")
        # 'Wörter.csv: row 1: "Erklärung" cannot be answered in Term Mode: the byte 0xE4 (not
        # UTF-8, shown as U+00E4) cannot be typed': its first line reaches the box's right side, and
        # the rest stands on the next line, indented, instead of an ellipsis.
        self.assertGreater(count_pixels(first, finding_row(0, 560, 770), is_white), 20)
        self.assertEqual(count_pixels(first, finding_row(1, 30, 48), is_white), 0)
        self.assertGreater(count_pixels(first, finding_row(1, 50, 200), is_white), 20)
        self.assertEqual(count_pixels(first, finding_row(1, 300, 770), is_white), 0)

        def changed(name, since):
            return game.wait_picture(name, lambda picture: findings_box(picture) != findings_box(since))

        def back_to_first(name):
            game.wait_picture(name, lambda picture: findings_box(picture) == findings_box(first))

        for there, back, name in (("Down", "Up", "line"), ("Page_Down", "Page_Up", "page")):
            with self.subTest(keys=name):
                game.key(there)
                changed(f"findings-{name}-down", first)
                game.key(back)
                back_to_first(f"findings-{name}-up")
        with self.subTest(keys="wheel"):
            # X's buttons 5 and 4 turn the wheel down and up, under the pointer, which is over the window.
            game.display.run("xdotool", "click", "5")
            changed("findings-wheel-down", first)
            game.display.run("xdotool", "click", "4")
            back_to_first("findings-wheel-up")
        with self.subTest(keys="to the last and back"):
            # 41 findings of two lines each are about nine boxfuls: the box comes to rest at the
            # last, and as many pages up bring back the first.
            game.key(*["Page_Down"] * 12)
            previous = [None]

            def settled(picture):
                box = findings_box(picture)
                still, previous[0] = box == previous[0], box
                return still and box != findings_box(first)

            game.wait_picture("findings-last-page", settled)
            game.key(*["Page_Up"] * 12)
            back_to_first("findings-first-again")
        game.key("Escape")
        self.assertEnds(game, 0)

    def test_a_file_that_cannot_be_played_says_why_and_changes_nothing(self):
        empty = os.path.join(self.tmp, "empty.txt")
        open(empty, "wb").close()
        game = self.open_with(empty)
        game.key("Return")
        time.sleep(0.5)
        self.assertTrue(game.running(), "Enter on a file with no question ended the window")
        game.key("Escape")
        self.assertEnds(game, 1)
        self.assertIn("cannot play " + empty + ": it is empty", game.stderr())
        self.assertFalse(os.path.exists(self.player_folder()))


load_tests = harness.own_tests_only(ListWindowTest)


if __name__ == "__main__":
    unittest.main()
