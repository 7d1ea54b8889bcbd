"""Runs the real Starquill program the way a player does, for the end-to-end tests.

Each test gets a temporary working directory holding the run-time files, its own virtual X display
(Xvfb), the program started there, keys typed with xdotool, close requests sent like a window
manager's, screenshots, and afterwards the program's exit status, standard output and error and
its highscores.db. Everything waits for conditions with generous limits; nothing is timed.

The CTest registration passes the paths through the environment:
  STARQUILL_PROGRAM       the program to run
  STARQUILL_ASSETS        the folder of run-time files (acronyms.txt, Textures/, Fonts/)
  STARQUILL_CLOSE_WINDOW  the helper that sends WM_DELETE_WINDOW to a window
  STARQUILL_ARTIFACTS     where screenshots are kept for a person to look at
  STARQUILL_PRELOAD       a library loaded into the program first (the GL driver, under the sanitizers)

The Windows program runs under Wine when these are set as well (tools/test_windows.sh sets them):
  STARQUILL_WINE          Wine's loader for 64-bit programs (/usr/lib/wine/wine64), which then
                          starts STARQUILL_PROGRAM and every other command given as a .exe
  STARQUILL_WINE_PREFIX   a Wine prefix made once with wineboot, which each test gets a copy of
                          (making one takes some 20 s)
  STARQUILL_WINDOWS_SYMBOLS  the release's build folder, whose programs keep the symbols that the
                          release's stripped ones lack, for the report of a crash
Under Wine a test also differs in how it asks the window to close (alt+F4, which Wine's own window
handling turns into a close request) and reads standard output with Windows' CR LF line ends made
LF.
"""

import glob
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time
import unittest

PROGRAM = os.environ.get("STARQUILL_PROGRAM", "starquill")
ASSETS = os.environ.get("STARQUILL_ASSETS", "")
CLOSE_WINDOW = os.environ.get("STARQUILL_CLOSE_WINDOW", "starquill-close-window")
ARTIFACTS = os.environ.get("STARQUILL_ARTIFACTS", os.path.join(tempfile.gettempdir(), "starquill-e2e"))
PRELOAD = os.environ.get("STARQUILL_PRELOAD", "")
WINE = os.environ.get("STARQUILL_WINE", "")
WINE_PREFIX = os.environ.get("STARQUILL_WINE_PREFIX", "")
WINDOWS_SYMBOLS = os.environ.get("STARQUILL_WINDOWS_SYMBOLS", "")

# Generous: software OpenGL on a loaded two-core machine, perhaps under a sanitizer.
LIMIT = float(os.environ.get("STARQUILL_E2E_LIMIT", "60"))

# The library's own complaints, under Xvfb and about files it could not read; every other line on
# standard error is the program's. SFML 2 says why on the same line or after "Reason:", SFML 3 on
# indented lines with the path as given and as absolute.
LIBRARY_NOISE = ("Setting vertical sync not supported", "Failed to load font ", "Failed to load image",
                 "Failed to create the font face", "Reason:", "Failed to load texture from file",
                 "Failed to open font from file", "    Provided path: ", "    Absolute path: ")

RUN_TIME_FILES = [
    "acronyms.txt",
    "Textures/background.jpg",
    "Textures/1.png",
    "Textures/2.png",
    "Textures/3.png",
    "Textures/4.png",
    "Fonts/gyparody hv.ttf",
    "Fonts/arial.ttf",
]


def own_tests_only(case):
    """A load_tests for a module whose test case inherits another suite's tests (the installed
    game's set-up with test_install's, say): it runs only the tests that the case itself defines,
    as the inherited ones run in their own module."""
    def load_tests(loader, tests, pattern):
        names = sorted(name for name in vars(case) if name.startswith("test_"))
        return unittest.TestSuite(case(name) for name in names)
    return load_tests


def wait_for(condition, limit=LIMIT, what="a condition", interval=0.05):
    """Polls `condition` until it returns something true; fails the test after `limit` seconds."""
    deadline = time.monotonic() + limit
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"gave up waiting for {what} after {limit:.0f} s")
        time.sleep(interval)


def skip_under_wine(why):
    """Skips a test that cannot apply to the Windows program under Wine, saying why."""
    if WINE:
        raise unittest.SkipTest(f"not under Wine: {why}")


# What Wine writes when a program dies of an exception it does not handle: its own line on standard
# error ("wine: Unhandled page fault on read access to ..."), then its debugger's report with the
# backtrace on standard output (winedbg --auto, which a prefix without its crash dialog runs). The
# program's status may still be 0.
WINE_CRASH = re.compile(r"^(wine: Unhandled |Unhandled exception: )", re.MULTILINE)


# A frame of the debugger's backtrace in a program without symbols: "in starquill (+0x1530)".
UNNAMED_FRAME = re.compile(r" in ([\w-]+) \(\+0x([0-9a-f]+)\)")


def crash_report(*outputs):
    """Wine's report of a crash in a program's outputs, its debugger's list of every thread of the
    prefix left out, and each frame of a stripped program of the release named from the build's
    own copy of it, which keeps the symbols (WINDOWS_SYMBOLS); None when they hold none."""
    reports = []
    for text in outputs:
        found = WINE_CRASH.search(text)
        if found:
            reports.append(text[found.start():].partition("\nThreads:\n")[0])
    if not reports:
        return None
    report = "\n".join(reports)
    named = [f"  {line.strip()}\n      {name}" for line in report.splitlines()
             for name in [frame_name(line)] if name]
    return report + ("\nThe frames of the release's programs, by the build's symbols:\n" + "\n".join(named)
                     if named else "")


def frame_name(line):
    """The function and line of a backtrace's frame in one of the release's programs, from the
    build's copy of it; None when there is none to ask."""
    found = UNNAMED_FRAME.search(line)
    copies = glob.glob(os.path.join(WINDOWS_SYMBOLS, "src", "*", f"{found[1]}.exe")) if found and WINDOWS_SYMBOLS else []
    if not copies:
        return None
    tools = "x86_64-w64-mingw32-"
    headers = subprocess.run([tools + "objdump", "-p", copies[0]], stdout=subprocess.PIPE, text=True).stdout
    base = re.search(r"^ImageBase\s+([0-9a-f]+)", headers, re.MULTILINE)
    if not base:
        return None
    address = hex(int(base[1], 16) + int(found[2], 16))
    named = subprocess.run([tools + "addr2line", "-f", "-C", "-i", "-p", "-e", copies[0], address],
                           stdout=subprocess.PIPE, text=True).stdout.strip()
    return named.replace("\n", "; ") or None


def wine_command(command):
    """The command as it is run: a Windows program (a .exe) through Wine's loader."""
    if WINE and command and command[0].lower().endswith(".exe"):
        return [WINE, *command]
    return list(command)


def copy_wine_prefix(target):
    """A Wine prefix of the test's own, copied from WINE_PREFIX: its files hard-linked, as Wine
    only reads the system's files, and its registry copied, which Wine rewrites."""
    subprocess.run(["cp", "-al", WINE_PREFIX, target], check=True)
    for name in os.listdir(target):
        if name.endswith(".reg"):
            path = os.path.join(target, name)
            os.unlink(path)
            shutil.copy2(os.path.join(WINE_PREFIX, name), path)
    # Its server stays up until the test ends, rather than starting again for each program.
    server = os.path.join(os.path.dirname(WINE), "wineserver")
    subprocess.run([server, "-p"], env=dict(os.environ, **wine_env(target)), check=True, timeout=LIMIT)
    return target


def wine_env(prefix):
    """Wine in `prefix`, quiet, and without its menu builder, which would copy the Start menu's
    entries into this machine's own desktop menus."""
    return {"WINEPREFIX": prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "winemenubuilder.exe=d"}


def stop_wine(prefix):
    """Ends whatever still runs in the prefix, Wine's server included."""
    env = dict(os.environ, **wine_env(prefix))
    server = os.path.join(os.path.dirname(WINE), "wineserver")
    subprocess.run([server, "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT)
    subprocess.run([server, "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=LIMIT)


def windows_path(path, prefix):
    """How a Windows program under Wine in `prefix` names a file of this machine: the prefix's
    drive_c is C:, and any other path is on the Z: drive, which is the whole file system."""
    path = os.path.abspath(path)
    drive_c = os.path.join(os.path.abspath(prefix), "drive_c")
    if path == drive_c or path.startswith(drive_c + os.sep):
        return "C:\\" + path[len(drive_c) + 1:].replace("/", "\\")
    return "Z:" + path.replace("/", "\\")


def as_text(data):
    """Bytes a program wrote, as text; Windows' CR LF line ends under Wine made LF."""
    text = data.decode("utf-8", "replace")
    return text.replace("\r\n", "\n") if WINE else text


def make_workdir(parent, leave_out=(), acronyms=None):
    """A working directory with the run-time files, less those named in `leave_out`.
    `acronyms`, when given, replaces the shipped question list with this text or these bytes."""
    workdir = tempfile.mkdtemp(dir=parent, prefix="work-")
    for name in RUN_TIME_FILES:
        if name in leave_out:
            continue
        target = os.path.join(workdir, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(ASSETS, name), target)
    if acronyms is not None:
        data = acronyms.encode() if isinstance(acronyms, str) else acronyms
        with open(os.path.join(workdir, "acronyms.txt"), "wb") as f:
            f.write(data)
    return workdir


def read_only_command(workdir, command):
    """`command`, run with `workdir` made a folder that the program cannot write to.

    A user other than root loses the write permission. Root would keep it whatever the folder's
    mode, so as root the command runs in a mount namespace of its own, where the folder is mounted
    again read-only: nothing outside that program sees the change. Either way the program's files
    stay readable. The namespace's mounts are made private where / is a mount point; in a chroot,
    where it is not, they must be private already, as the Debian systems' runs make them, or the
    command refuses to run."""
    command = wine_command(command)
    if os.geteuid() != 0:
        os.chmod(workdir, 0o555)
        return command
    script = """
        mount --make-rprivate / 2>/dev/null
        case $(findmnt -no PROPAGATION --target "$1") in
            *shared*) echo "cannot mount $1 read-only for this program alone: its mount is shared" >&2; exit 1 ;;
        esac
        mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"
    """
    return ["unshare", "--mount", "--propagation", "unchanged", "sh", "-c", script, "sh", workdir, *command]


def folder_contents(folder):
    """Every name below `folder` with what it holds: a file's bytes, a link's target, or None for a
    folder. Two calls compare equal when nothing there was made, changed or removed."""
    contents = {}
    for top, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(top, name)
            if os.path.islink(path):
                held = ("link", os.readlink(path))
            elif os.path.isdir(path):
                held = None
            else:
                with open(path, "rb") as f:
                    held = f.read()
            contents[os.path.relpath(path, folder)] = held
    return contents


def run_without_display(command, cwd, env=None):
    """Runs `command` in `cwd` to its end, as over SSH or from cron: no display named, unless `env`
    names one."""
    program_env = {name: value for name, value in os.environ.items()
                   if name not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program_env.update(env or {})
    return subprocess.run(command, cwd=cwd, env=program_env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=LIMIT)


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def score_rows(workdir):
    """The (player_name, score) rows of the working directory's highscores.db, in id order."""
    path = os.path.join(workdir, "highscores.db")
    if not os.path.exists(path):
        return []
    with sqlite3.connect(path) as db:
        db.text_factory = bytes
        return [(name.decode("utf-8", "replace"), score)
                for name, score in db.execute("SELECT player_name, score FROM HighScores ORDER BY id")]


def deck_menu_entries(decks_folder):
    """{deck: the name of its menu entry}, as the decks' SOURCES in `decks_folder` names them: the
    desktop entry's actions and the Windows Start menu's shortcuts are named after it."""
    entries, deck = {}, None
    with open(os.path.join(decks_folder, "SOURCES"), encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("Deck: "):
                deck = line[len("Deck: "):]
            elif line.startswith("Menu-Entry: ") and deck:
                entries[deck] = line[len("Menu-Entry: "):]
    return entries


class VirtualDisplay:
    """An Xvfb server of its own, on a display number it picks itself."""

    def __init__(self, width=1280, height=1024):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            self.process.kill()
            raise RuntimeError("Xvfb did not start")
        self.name = f":{number}"
        self.games = []

    def env(self, extra=None):
        env = dict(os.environ)
        env["DISPLAY"] = self.name
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra or {})
        return env

    def run(self, *args, check=True, timeout=LIMIT):
        return subprocess.run(list(args), env=self.env(), check=check, timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Game:
    """One run of the program (or of a launcher that execs it) on a virtual display."""

    def __init__(self, display, workdir, command=None, env=None, artifacts=ARTIFACTS, wine_prefix=None):
        self.artifacts = artifacts
        self.display = display
        self.workdir = workdir
        self.window = None
        self.crash_told = False  # the test failed with its report already
        display.games.append(self)
        logs = os.path.dirname(os.path.abspath(workdir))
        self._out = tempfile.NamedTemporaryFile(dir=logs, prefix="stdout-", suffix=".txt", delete=False)
        self._err = tempfile.NamedTemporaryFile(dir=logs, prefix="stderr-", suffix=".txt", delete=False)
        program_env = dict(env or {})
        if PRELOAD:
            program_env.setdefault("LD_PRELOAD", PRELOAD)
        if wine_prefix:
            program_env.update(wine_env(wine_prefix))
        self.process = subprocess.Popen(
            wine_command(command or [PROGRAM]), cwd=workdir, env=display.env(program_env),
            stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err)

    # --- the window -------------------------------------------------------------------------
    def wait_window(self, limit=LIMIT, title="Starquill!"):
        """Waits for this program's window of that title (the game's by default), gives it the
        keyboard and returns its id."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f"the program ended (status {self.process.returncode}) "
                                     f"before its window appeared; stderr: {self.stderr()!r}")
            # The library sets no _NET_WM_PID, so a game's window is the one that no other game
            # still running on this display has claimed. (The server reuses the ids of ended ones.)
            found = self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                     f"^{re.escape(title)}$", check=False)
            taken = {game.window for game in self.display.games if game is not self and game.running()}
            ids = [i for i in found.stdout.split() if i not in taken]
            return ids[0] if ids else None
        self.window = wait_for(find, limit, "the game window" if title == "Starquill!" else f"the window {title!r}")
        self.focus()
        return self.window

    def focus(self):
        """With no window manager: puts the window where the screen shows all of it, on top, and
        gives it the keyboard. Wine places its windows itself, in the middle of the screen, and
        keeps them there: a move or a focus waited for would wait for ever."""
        if not WINE:
            self.display.run("xdotool", "windowmove", "--sync", self.window, "0", "0", check=False)
        self.display.run("xdotool", "windowraise", self.window, check=False)
        self.display.run("xdotool", "windowfocus", *([] if WINE else ["--sync"]), self.window, check=False)
        self.display.run("xdotool", "mousemove", "--window", self.window, "400", "300", check=False)

    def type(self, text, delay_ms=12):
        """Types `text` as a player would (xdotool sends the keys; the window gets text events)."""
        for start in range(0, len(text), 200):
            self.display.run("xdotool", "type", "--delay", str(delay_ms), text[start:start + 200],
                             timeout=LIMIT + len(text) * delay_ms / 1000)

    def key(self, *keys):
        """Presses keys by their X names: Return, BackSpace, Tab, KP_1, shift+q ..."""
        self.display.run("xdotool", "key", "--delay", "12", *keys)

    def answer(self, text):
        """Types an answer and confirms it with Enter."""
        if text:
            self.type(text)
        self.key("Return")

    def request_close(self):
        """Asks the window to close, as the close button of its title bar does. Wine's windows
        take alt+F4 as that request, whose close message reaches the program as the same event."""
        if WINE:
            self.focus()
            self.key("alt+F4")
        else:
            self.display.run(CLOSE_WINDOW, self.window)

    def resize(self, width, height):
        self.display.run("xdotool", "windowsize", "--sync", self.window, str(width), str(height),
                         check=False)

    def icon(self):
        """The window's _NET_WM_ICON, the picture that task bars and window switchers show, as
        (width, height, [ARGB of each pixel]) of its first size; None when the window has none."""
        shown = self.display.run("xprop", "-id", self.window, "-notype", "-f", "_NET_WM_ICON", "32c",
                                 "_NET_WM_ICON", check=False).stdout
        name, _, values = shown.partition(" = ")
        if name.strip() != "_NET_WM_ICON" or not values.strip():
            return None
        numbers = [int(value) for value in values.split(",")]
        width, height = numbers[0], numbers[1]
        return width, height, numbers[2:2 + width * height]

    def screenshot(self, name):
        """Saves the window's picture as name.png among the test's artifacts and returns
        (width, height, rgb)."""
        os.makedirs(self.artifacts, exist_ok=True)
        path = os.path.join(self.artifacts, name + ".png")
        self.display.run("import", "-window", self.window, path)
        return read_picture(path)

    def wait_picture(self, name, test, limit=LIMIT):
        """Takes screenshots until test(picture) holds (the frame wanted has been drawn)."""
        def shot():
            picture = self.screenshot(name)
            return picture if test(picture) else None
        return wait_for(shot, limit, f"the screen {name!r}", interval=0.2)

    # --- the process ------------------------------------------------------------------------
    def wait_exit(self, limit=LIMIT):
        try:
            return self.process.wait(limit)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"the program did not end within {limit:.0f} s")

    def running(self):
        return self.process.poll() is None

    def waits_with_open(self, path):
        """Whether the program is asleep while it has the file at `path` open. The game keeps no
        file open between its uses, so asleep with highscores.db open means waiting for its lock."""
        proc = f"/proc/{self.process.pid}"
        try:
            # The state follows the command's name, which is in parentheses and may hold blanks.
            with open(f"{proc}/stat") as f:
                state = f.read().rpartition(")")[2].split()[0]
            target = os.path.realpath(path)
            open_files = {os.readlink(f"{proc}/fd/{fd}") for fd in os.listdir(f"{proc}/fd")}
        except OSError:  # the program ended, or closed a file while it was being read
            return False
        return state == "S" and target in open_files

    def stdout(self):
        self._out.flush()
        with open(self._out.name, "rb") as f:
            return as_text(f.read())

    def stderr(self):
        self._err.flush()
        with open(self._err.name, "rb") as f:
            return as_text(f.read())

    def crash(self):
        """Wine's report of this program's crash; None when it did not crash."""
        return crash_report(self.stderr(), self.stdout())

    def program_errors(self):
        """Standard error's lines, less the library's own complaints."""
        return [line for line in self.stderr().splitlines()
                if line and not any(line.startswith(noise) for noise in LIBRARY_NOISE)]

    def stop(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        self._out.close()
        self._err.close()


def read_picture(path, *options):
    """(width, height, rgb bytes) of a picture file, read through ImageMagick as a PPM; `options`
    are ImageMagick's, applied on the way (-resize 800x600!, say)."""
    ppm = subprocess.run(["/usr/bin/convert", path, *options, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    # Header: P6 <width> <height> <maxval>, each field followed by one white-space byte.
    fields, pos = [], 0
    while len(fields) < 4:
        while ppm[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not ppm[pos:pos + 1].isspace():
            pos += 1
        fields.append(ppm[start:pos])
    width, height = int(fields[1]), int(fields[2])
    return width, height, ppm[pos + 1:]


def pixel(picture, x, y):
    width, _, rgb = picture
    i = (y * width + x) * 3
    return tuple(rgb[i:i + 3])


def count_pixels(picture, box, test):
    """How many pixels inside box = (left, top, right, bottom) pass test((r, g, b))."""
    left, top, right, bottom = box
    return sum(1 for y in range(top, bottom) for x in range(left, right) if test(pixel(picture, x, y)))


def is_yellow(rgb):
    r, g, b = rgb
    return r > 200 and g > 200 and b < 80


def is_white(rgb):
    return min(rgb) > 200



class GameTestCase(unittest.TestCase):
    """A test with its own display and working directory; `start_game` runs the program there."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="starquill-e2e-")
        self.wine_prefix = None
        if WINE:
            if not WINE_PREFIX:
                raise unittest.SkipTest("STARQUILL_WINE_PREFIX names no Wine prefix to copy")
            self.wine_prefix = copy_wine_prefix(os.path.join(self.tmp, "wine"))
        self.display = VirtualDisplay()
        self.games = []
        self.read_only = []

    def tearDown(self):
        # A program that crashed fails its test, whatever it ended with and whether or not the test
        # waited for its end.
        crashes = [f"{game.process.args}:\n{report}" for game in self.games
                   for report in [game.crash()] if report and not game.crash_told]
        for game in self.games:
            game.stop()
        if self.wine_prefix:
            stop_wine(self.wine_prefix)
        self.display.stop()
        for folder in self.read_only:
            os.chmod(folder, 0o755)
        shutil.rmtree(self.tmp, ignore_errors=True)
        if crashes:
            self.fail("a program crashed under Wine:\n" + "\n".join(crashes))

    def workdir(self, **kwargs):
        return make_workdir(self.tmp, **kwargs)

    def start_game(self, workdir=None, wait_window=True, command=None, env=None, read_only=False):
        """Starts the program (or `command`) in `workdir`; with `read_only`, in a folder that it
        cannot write to (`read_only_command`)."""
        artifacts = os.path.join(ARTIFACTS, self.id().split(".", 1)[-1])
        workdir = workdir or self.workdir()
        if read_only:
            if self.wine_prefix:
                # Wine's server opens files for its programs, so it must see the folder as the
                # program does: the prefix's server makes way for one that the program starts.
                stop_wine(self.wine_prefix)
            command = read_only_command(workdir, command or [PROGRAM])
            self.read_only.append(workdir)
        game = Game(self.display, workdir, command=command, env=env, artifacts=artifacts,
                    wine_prefix=self.wine_prefix)
        self.games.append(game)
        if wait_window:
            game.wait_window()
        return game

    def assertRefusedWithoutDisplay(self, command, cwd, folder, env=None):
        """`command`, run with no display, says so in its own sentence and how to get one, ends
        with status 1 rather than SFML's abort, and leaves `folder` as it was."""
        before = folder_contents(folder)
        run = run_without_display(command, cwd, env)
        said = f"stdout: {run.stdout!r}\nstderr: {run.stderr!r}"
        self.assertEqual(run.returncode, 1, said)
        self.assertEqual(run.stdout, "", said)
        lines = run.stderr.splitlines()
        self.assertEqual(len(lines), 1, said)
        self.assertRegex(lines[0], r"^starquill: no display can be opened: .*DISPLAY.*xvfb-run", said)
        self.assertEqual(folder_contents(folder), before)

    def assertEnds(self, game, status, limit=LIMIT):
        ended = game.wait_exit(limit)
        report = game.crash()
        game.crash_told = bool(report)
        self.assertNoCrash(report, game.process.args)
        self.assertEqual(ended, status, f"stdout: {game.stdout()!r}\nstderr: {game.stderr()!r}")

    def assertNoCrash(self, report, command):
        if report:
            self.fail(f"{command} crashed under Wine:\n{report}")


class SystemGameTestCase(GameTestCase):
    """A test of the game installed in another system, whose root folder this machine sees at
    `root` and in which `enter` (a command's words) runs a command as its player; skipped when
    either is empty. The player's files are read through `here`."""

    root = ""
    enter = []

    def setUp(self):
        if not self.root or not self.enter:
            self.skipTest("no installed system is named to test the game in")
        super().setUp()

    def here(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    def read(self, path):
        with open(self.here(path), "rb") as f:
            return f.read()

    def as_player(self, *command):
        return subprocess.run([*self.enter, *command], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                              timeout=LIMIT)


