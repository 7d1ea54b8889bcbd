"""starquill-list as a player meets it in an install: the export of a flash-card app imported, made
the installed game's list, and then asked by the game started through its launcher.

The CTest registration passes STARQUILL_INSTALL_PREFIX, a prefix that `cmake --install` has filled
(or STARQUILL_DEB, as for test_install: the set-up is that suite's). Under Wine (harness.WINE) the
installed game is the Windows release's folder (windows.py), whose list tool and launcher keep the
player's files in %APPDATA%\Starquill.
"""

import gzip
import os
import subprocess
import unittest

import harness
from harness import LIMIT, score_rows
from screens import answer, choose_mode, enter_name, miss_until_game_over

if harness.WINE:
    import windows

    InstalledGame = windows.WindowsGameTest
else:
    import test_install

    InstalledGame = test_install.InstalledGameTest


class ListToolTest(InstalledGame):
    def list_tool(self, *args):
        """Runs the installed starquill-list in the test's folder, for the player of these tests."""
        if harness.WINE:
            return self.run_windows(os.path.join(self.program_folder, "starquill-list.exe"), *args)
        tool = os.path.join(self.prefix, "bin", "starquill-list")
        env = dict(os.environ)
        env["HOME"] = self.home
        return subprocess.run([tool, *args], cwd=self.tmp, env=env, timeout=LIMIT,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def shown(self, path):
        """A path as the list tool shows it."""
        return self.windows_path(path) if harness.WINE else path

    def test_an_imported_export_is_the_list_the_installed_game_asks_from(self):
        version = self.list_tool("--version")
        self.assertEqual((version.returncode, version.stdout), (0, "starquill-list 1.0.0\n"))
        if not harness.WINE:  # Windows has no manual pages: the tool's --help is its manual there
            with gzip.open(os.path.join(self.prefix, "share", "man", "man1", "starquill-list.1.gz"), "rt") as page:
                self.assertTrue(page.readline().startswith(".TH STARQUILL-LIST 1 "))

        # A spreadsheet's export of one card, its full name broken over two lines in one cell.
        with open(os.path.join(self.tmp, "cards.csv"), "w", encoding="utf-8") as f:
            f.write('Term,Definition\r\n"NTP","Network\r\nTime Protocol"\r\n')
        imported = self.list_tool("import", "cards.csv", "-o", "exam.txt")
        self.assertEqual(imported.returncode, 0, imported.stderr)
        used = self.list_tool("use", "exam.txt")
        self.assertEqual(used.returncode, 0, used.stderr)

        player_list = os.path.join(self.player_folder(), "acronyms.txt")
        with open(player_list, "rb") as f:
            self.assertEqual(f.read(), b"NTP,Network Time Protocol\n")
        checked = self.list_tool("check")
        self.assertEqual(checked.returncode, 0, checked.stdout)
        self.assertEqual(checked.stdout.splitlines()[0],
                         f"Checking {self.shown(player_list)}, the list the installed game reads")

        # Term Mode shows the acronym of the only question; its full name scores the one hit,
        # and twelve misses then bring the new ship down: 100 - 1200.
        game = self.start_launcher()
        choose_mode(game, 2)
        answer(game, "Network Time Protocol")
        miss_until_game_over(game)
        enter_name(game, "Ada")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(score_rows(self.player_folder()), [("Ada", -1100)])
        self.assertEqual(game.program_errors(), [])
        # The launcher keeps the list it finds in place.
        with open(player_list, "rb") as f:
            self.assertEqual(f.read(), b"NTP,Network Time Protocol\n")


load_tests = harness.own_tests_only(ListToolTest)


if __name__ == "__main__":
    unittest.main()
