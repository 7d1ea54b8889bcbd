"""Windows-1252 as the game shows a list that is not UTF-8, byte by byte: every byte from 0x80 up
against Python's own cp1252 codec, a table written apart from the program's. The codec leaves five
bytes undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D); the WHATWG Encoding Standard's index, which browsers
follow, maps each of them to the C1 control of the same number, and so does the game.

starquill-list check (STARQUILL_LIST_PROGRAM) names such a byte as the game shows it, in its finding
for a character that cannot be typed: "the byte 0x8E (not UTF-8, shown as U+017D)".
"""

import os
import re
import subprocess
import tempfile
import unittest

LIST_PROGRAM = os.environ["STARQUILL_LIST_PROGRAM"]
UNDEFINED_IN_CP1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}
SHOWN_AS = re.compile(rb"the byte 0x([0-9A-F]{2}) \(not UTF-8, shown as U\+([0-9A-F]{4,6})\)")


def expected_character(byte):
    try:
        return bytes([byte]).decode("cp1252")
    except UnicodeDecodeError:
        return chr(byte)


class Windows1252Test(unittest.TestCase):
    def test_every_byte_from_0x80_is_the_character_windows_1252_gives_it(self):
        undefined = set()
        for byte in range(0x80, 0x100):
            try:
                bytes([byte]).decode("cp1252")
            except UnicodeDecodeError:
                undefined.add(byte)
        self.assertEqual(undefined, UNDEFINED_IN_CP1252, "this Python's cp1252 is not the one described")

        # One question a byte, its acronym ending in that byte, which no keyboard types.
        with tempfile.TemporaryDirectory(prefix="starquill-1252-") as folder:
            path = os.path.join(folder, "acronyms.txt")
            with open(path, "wb") as f:
                f.write(b"".join(b"Q%02X%c,Question %d\n" % (byte, byte, byte)
                                 for byte in range(0x80, 0x100)))
            checked = subprocess.run([LIST_PROGRAM, "check", path], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(checked.returncode, 1, checked.stderr.decode(errors="replace"))
        shown = {}
        for byte, code_point in SHOWN_AS.findall(checked.stdout):
            shown[int(byte, 16)] = chr(int(code_point, 16))
        self.assertEqual(sorted(shown), list(range(0x80, 0x100)), checked.stdout.decode(errors="replace"))
        for byte in range(0x80, 0x100):
            with self.subTest(byte=f"0x{byte:02X}"):
                self.assertEqual(f"U+{ord(shown[byte]):04X}", f"U+{ord(expected_character(byte)):04X}")


if __name__ == "__main__":
    unittest.main()
