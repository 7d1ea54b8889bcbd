"""The page's frames beside the desktop game's: the menu, the play screen and the board, reached by
the same keys on the same one-question list, in the browser and in the desktop program under Xvfb.

They are not the same pixels (another renderer; the first ship of a game is drawn from another C
library's rand(), so the top of the play screen is left out; the clock may stand a second apart),
so the test asserts only what a broken frame would fail: each frame is nearer the desktop's than a
black frame is, by half. The differences
measured (RMSE of the 8-bit channels, 0 to 1) are printed and kept in build/web-tests/frames.txt.
"""

import math
import os
import unittest

from browser_harness import ARTIFACTS, WebTestCase
from harness import Game, VirtualDisplay, make_workdir
from screens import ONE_QUESTION, choose_mode, enter_name, menu_shown, miss_until_game_over


def rmse(first, second, box):
    """The root mean square difference of two pictures of one size inside box = (left, top, right,
    bottom), channel by channel, from 0 to 1."""
    if first[:2] != second[:2]:
        raise AssertionError(f"pictures of different sizes: {first[:2]} and {second[:2]}")
    width = first[0]
    left, top, right, bottom = box
    total = count = 0
    for y in range(top, bottom):
        start, end = (y * width + left) * 3, (y * width + right) * 3
        total += sum((a - b) ** 2 for a, b in zip(first[2][start:end], second[2][start:end]))
        count += end - start
    return math.sqrt(total / count) / 255


def black(picture):
    width, height, rgb = picture
    return width, height, bytes(len(rgb))


# What is compared of each frame: all of it, but the play screen's top, where another rand() puts
# the first ship elsewhere.
BOXES = {"menu": (0, 0, 800, 600), "play": (0, 100, 800, 600), "board": (0, 0, 800, 600)}


def the_three_frames(game):
    """The menu, the play screen of Term Mode and the board after twelve misses, "Ada", -1200, as
    the player reaches them: in the desktop's window or the page's canvas alike."""
    menu = game.wait_picture("menu", menu_shown)
    play = choose_mode(game, 2)
    miss_until_game_over(game)
    board = enter_name(game, "Ada")
    return {"menu": menu, "play": play, "board": board}


class FramesTest(WebTestCase):
    def desktop_frames(self):
        display = VirtualDisplay()
        self.addCleanup(display.stop)
        workdir = make_workdir(self.tmp, acronyms=ONE_QUESTION)
        game = Game(display, workdir, artifacts=os.path.join(self.artifacts, "desktop"))
        self.addCleanup(game.stop)
        game.wait_window()
        return the_three_frames(game)

    def test_the_menu_the_play_screen_and_the_board_look_as_on_the_desktop(self):
        desktop = self.desktop_frames()
        _, browser = self.open_one_question()
        page = the_three_frames(browser)

        lines = []
        for name, box in BOXES.items():
            difference, to_black = rmse(page[name], desktop[name], box), rmse(black(desktop[name]), desktop[name], box)
            lines.append(f"{name} {box}: RMSE {difference:.4f} to the desktop's frame (a black frame's: {to_black:.4f})")
            with self.subTest(frame=name):
                self.assertLess(difference, to_black / 2)
        report = "\n".join(lines) + "\n"
        print(report, end="")
        os.makedirs(ARTIFACTS, exist_ok=True)
        with open(os.path.join(ARTIFACTS, "frames.txt"), "w", encoding="utf-8") as f:
            f.write(report)


if __name__ == "__main__":
    unittest.main()
