"""The install's refusal of a data folder that is a player's (packaging/players_folder.cmake), run
as the install runs it, on folders laid out in a temporary folder: the signs that only a player's
folder holds, links among them, and the installing player's own folder however it is reached.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree,
STARQUILL_CMAKE the cmake that runs the install).
"""

import os
import subprocess
import tempfile
import unittest

SOURCE_DIR = os.environ.get("STARQUILL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
CMAKE = os.environ.get("STARQUILL_CMAKE", "cmake")
SCRIPT = os.path.join(SOURCE_DIR, "packaging", "players_folder.cmake")

PLAYERS = "home/.local/share/starquill"  # the player's folder when XDG_DATA_HOME is unset
SIGN = "is a player's folder of the game"
OWN = "is your own folder of the game"

# What each case lays out (files, and links with their targets, all under the case's folder),
# the environment beside HOME, the data folder the install writes, and the refusal it says, if any.
CASES = [
    ("a data folder of nobody's, with the files of an earlier install",
     ["dest/acronyms.txt", "dest/Fonts/a.ttf", PLAYERS + "/highscores.db"], {}, {}, "dest", None),
    ("a folder that does not exist yet", [], {}, {}, "new/dest", None),
    ("a player's scores", ["dest/acronyms.txt", "dest/highscores.db"], {}, {}, "dest",
     "holds highscores.db"),
    ("only a backup of a player's list, no scores", ["dest/acronyms.txt", "dest/acronyms.txt.bak"], {},
     {}, "dest", "holds acronyms.txt.bak"),
    ("scores that are a link", ["elsewhere.db"], {"dest/highscores.db": "../elsewhere.db"}, {}, "dest",
     "holds highscores.db"),
    ("scores that are a dangling link", ["dest/acronyms.txt"], {"dest/highscores.db": "../gone.db"}, {},
     "dest", "holds highscores.db"),
    ("a backup that is a dangling link", ["dest/acronyms.txt"], {"dest/acronyms.txt.bak": "/nowhere"}, {},
     "dest", "holds acronyms.txt.bak"),
    ("the player's folder by HOME", [PLAYERS + "/acronyms.txt"], {}, {}, PLAYERS, OWN),
    ("the player's folder by HOME, not made yet", [], {}, {}, PLAYERS, OWN),
    ("the player's folder by XDG_DATA_HOME", ["data/starquill/acronyms.txt"], {},
     {"XDG_DATA_HOME": "{root}/data"}, "data/starquill", OWN),
    ("a relative XDG_DATA_HOME is HOME's rule", [PLAYERS + "/acronyms.txt"], {},
     {"XDG_DATA_HOME": "data"}, PLAYERS, OWN),
    ("the player's folder by another spelling", [PLAYERS + "/acronyms.txt"], {}, {},
     "home/.local/../.local/share/./starquill", OWN),
    ("the player's folder through a link", [PLAYERS + "/acronyms.txt"], {"dest": PLAYERS}, {}, "dest",
     OWN),
    ("a player's folder that is a link to the data folder", ["dest/acronyms.txt"],
     {PLAYERS: "../../../dest"}, {}, "dest", OWN),
    ("a folder beside the player's", [PLAYERS + "/acronyms.txt", "home/.local/share/games/starquill/x"],
     {}, {}, "home/.local/share/games/starquill", None),
    ("the player's data home, above their folder", [PLAYERS + "/acronyms.txt"], {}, {},
     "home/.local/share", None),
    ("with no HOME and no XDG_DATA_HOME, only the signs tell", [PLAYERS + "/acronyms.txt"], {},
     {"HOME": ""}, PLAYERS, None),
]


class PlayersFolderTest(unittest.TestCase):
    def test_the_install_refuses_a_players_folder_and_only_that(self):
        for what, files, links, env, destination, refusal in CASES:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="starquill-install-") as root:
                for name in files:
                    os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                    with open(os.path.join(root, name), "wb") as f:
                        f.write(name.encode())
                for name, target in links.items():
                    os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
                    os.symlink(target, os.path.join(root, name))
                environment = {key: value for key, value in os.environ.items() if key != "XDG_DATA_HOME"}
                environment["HOME"] = os.path.join(root, "home")
                environment.update({key: value.format(root=root) for key, value in env.items()})
                run = subprocess.run(
                    [CMAKE, "-DSTARQUILL_DATA_DESTINATION=" + os.path.join(root, destination), "-P", SCRIPT],
                    env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                    timeout=120)
                said = " ".join(run.stdout.split())
                if refusal is None:
                    self.assertEqual(run.returncode, 0, said)
                else:
                    self.assertNotEqual(run.returncode, 0, said)
                    self.assertIn(refusal, said)
                    self.assertIn(SIGN if refusal.startswith("holds") else OWN, said)


if __name__ == "__main__":
    unittest.main()
