#!/usr/bin/python3
"""font_subsets.py MENU_SOURCE FONTS OUT: the page's two fonts, cut down to what the game draws.

The desktop game keeps its fonts whole; the page carries them in its preloaded data, which every
first visit fetches, so there each keeps only the characters that it can be asked to draw:

- Fonts/gyparody hv.ttf draws the menu's fixed lines and nothing else. It keeps their characters,
  read from MENU_SOURCE (src/screens/main_menu.cpp), and the Basic Latin letters and digits, which
  FreeType's auto-hinter measures (its blue zones and stems) before it hints any Latin glyph:
  without them the menu's lines are hinted otherwise.
- Fonts/arial.ttf draws the prompts, the typed lines, the names on the board and the list window:
  a list's own text as the game reads it. A list that is not UTF-8 is shown byte by byte as
  Windows-1252 (so Latin-1 too); one in UTF-8 is shown as it is, in any script, and the desktop
  then draws every character that this font has. So it keeps all of them; the build fails should
  it lack one of the Windows-1252 characters.

Both lose what the game never reads: the TrueType hinting programs (SFML hints with FreeType's
auto-hinter, FT_LOAD_FORCE_AUTOHINT, which never runs them), the OpenType layout tables (SFML lays a
line out itself, from the advances and the 'kern' table, which stays) and the glyph names. The
.notdef glyph keeps its outline, so that a character beyond the font draws the box that the desktop
draws. The names keep the copyright, the trademark and the licence notices; Liberation's licence
asks that a changed copy be named without its trademark, so the prompt font's family is renamed.

Writes OUT/<font> for each and OUT/<font>.characters, the kept characters' code points (U+XXXX,
one a line) below a comment line that says why. The same inputs give the same bytes: fixed options,
no timestamp.
"""

import argparse
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

MENU_FONT = "gyparody hv.ttf"
PROMPT_FONT = "arial.ttf"

BASIC_LATIN_LETTERS_AND_DIGITS = "".join(map(chr, [*range(0x30, 0x3A), *range(0x41, 0x5B), *range(0x61, 0x7B)]))

# Windows-1252's characters for 0x80 to 0x9F where it has one (the WHATWG index, which the game's
# windows1252Character follows); its other five bytes are shown as C1 controls, which no font draws.
WINDOWS_1252_EXTRAS = [0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039,
                       0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122,
                       0x0161, 0x203A, 0x0153, 0x017E, 0x0178]
# What the game itself writes around a list's text in the list window: curly quotes around a row's
# fields, the en dash of "findings 11–20", the ellipsis of a cut line.
LIST_WINDOW_OWN = [0x201C, 0x201D, 0x2013, 0x2026]
PROMPT_MUST_DRAW = sorted({*range(0x20, 0x7F), *range(0xA0, 0x100), *WINDOWS_1252_EXTRAS, *LIST_WINDOW_OWN})

# Renamed where the font's licence asks it of a changed copy (Liberation 1.x: no Red Hat trademark
# in the name of a modified version). The copyright and trademark notices stay as they are.
RENAMED = {PROMPT_FONT: {1: "Starquill Sans", 3: "Starquill Sans: the page's glyphs", 4: "Starquill Sans",
                         6: "StarquillSans"}}
# Copyright, the names, version, PostScript name, trademark, licence and its address.
NAME_IDS = [0, 1, 2, 3, 4, 5, 6, 7, 13, 14]


class SubsetError(Exception):
    pass


def menu_lines(source):
    """The string of each text that `source` makes in the menu's font, all of them literals."""
    with open(source, encoding="utf-8") as f:
        code = f.read()
    calls = re.findall(r"makeText\(([^;]*?),\s*menu\.menuFont\b", code)
    lines = []
    for argument in calls:
        literal = re.fullmatch(r'\s*"([^"\\]*)"\s*', argument)
        if not literal:
            raise SubsetError(f"{source}: a menu text whose string is not a plain literal ({argument.strip()}): "
                              "which characters it draws cannot be read from the source")
        lines.append(literal.group(1))
    loads = re.findall(r"openFont\(\s*menu\.menuFont\b", code)
    if not lines or code.count("menu.menuFont") != len(calls) + len(loads):
        raise SubsetError(f"{source}: the menu's font is used other than by makeText with a literal and by its "
                          "loading: which characters it draws cannot be read from the source")
    return lines


def code_points(characters):
    return sorted({ord(c) for c in characters})


def subset_font(path, unicodes, out):
    options = subset.Options()
    options.hinting = False
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "FFTM"]
    options.layout_features = []
    options.glyph_names = False
    # SFML kerns from 'kern' alone, which fontTools would otherwise drop as GPOS has the same pairs.
    options.legacy_kern = True
    options.notdef_outline = True
    options.name_IDs = NAME_IDS
    options.recalc_timestamp = False
    font = subset.load_font(path, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=unicodes)
    subsetter.subset(font)
    for name_id, name in RENAMED.get(os.path.basename(path), {}).items():
        for record in font["name"].names:
            if record.nameID == name_id:
                record.string = name
    subset.save_font(font, out, options)
    return set(TTFont(out).getBestCmap())


def write_characters(path, reason, kept):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(f"# {reason}\n")
        f.writelines(f"U+{c:04X}\n" for c in sorted(kept))


def require_glyphs(font, wanted, kept, why):
    missing = [c for c in wanted if c not in kept]
    if missing:
        raise SubsetError(f"{font} has no glyph for {', '.join(f'U+{c:04X}' for c in missing)}, {why}")


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("menu_source")
    parser.add_argument("fonts")
    parser.add_argument("out")
    args = parser.parse_args(argv)
    os.makedirs(args.out, exist_ok=True)
    try:
        lines = menu_lines(args.menu_source)
        menu_wanted = code_points("".join(lines) + BASIC_LATIN_LETTERS_AND_DIGITS)
        menu_path = os.path.join(args.fonts, MENU_FONT)
        require_glyphs(MENU_FONT, code_points("".join(lines)), set(TTFont(menu_path).getBestCmap()),
                     "which the menu draws")
        kept = subset_font(menu_path, menu_wanted, os.path.join(args.out, MENU_FONT))
        write_characters(os.path.join(args.out, MENU_FONT + ".characters"),
                         "The menu's lines (" + " / ".join(lines) + ") and the Basic Latin letters and digits that "
                         "the auto-hinter measures", kept)

        prompt_path = os.path.join(args.fonts, PROMPT_FONT)
        every = set(TTFont(prompt_path).getBestCmap())
        require_glyphs(PROMPT_FONT, PROMPT_MUST_DRAW, every, "which a list in Windows-1252 or the list window shows")
        kept = subset_font(prompt_path, sorted(every), os.path.join(args.out, PROMPT_FONT))
        if kept != every:
            raise SubsetError(f"the subset of {PROMPT_FONT} lost {len(every - kept)} of its characters")
        write_characters(os.path.join(args.out, PROMPT_FONT + ".characters"),
                         "Every character of the font: a UTF-8 list shows any, a Windows-1252 one all of "
                         "U+0020-007E, U+00A0-00FF and the 27 of 0x80-0x9F", kept)
    except (SubsetError, OSError) as error:
        print(f"font_subsets.py: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
