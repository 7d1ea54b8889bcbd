"""The released game, installed with apt from the release's repository in a clean Debian system
(make test-release), played there by its player: a whole game, its score kept in the player's
folder, and a list of the player's own put in place twice with the list tool, so that the folder
holds scores, a list and its backup for the upgrade and the removal to keep. The X server,
xdotool and the screenshots are this machine's, the display's socket shared with the system.

  STARQUILL_SYSTEM_ROOT  the system's root folder, as this machine sees it
  STARQUILL_SYSTEM_RUN   the command that runs a command in that system as its player, whose home
                         is /home/player
"""

import os
import shlex
import unittest

from harness import SystemGameTestCase, score_rows
from screens import menu_shown, play_term_game_to_board

ROOT = os.environ.get("STARQUILL_SYSTEM_ROOT", "")
RUN = shlex.split(os.environ.get("STARQUILL_SYSTEM_RUN", ""))
FOLDER = "/home/player/.local/share/starquill"


class ReleasedGameTest(SystemGameTestCase):
    root = ROOT
    enter = RUN

    def as_player(self, *command):
        done = super().as_player(*command)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        return done.stdout

    def test_a_whole_game_then_the_players_own_lists(self):
        game = self.start_game(self.tmp, command=[*self.enter, "starquill"])
        play_term_game_to_board(game, "Iris")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])
        self.assertEqual(score_rows(self.here(FOLDER)), [("Iris", -1200)])

        again = self.start_game(self.tmp, command=[*self.enter, "starquill"])
        again.wait_picture("menu-again", menu_shown)
        again.type("Q")
        self.assertEnds(again, 0)

        # The second list put in place keeps the first, the player's own, as the backup.
        for name, line in [("mine", "NTP,Network Time Protocol"), ("theirs", "MTU,Maximum Transmission Unit")]:
            self.as_player("sh", "-c", 'printf "%s\\n" "$1" >"$0"', f"/home/player/{name}.txt", line)
            self.as_player("starquill-list", "use", f"/home/player/{name}.txt")
        self.assertEqual(self.read(f"{FOLDER}/acronyms.txt"), b"MTU,Maximum Transmission Unit\n")
        self.assertEqual(self.read(f"{FOLDER}/acronyms.txt.bak"), b"NTP,Network Time Protocol\n")


if __name__ == "__main__":
    unittest.main()
