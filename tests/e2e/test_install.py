"""The installed game as a player meets it: the files where a desktop looks for them, and the
launcher started from anywhere with the player's own home, keeping the scores between runs.

The CTest registration passes one of:
  STARQUILL_INSTALL_PREFIX  a prefix that `cmake --install` has filled
  STARQUILL_DEB             a folder holding the Debian package (or the .deb itself); it is
                            unpacked into a temporary root, away from its /usr, so the launcher
                            has to find its files from its own place
and besides:
  STARQUILL_ASSETS          the committed run-time files and icon, which the installed ones must match
  STARQUILL_HARDENED        1 when the build carries Debian's hardening flags (STARQUILL_HARDEN)
  STARQUILL_FORTIFIED       1 when those include fortified calls, which a debug build leaves out
  STARQUILL_SFML_VERSION    the SFML the build links, as major.minor: its Debian packages carry it
  STARQUILL_BUILD, STARQUILL_CMAKE  the build folder and the cmake that installs it again, into
                            the player's own ~/.local
"""

import configparser
import glob
import os
import shutil
import sqlite3
import struct
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import LIMIT, GameTestCase, read_picture, score_rows
from screens import menu_shown, play_term_game_to_board

PREFIX = os.environ.get("STARQUILL_INSTALL_PREFIX", "")
DEB = os.environ.get("STARQUILL_DEB", "")
HARDENED = os.environ.get("STARQUILL_HARDENED", "0") == "1"
FORTIFIED = os.environ.get("STARQUILL_FORTIFIED", "0") == "1"

BUILD = os.environ.get("STARQUILL_BUILD", "")
CMAKE = os.environ.get("STARQUILL_CMAKE", "cmake")
SFML_VERSION = os.environ.get("STARQUILL_SFML_VERSION", "2.5")
DEBIAN_RUNTIME = tuple(f"libsfml-{module}{SFML_VERSION}" for module in ("graphics", "window", "system")) + \
    ("libsqlite3-0",)
FONTS = ("Fonts/gyparody hv.ttf", "Fonts/arial.ttf")
FONT_LICENCES = ("gyparody hv.LICENSE.txt", "arial.LICENSE.txt")
# Where the Debian package's files are once installed: its font links are read from there.
DEBIAN_DATA = "/usr/share/games/starquill"
# hardening-check's lines that must say yes. Its Fortify line may say "only unprotected functions
# found" of code that calls no fortifiable function, and Debian 12's toolchain shows neither
# stack-clash nor control-flow protection.
HARDENING = ("Position Independent Executable", "Stack protected", "Read-only relocations",
             "Immediate binding")


def find_deb(path):
    if os.path.isdir(path):
        found = sorted(glob.glob(os.path.join(path, "starquill_*.deb")))
        if len(found) != 1:
            raise AssertionError(f"expected one starquill .deb in {path}, found {found}")
        return found[0]
    return path


def depends_of(deb):
    """The package names of the .deb's Depends, without versions or alternatives."""
    depends = subprocess.run(["dpkg-deb", "-f", deb, "Depends"], check=True,
                             stdout=subprocess.PIPE, text=True).stdout.strip()
    return [alternative.split()[0] for alternative in depends.split(", ")]


def elf_programs(root):
    """The executable ELF files below `root`."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            if os.path.islink(path) or not os.access(path, os.X_OK):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(path)
    return sorted(found)


def font_face(path):
    """The family and style that a TrueType font's name table gives, e.g. ("DejaVu Sans", "Bold")."""
    with open(path, "rb") as f:
        font = f.read()
    (tables,) = struct.unpack(">H", font[4:6])
    for index in range(tables):
        tag, _, table, _ = struct.unpack(">4sIII", font[12 + 16 * index:28 + 16 * index])
        if tag == b"name":
            break
    else:
        raise AssertionError(f"{path} has no name table")
    _, records, strings = struct.unpack(">HHH", font[table:table + 6])
    names = {}
    for index in range(records):
        record = table + 6 + 12 * index
        platform, encoding, language, name_id, length, start = struct.unpack(">6H", font[record:record + 12])
        # Windows' Unicode names in US English, which every font of Debian's has.
        if (platform, encoding, language) == (3, 1, 0x409) and name_id in (1, 2):
            text = font[table + strings + start:table + strings + start + length]
            names[name_id] = text.decode("utf-16-be")
    return names.get(1), names.get(2)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError(f"{path} is no PNG picture")
    return struct.unpack(">II", head[16:24])


def said_by(run):
    """What a finished command wrote, its lines joined as cmake wraps its messages."""
    return " ".join((run.stdout + run.stderr).split())


class InstalledGameTest(GameTestCase):
    @classmethod
    def setUpClass(cls):
        cls.unpacked = None
        cls.deb = None
        if DEB:
            cls.deb = find_deb(DEB)
            cls.unpacked = tempfile.mkdtemp(prefix="starquill-deb-")
            subprocess.run(["dpkg-deb", "-x", cls.deb, cls.unpacked], check=True)
            cls.prefix = os.path.join(cls.unpacked, "usr")
            cls.launcher = os.path.join(cls.prefix, "games", "starquill")
            # The package's fonts are links into its font packages' files. In place of those
            # packages, the unpacked root gets this machine's installed fonts where dpkg would
            # have put them beside the game.
            os.symlink("/usr/share/fonts", os.path.join(cls.prefix, "share", "fonts"))
        elif PREFIX:
            cls.prefix = PREFIX
            cls.launcher = os.path.join(cls.prefix, "bin", "starquill")
        else:
            raise unittest.SkipTest("neither STARQUILL_INSTALL_PREFIX nor STARQUILL_DEB is set")
        cls.data = os.path.join(cls.prefix, "share", "games", "starquill")

    @classmethod
    def tearDownClass(cls):
        if cls.unpacked:
            shutil.rmtree(cls.unpacked, ignore_errors=True)

    def setUp(self):
        super().setUp()
        # The player of these tests has a home and nothing else: no XDG_DATA_HOME.
        self.saved_data_home = os.environ.pop("XDG_DATA_HOME", None)
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        # Where the desktop happens to start the launcher; the game must leave it alone.
        self.elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(self.elsewhere)

    def tearDown(self):
        if self.saved_data_home is not None:
            os.environ["XDG_DATA_HOME"] = self.saved_data_home
        super().tearDown()

    def start_launcher(self, env=None, wait_window=True):
        return self.start_game(self.elsewhere, wait_window=wait_window, command=[self.launcher],
                               env={"HOME": self.home, **(env or {})})

    def player_folder(self):
        return os.path.join(self.home, ".local", "share", "starquill")

    # --- the installed files ----------------------------------------------------------------
    def test_the_files_are_where_a_desktop_and_the_launcher_look_for_them(self):
        self.assertTrue(os.access(self.launcher, os.X_OK), self.launcher)
        # A program of its own, not a script: it needs no shell, and is hardened as the game is.
        with open(self.launcher, "rb") as f:
            self.assertEqual(f.read(4), b"\x7fELF")
        program = os.path.join(self.prefix, "libexec", "starquill", "starquill")
        self.assertTrue(os.access(program, os.X_OK), program)
        for name in harness.RUN_TIME_FILES:
            self.assertTrue(os.path.isfile(os.path.join(self.data, name)), name)

        share = os.path.join(self.prefix, "share")
        entry_path = os.path.join(share, "applications", self.metainfo().findtext("launchable"))
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path, encoding="utf-8")
        desktop = entry["Desktop Entry"]
        self.assertEqual(desktop["Type"], "Application")
        self.assertEqual(desktop["Name"], "Starquill")
        self.assertEqual(desktop["Terminal"], "false")
        self.assertIn("Game", desktop["Categories"].split(";"))
        # The entry's command is the launcher, by the name it is installed under, with the file
        # that "Open With" or a drop on the icon gives it (test_list_window runs it so), of the
        # types that a list or an export is saved as.
        self.assertEqual(desktop["Exec"], os.path.basename(self.launcher) + " %f")
        self.assertEqual(desktop["MimeType"], "text/plain;text/csv;text/tab-separated-values;")
        # The deck actions start the game with their deck and take no file.
        for group in entry.sections():
            if group.startswith("Desktop Action "):
                self.assertRegex(entry[group]["Exec"], r"^starquill --deck [a-z0-9-]+$", group)
        # Debian's mailcap takes the entry's types at a priority above the programs installed
        # before, unless the package has mailcap lines of its own: these, of the lowest priority.
        if self.deb:
            with open(os.path.join(self.prefix, "lib", "mime", "packages",
                                   os.path.splitext(os.path.basename(entry_path))[0]), encoding="utf-8") as f:
                lines = f.read().splitlines()
            self.assertEqual(sorted(line.split(";")[0] for line in lines), sorted(desktop["MimeType"].split(";")[:-1]))
            for line in lines:
                self.assertIn("; priority=0", line)
        icon = os.path.join(share, "icons", "hicolor", "256x256", "apps", desktop["Icon"] + ".png")
        self.assertEqual(png_size(icon), (256, 256))
        if shutil.which("desktop-file-validate"):
            checked = subprocess.run(["desktop-file-validate", entry_path],
                                     stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(checked.returncode, 0, checked.stdout)

        docs = os.path.join(share, "doc", "starquill")
        self.assertTrue(os.path.isfile(os.path.join(docs, "copyright")))
        self.assertTrue(os.path.isfile(os.path.join(share, "man", "man6", "starquill.6.gz")))
        # A plain install carries copies of the fonts and their licences; the Debian package
        # neither (its fonts are checked below).
        if not self.deb:
            for font, licence in zip(FONTS, FONT_LICENCES):
                self.assertFalse(os.path.islink(os.path.join(self.data, font)), font)
                self.assertTrue(os.path.isfile(os.path.join(docs, licence)), licence)
        else:
            self.assertEqual([name for name in FONT_LICENCES if os.path.exists(os.path.join(docs, name))], [])

    def metainfo(self):
        """The one installed AppStream metainfo file, parsed, after checking its name and id."""
        found = glob.glob(os.path.join(self.prefix, "share", "metainfo", "*.metainfo.xml"))
        self.assertEqual(len(found), 1, found)
        component = ElementTree.parse(found[0]).getroot()
        self.assertEqual(os.path.basename(found[0]), component.findtext("id") + ".metainfo.xml")
        return component

    def test_software_centres_find_the_game_by_its_metainfo(self):
        component = self.metainfo()
        app_id = component.findtext("id")
        self.assertEqual(component.get("type"), "desktop-application")
        # The desktop entry of the same id, and the installed command among those provided.
        self.assertEqual(component.findtext("launchable"), app_id + ".desktop")
        self.assertTrue(os.path.isfile(os.path.join(self.prefix, "share", "applications", app_id + ".desktop")))
        self.assertIn(os.path.basename(self.launcher), [binary.text for binary in component.iter("binary")])
        self.assertIsNotNone(component.find("content_rating[@type='oars-1.1']"))
        self.assertTrue(component.findall("releases/release"))
        self.assertTrue(component.findtext("url[@type='homepage']", "").startswith("https://"))
        self.assertTrue(component.findtext("developer/name"))
        self.assertTrue(component.find("developer").get("id"))
        if not shutil.which("appstreamcli"):
            self.skipTest("appstreamcli (appstream) is not installed")
        path = os.path.join(self.prefix, "share", "metainfo", app_id + ".metainfo.xml")
        checked = subprocess.run(["appstreamcli", "validate", "--no-net", path],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    def test_the_programs_are_hardened(self):
        if not HARDENED:
            self.skipTest("built without STARQUILL_HARDEN")
        if not shutil.which("hardening-check"):
            self.skipTest("hardening-check (devscripts) is not installed")
        programs = elf_programs(self.prefix)
        self.assertIn(os.path.join(self.prefix, "libexec", "starquill", "starquill"), programs)
        self.assertIn(self.launcher, programs)
        for program in programs:
            report = subprocess.run(["hardening-check", program], stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, text=True).stdout
            lines = dict(line.strip().split(": ", 1) for line in report.splitlines()[1:] if ": " in line)
            for check in HARDENING:
                with self.subTest(program=os.path.relpath(program, self.prefix), check=check):
                    self.assertTrue(lines.get(check, "").startswith("yes"), report)

    def test_the_package_links_its_fonts_to_debians_font_packages(self):
        if not self.deb:
            self.skipTest("checks the Debian package")
        depends = depends_of(self.deb)
        for font in FONTS:
            with self.subTest(font=font):
                link = os.path.join(self.data, font)
                target = os.readlink(link)
                # Relative, as Debian wants links within /usr, and to the file of a package
                # that the game depends on, as this distribution installs it.
                self.assertFalse(os.path.isabs(target), target)
                installed = os.path.normpath(os.path.join(DEBIAN_DATA, os.path.dirname(font), target))
                owner = subprocess.run(["dpkg-query", "-S", installed], stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True)
                self.assertEqual(owner.returncode, 0, owner.stdout)
                self.assertIn(owner.stdout.split(":")[0], depends)
                # The link, followed from where the package put it, reaches that very file.
                self.assertTrue(os.path.samefile(link, installed), installed)
                # Each release of a font package may change the face's bytes, but it is the face
                # the game is made with.
                self.assertEqual(font_face(installed), font_face(os.path.join(harness.ASSETS, font)), installed)

    def test_the_package_names_debians_runtime_libraries_and_passes_lintian(self):
        if not self.deb:
            self.skipTest("checks the Debian package")
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Section", "Version", "Architecture"],
                                check=True, stdout=subprocess.PIPE, text=True).stdout
        control = dict(line.split(": ", 1) for line in fields.splitlines())
        self.assertEqual(control["Package"], "starquill")
        self.assertEqual(control["Section"], "games")
        # Packages built on two Debian releases link two releases' libraries: the version, and so
        # the file's name, says which release it is for, after a "~".
        self.assertRegex(control["Version"], r"^[0-9]+\.[0-9]+\.[0-9]+~[a-z]+[0-9.]*$")
        self.assertEqual(os.path.basename(self.deb),
                         f"starquill_{control['Version']}_{control['Architecture']}.deb")
        depends = depends_of(self.deb)
        for package in DEBIAN_RUNTIME:
            self.assertIn(package, depends)
        if not shutil.which("lintian"):
            self.skipTest("lintian is not installed")
        # Every tag, down to the pedantic ones, is either fixed or overridden with its reason; but
        # an unoptimised build has no fortified calls, which need optimising.
        command = ["lintian", "-I", "--pedantic", "--fail-on", "error,warning,info,pedantic"]
        if not FORTIFIED:
            command += ["--suppress-tags", "hardening-no-fortify-functions"]
        checked = subprocess.run(command + [self.deb], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                 text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout)

    # --- a player's runs --------------------------------------------------------------------
    def test_a_game_played_from_the_menu_keeps_its_score_for_the_next_start(self):
        game = self.start_launcher()
        play_term_game_to_board(game, "Iris")
        game.type("n")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

        player = self.player_folder()
        self.assertEqual(score_rows(player), [("Iris", -1200)])
        # The player's folder: their own question list, and the installed pictures and fonts.
        with open(os.path.join(player, "acronyms.txt"), "rb") as mine, \
                open(os.path.join(self.data, "acronyms.txt"), "rb") as installed:
            self.assertEqual(mine.read(), installed.read())
        for name in ("Textures", "Fonts"):
            self.assertTrue(os.path.samefile(os.path.join(player, name), os.path.join(self.data, name)), name)
        self.assertEqual(os.listdir(self.elsewhere), [])

        again = self.start_launcher()
        again.wait_picture("installed-menu-again", menu_shown)
        again.type("q")
        self.assertEnds(again, 0)
        self.assertEqual(score_rows(player), [("Iris", -1200)])

    def test_the_window_shows_the_games_icon(self):
        # A desktop's window manager announces the window icons it shows. SFML 3 sets a window's
        # _NET_WM_ICON only where that name is known to the X server, and the bare Xvfb of the test
        # has no window manager to make it known, so the test announces it as one would.
        self.display.run("xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED", "_NET_WM_ICON")
        game = self.start_launcher()
        # The window is shown as soon as it is made, and given its icon right after: by the time
        # the menu is drawn, it has it.
        game.wait_picture("installed-menu-icon", menu_shown)
        icon = game.icon()
        self.assertIsNotNone(icon, "the window has no _NET_WM_ICON")
        width, height, argb = icon
        committed_width, committed_height, rgb = read_picture(os.path.join(harness.ASSETS, "starquill.png"))
        self.assertEqual((width, height), (committed_width, committed_height))
        shown = bytes(channel for pixel in argb for channel in ((pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255))
        self.assertTrue(shown == rgb, "the window's icon is not the committed picture")
        game.type("q")
        self.assertEnds(game, 0)
        self.assertEqual(game.program_errors(), [])

    def test_the_players_own_files_are_kept_and_stale_links_renewed(self):
        data_home = os.path.join(self.tmp, "data-home")
        player = os.path.join(data_home, "starquill")
        os.makedirs(player)
        edited = b"CPU,Central Processing Unit\n"
        with open(os.path.join(player, "acronyms.txt"), "wb") as f:
            f.write(edited)
        # Left by an install at a prefix that has gone since.
        os.symlink(os.path.join(self.tmp, "gone", "Textures"), os.path.join(player, "Textures"))

        game = self.start_launcher(env={"XDG_DATA_HOME": data_home})
        game.type("q")
        self.assertEnds(game, 0)
        with open(os.path.join(player, "acronyms.txt"), "rb") as f:
            self.assertEqual(f.read(), edited)
        self.assertTrue(os.path.samefile(os.path.join(player, "Textures"), os.path.join(self.data, "Textures")))
        self.assertTrue(os.path.isfile(os.path.join(player, "highscores.db")))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))

    def test_the_programs_exit_status_is_the_launchers(self):
        # A folder of fonts that the player put in place of the link is theirs and stays, even
        # empty: the menu then cannot load its font and the program ends with status 255.
        fonts = os.path.join(self.player_folder(), "Fonts")
        os.makedirs(fonts)
        # Started through a link elsewhere, as from a folder on PATH: the launcher still finds
        # the installed files beside its real self.
        linked = os.path.join(self.tmp, "bin", "starquill")
        os.makedirs(os.path.dirname(linked))
        os.symlink(self.launcher, linked)
        game = self.start_game(self.elsewhere, wait_window=False, command=[linked], env={"HOME": self.home})
        self.assertEnds(game, 255)
        self.assertEqual(game.program_errors(), ["Error loading font"])
        self.assertTrue(os.path.isdir(fonts) and not os.path.islink(fonts))

    def test_without_a_display_each_program_says_so_and_lays_out_nothing(self):
        export = os.path.join(self.elsewhere, "cards.tsv")
        with open(export, "w") as f:
            f.write("NASA\tNational Aeronautics and Space Administration\n")
        deck = sorted(os.listdir(os.path.join(self.data, "decks")))[-1].removesuffix(".txt")
        program = os.path.join(self.prefix, "libexec", "starquill", "starquill")
        for command in ([self.launcher], [self.launcher, export], [self.launcher, "--deck", deck],
                        [program]):
            with self.subTest(command=command[1:] or command):
                self.assertRefusedWithoutDisplay(command, self.elsewhere, self.tmp, {"HOME": self.home})
        self.assertFalse(os.path.exists(os.path.join(self.home, ".local")))

    # --- the player's list and scores across installs -------------------------------------
    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def run_as_player(self, command, env=None):
        return subprocess.run(command, env={**os.environ, "HOME": self.home, **(env or {})},
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=LIMIT)

    def install_into(self, prefix, env=None):
        """This build installed into `prefix` by the player of these tests."""
        return self.run_as_player([CMAKE, "--install", BUILD, "--prefix", prefix], env)

    def test_installing_into_local_again_keeps_the_list_the_player_put_in_place(self):
        if self.deb or not BUILD:
            self.skipTest("installs the build with cmake --install, as a player does for themself")
        local = os.path.join(self.home, ".local")
        installed = self.install_into(local)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        mine = os.path.join(self.tmp, "mine.txt")
        with open(mine, "wb") as f:
            f.write(b"NTP,Network Time Protocol\nDNS,Domain Name System\n")
        used = self.run_as_player([os.path.join(local, "bin", "starquill-list"), "use", mine])
        self.assertEqual(used.returncode, 0, used.stderr)
        self.assertIn("The installed game now asks from", used.stdout)
        player_list = os.path.join(self.player_folder(), "acronyms.txt")

        # The next version, installed the same way, and started.
        again = self.install_into(local)
        self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
        self.assertEqual(self.read(player_list), self.read(mine))
        game = self.start_game(self.elsewhere, command=[os.path.join(local, "bin", "starquill")],
                               env={"HOME": self.home})
        game.wait_picture("local-menu", menu_shown)
        game.type("q")
        self.assertEnds(game, 0)
        self.assertEqual(self.read(player_list), self.read(mine))

        # An XDG_DATA_HOME that makes the player's folder the installed one: nothing puts the
        # player's list or scores there, and the install refuses to write over it.
        data = os.path.join(local, "share", "games", "starquill")
        shared = {"XDG_DATA_HOME": os.path.dirname(data)}
        installed_list = self.read(os.path.join(data, "acronyms.txt"))
        for command, status, said in [
                ([os.path.join(local, "bin", "starquill-list"), "use", mine], 2, "is the installed game's folder"),
                ([os.path.join(local, "bin", "starquill")], 1, "is the installed game's folder"),
                ([CMAKE, "--install", BUILD, "--prefix", local], 1, "is your own folder of the game")]:
            with self.subTest(command=os.path.basename(command[0])):
                refused = self.run_as_player(command, shared)
                self.assertEqual(refused.returncode, status, refused.stdout + refused.stderr)
                self.assertIn(said, said_by(refused))
                self.assertEqual(sorted(os.listdir(data)), ["Fonts", "Textures", "acronyms.txt", "decks"])
                self.assertEqual(self.read(os.path.join(data, "acronyms.txt")), installed_list)

        # A prefix whose data folder holds a player's scores, whoever's they are.
        other = os.path.join(self.tmp, "other", "share", "games", "starquill")
        os.makedirs(other)
        for name in ("acronyms.txt", "highscores.db"):
            with open(os.path.join(other, name), "wb") as f:
                f.write(name.encode())
        refused = self.install_into(os.path.join(self.tmp, "other"))
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("holds highscores.db", said_by(refused))
        self.assertEqual(sorted(os.listdir(other)), ["acronyms.txt", "highscores.db"])
        self.assertEqual(self.read(os.path.join(other, "acronyms.txt")), b"acronyms.txt")

    def test_an_earlier_installs_copies_in_the_players_folder_give_way_and_the_players_own_stay(self):
        # An install into ~/.local that put its files into the player's folder left real copies
        # there, beside the player's list and scores.
        player = self.player_folder()
        mine = b"NTP,Network Time Protocol\n"
        for own in (False, True):
            with self.subTest(own=own):
                shutil.rmtree(player, ignore_errors=True)
                os.makedirs(player)
                for name in ("Textures", "Fonts", "decks"):
                    # Copies of the files themselves, as a plain install makes them.
                    shutil.copytree(os.path.join(self.data, name), os.path.join(player, name))
                    if own:
                        # One file more makes the folder the player's.
                        with open(os.path.join(player, name, "mine.txt"), "wb") as f:
                            f.write(mine)
                with open(os.path.join(player, "acronyms.txt"), "wb") as f:
                    f.write(mine)
                with sqlite3.connect(os.path.join(player, "highscores.db")) as db:
                    db.execute("CREATE TABLE HighScores (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "player_name TEXT NOT NULL, score INTEGER NOT NULL, "
                               "date_time TIMESTAMP DEFAULT CURRENT_TIMESTAMP)")
                    db.execute("INSERT INTO HighScores (player_name, score) VALUES ('Iris', 300)")
                db.close()

                game = self.start_launcher()
                game.wait_picture("earlier-copies-menu", menu_shown)
                game.type("q")
                self.assertEnds(game, 0)
                self.assertEqual(self.read(os.path.join(player, "acronyms.txt")), mine)
                self.assertEqual(score_rows(player), [("Iris", 300)])
                for name in ("Textures", "Fonts"):
                    path = os.path.join(player, name)
                    self.assertEqual(os.path.islink(path), not own, name)
                    if own:
                        self.assertTrue(os.path.isfile(os.path.join(path, "mine.txt")), name)
                    else:
                        self.assertTrue(os.path.samefile(path, os.path.join(self.data, name)), name)
                self.assertEqual(os.path.isdir(os.path.join(player, "decks")), own)


if __name__ == "__main__":
    unittest.main()
