"""The Windows program as a player there meets it, run under Wine: its programs' folder, the player's
own folder in the Wine prefix, Windows' command-line tools of the prefix, the registry and the Start
menu's shortcuts.

Besides the harness' STARQUILL_WINE and STARQUILL_WINE_PREFIX, the tests read:
  STARQUILL_WINDOWS_PROGRAMS   the staged release folder: the programs and their files, as the zip
                               holds them and the installer installs them
  STARQUILL_WINDOWS_ZIP        the zip
  STARQUILL_WINDOWS_INSTALLER  the installer
"""

import os
import struct
import subprocess
import tempfile
import unittest

import harness
from harness import LIMIT, GameTestCase, as_text

PROGRAMS = os.environ.get("STARQUILL_WINDOWS_PROGRAMS", "")
ZIP = os.environ.get("STARQUILL_WINDOWS_ZIP", "")
INSTALLER = os.environ.get("STARQUILL_WINDOWS_INSTALLER", "")


class WindowsGameTest(GameTestCase):
    """A test of the Windows release under Wine, in a Wine prefix of its own."""

    @classmethod
    def setUpClass(cls):
        if not harness.WINE:
            raise unittest.SkipTest("the Windows release runs under Wine: STARQUILL_WINE is not set")
        if not PROGRAMS:
            raise unittest.SkipTest("STARQUILL_WINDOWS_PROGRAMS names no staged Windows release")
        cls.program_folder = PROGRAMS
        cls.launcher = os.path.join(PROGRAMS, "starquill-launcher.exe")

    def setUp(self):
        super().setUp()
        # Where the Start menu happens to start the launcher; the game must leave it alone.
        self.elsewhere = os.path.join(self.tmp, "elsewhere")
        os.makedirs(self.elsewhere)

    # --- the prefix ---------------------------------------------------------------------------
    def drive_c(self, *parts):
        return os.path.join(self.wine_prefix, "drive_c", *parts)

    def windows_user(self):
        """The prefix's user folder's name (the user Wine runs as)."""
        users = [name for name in os.listdir(self.drive_c("users")) if name != "Public"]
        self.assertEqual(len(users), 1, users)
        return users[0]

    def app_data(self, *parts):
        """In the roaming application data folder, %APPDATA%."""
        return self.drive_c("users", self.windows_user(), "AppData", "Roaming", *parts)

    def player_folder(self):
        return self.app_data("Starquill")

    def windows_path(self, path):
        return harness.windows_path(path, self.wine_prefix)

    def unix_path(self, windows_path):
        """The file of this machine that a path of the prefix's C: drive names."""
        drive, _, rest = windows_path.partition(":")
        self.assertEqual(drive.upper(), "C", windows_path)
        return self.drive_c(*[part for part in rest.split("\\") if part])

    def run_windows(self, *command, cwd=None, check=False, timeout=LIMIT):
        """Runs a Windows program (a .exe, or one of Wine's own such as reg) in the prefix, on the
        test's display: its status and its output, CR LF made LF. (Without a display, Wine
        cannot start the installer at all.)"""
        env = self.display.env(harness.wine_env(self.wine_prefix))
        # Into files, not pipes: the system's programs that Wine starts beside it (its services, the
        # desktop's explorer) hold on to what it was given until the prefix's server ends.
        with tempfile.TemporaryFile(dir=self.tmp) as out, tempfile.TemporaryFile(dir=self.tmp) as err:
            process = subprocess.Popen([harness.WINE, *command], cwd=cwd or self.tmp, env=env,
                                       stdin=subprocess.DEVNULL, stdout=out, stderr=err)
            try:
                status = process.wait(timeout)
            except subprocess.TimeoutExpired:
                process.kill()
                raise
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(process.args, status, as_text(out.read()), as_text(err.read()))
        self.assertNoCrash(harness.crash_report(done.stderr, done.stdout), command)
        if check:
            self.assertEqual(done.returncode, 0, f"{command}: {done.stdout}{done.stderr}")
        return done

    def registry_values(self, key):
        """The values of a registry key, by name; None when there is no such key."""
        done = self.run_windows("reg", "query", key)
        if done.returncode != 0:
            return None
        values = {}
        for line in done.stdout.splitlines():
            fields = line.strip().split(None, 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = fields[2] if len(fields) == 3 else ""
        return values

    def start_launcher(self, arguments=(), env=None, wait_window=True, cwd=None):
        return self.start_game(cwd or self.elsewhere, wait_window=wait_window,
                               command=[self.launcher, *arguments], env=env)


def shortcut(path):
    """What a Windows shortcut (.lnk, the Shell Link format) starts: (target, arguments, working
    folder), each None when the shortcut does not say."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\x4c\x00\x00\x00":
        raise AssertionError(f"{path} is no shortcut")
    (flags,) = struct.unpack_from("<I", data, 0x14)
    unicode = flags & 0x80
    at = 0x4C
    if flags & 0x01:  # an item list: the target as the shell names it, skipped
        (size,) = struct.unpack_from("<H", data, at)
        at += 2 + size
    target = None
    if flags & 0x02:  # where the target is: a local path
        (size, header, link_flags) = struct.unpack_from("<III", data, at)
        if link_flags & 0x01:
            (local,) = struct.unpack_from("<I", data, at + 0x10)
            if header >= 0x24:
                (wide,) = struct.unpack_from("<I", data, at + 0x1C)
                end = data.index(b"\x00\x00", at + wide)
                while (end - at - wide) % 2:
                    end = data.index(b"\x00\x00", end + 1)
                target = data[at + wide:end].decode("utf-16-le")
            else:
                target = data[at + local:data.index(b"\x00", at + local)].decode("mbcs" if os.name == "nt" else "latin-1")
        at += size
    strings = {}
    for bit, name in ((0x04, "name"), (0x08, "relative"), (0x10, "folder"), (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            (count,) = struct.unpack_from("<H", data, at)
            at += 2
            length = count * 2 if unicode else count
            raw = data[at:at + length]
            # Wine counts the string's closing null too.
            strings[name] = (raw.decode("utf-16-le") if unicode else raw.decode("latin-1")).rstrip("\0")
            at += length
    return target, strings.get("arguments"), strings.get("folder")
