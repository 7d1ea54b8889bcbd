"""The decks' generator, tools/make_decks.py: on the installed iso-codes and bodr (whatever their
versions), on small fixtures of the data's awkward cases, and the committed decks against the
SOURCES written with them.

Run by CTest from the source tree's tests/ folder (STARQUILL_SOURCE_DIR names the source tree).
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

SOURCE_DIR = os.environ.get("STARQUILL_SOURCE_DIR", os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools"))
import make_decks  # noqa: E402

DECKS = os.path.join(SOURCE_DIR, "assets", "decks")
HAS_ISO_CODES = os.path.isdir(make_decks.ISO_CODES)
HAS_BODR = os.path.isfile(make_decks.ELEMENTS)


def read_sources(path):
    """SOURCES as {deck: {field: value}}, the Left-out and Renamed fields as lists of lines."""
    stanzas = {}
    with open(path, encoding="utf-8") as f:
        for block in f.read().split("\n\n"):
            fields, key = {}, None
            for line in block.splitlines():
                if line.startswith(" "):
                    fields[key].append(line.strip())
                else:
                    key, _, value = line.partition(": ")
                    key = key.rstrip(":")
                    fields[key] = value if value else []
            stanzas[fields["Deck"]] = fields
    return stanzas


def deck_lines(path):
    with open(path, encoding="ascii") as f:
        return f.read().splitlines()


@unittest.skipUnless(HAS_ISO_CODES and HAS_BODR,
                     "skipped: iso-codes and bodr are not both installed (make deps-decks installs them)")
class InstalledData(unittest.TestCase):
    """The generator on the data as installed: each deck holds every entry of its table that it
    does not leave out with a reason, and a second run writes the very same bytes."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="starquill-decks-")
        cls.runs = []
        for run in ("first", "second"):
            out = os.path.join(cls.tmp.name, run)
            subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "make_decks.py"), out,
                            "--computing", os.path.join(SOURCE_DIR, "assets", "acronyms.txt")],
                           check=True, stdout=subprocess.DEVNULL)
            cls.runs.append(out)
        cls.sources = read_sources(os.path.join(cls.runs[0], "SOURCES"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def table(self, standard):
        with open(os.path.join(make_decks.ISO_CODES, f"iso_{standard}.json"), encoding="utf-8") as f:
            return json.load(f)[standard]

    def test_each_deck_holds_its_table_less_what_it_leaves_out_with_a_reason(self):
        atoms = ElementTree.parse(make_decks.ELEMENTS).getroot().iter(f"{make_decks.CML}atom")
        in_source = {
            "countries": len(self.table("3166-1")),
            "countries3": len(self.table("3166-1")),
            "currencies": len(self.table("4217")),
            "languages": sum(1 for entry in self.table("639-2") if "alpha_2" in entry),
            "us-states": sum(1 for entry in self.table("3166-2") if entry["code"].startswith("US-")),
            "elements": sum(1 for _ in atoms),
        }
        for name, entries in in_source.items():
            with self.subTest(deck=name):
                stanza = self.sources[name]
                left_out = stanza.get("Left-out", [])
                self.assertTrue(all(re.match(r"^\S+: \S", line) for line in left_out), left_out)
                lines = deck_lines(os.path.join(self.runs[0], stanza["File"]))
                self.assertEqual(len(lines), entries - len(left_out))
                self.assertEqual(int(stanza["Questions"]), len(lines))
                self.assertEqual(int(stanza["Entries"]), entries)

    def test_the_data_that_sources_names_gives_the_committed_decks_byte_for_byte(self):
        # SOURCES names the packages' versions the decks were made from (Debian 12's): on those,
        # `make decks` writes exactly what is committed.
        committed = read_sources(os.path.join(DECKS, "SOURCES"))
        versions = {stanza["Source"].split(",")[0] for stanza in committed.values()
                    if not stanza["Source"].startswith("starquill")}
        installed = {f"{package} {make_decks.version_of(package)}" for package in ("iso-codes", "bodr")}
        if versions != installed:
            self.skipTest(f"the decks were made from {sorted(versions)}, this system has {sorted(installed)}")
        self.assertEqual(sorted(os.listdir(self.runs[0])), sorted(os.listdir(DECKS)))
        for name in os.listdir(DECKS):
            with open(os.path.join(self.runs[0], name), "rb") as made, open(os.path.join(DECKS, name), "rb") as f:
                self.assertEqual(made.read(), f.read(), name)

    def test_a_second_run_writes_the_same_bytes(self):
        first, second = (sorted(os.listdir(run)) for run in self.runs)
        self.assertEqual(first, second)
        for name in first:
            with open(os.path.join(self.runs[0], name), "rb") as a, \
                 open(os.path.join(self.runs[1], name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)


class Names(unittest.TestCase):
    """The table's names as a player types them."""

    def test_names_are_rewritten_as_a_player_types_them(self):
        cases = [
            (make_decks.language_name, {"name": "Ndebele, South; South Ndebele"}, "South Ndebele"),
            (make_decks.language_name, {"name": "Sotho, Southern"}, "Southern Sotho"),
            (make_decks.language_name, {"name": "Greek, Modern (1453-)"}, "Modern Greek"),
            (make_decks.language_name, {"name": "Bokmål, Norwegian; Norwegian Bokmål"}, "Norwegian Bokmål"),
            (make_decks.language_name, {"name": "English"}, "English"),
            (make_decks.language_name, {"name": "Catalan; Valencian"}, "Catalan"),
            (make_decks.country_name, {"name": "Bolivia, Plurinational State of", "common_name": "Bolivia"},
             "Bolivia"),
            (make_decks.country_name, {"name": "Congo, The Democratic Republic of the"},
             "Democratic Republic of the Congo"),
            (make_decks.country_name, {"name": "Palestine, State of", "official_name": "the State of Palestine"},
             "State of Palestine"),
            (make_decks.country_name, {"name": "Bonaire, Sint Eustatius and Saba"},
             "Bonaire, Sint Eustatius and Saba"),
        ]
        for rewrite, entry, expected in cases:
            with self.subTest(entry=entry):
                self.assertEqual(rewrite(entry)[0], expected)

    def test_letters_the_text_entry_does_not_take_are_spelled_out(self):
        for name, typed in [("Côte d'Ivoire", "Cote d'Ivoire"), ("Złoty", "Zloty"), ("Pa’anga", "Pa'anga"),
                            ("Færøerne", "Faeroerne"), ("Straße", "Strasse"), ("Åland", "Aland")]:
            self.assertEqual(make_decks.plain(name), typed)

    def test_a_deck_that_a_prompt_could_not_tell_apart_is_refused(self):
        deck = make_decks.Deck("d", "", "p", "l", "s", "Play with d")
        deck.add("AA", "Leone", "Leone")
        deck.add("BB", "LEONE", "LEONE")
        deck.add("C,D", "Comma", "Comma")
        deck.add("EE", "Alpha", "αlpha")
        deck.add("FF", "Foxtrot", "Foxtrot")
        deck.add("FF", "Foxtrot", "Foxtrot")
        self.assertEqual(make_decks.problems(deck), [
            "BB: 'LEONE' is the name of AA too",
            "C,D: a code with a comma",
            "EE: 'αlpha' cannot be typed",
            "FF: the code appears twice",
        ])


    def test_a_menu_entry_that_a_desktop_entry_or_a_file_name_cannot_hold_is_refused(self):
        for menu, refused in [("Play with US states", False), ("Play with three-letter country codes", False),
                              ("", True), ("Countries", True), ("Play with countries ", True),
                              ('Play with "quotes"', True), ("Play with a/b", True), ("Play with a;b", True),
                              ("Play with $INSTDIR", True), ("Play with Zoë", True), ("Play with\tUS", True)]:
            with self.subTest(menu=menu):
                deck = make_decks.Deck("d", "", "p", "l", "s", menu)
                deck.add("AA", "Alpha", "Alpha")
                self.assertEqual(bool(make_decks.problems(deck)), refused, make_decks.problems(deck))


class Elements(unittest.TestCase):
    """bodr 10's quirks, in a table of three atoms."""

    def test_symbols_come_from_their_label_and_placeholder_names_give_way_to_iupacs(self):
        xml = """<?xml version="1.0" encoding="utf-8"?>
<list xmlns="http://www.xml-cml.org/schema" xmlns:xml="http://www.w3.org/XML/1998/namespace">
  <atom id="Xx"><scalar dictRef="bo:atomicNumber">0</scalar>
    <label dictRef="bo:symbol" value="Xx" /><label dictRef="bo:name" xml:lang="en" value="Dummy" /></atom>
  <atom id="Fl"><scalar dictRef="bo:atomicNumber">116</scalar>
    <label dictRef="bo:symbol" value="Lv" /><label dictRef="bo:name" xml:lang="en" value="Livermorium" /></atom>
  <atom id="Uuo"><scalar dictRef="bo:atomicNumber">118</scalar>
    <label dictRef="bo:symbol" value="Uuo" /><label dictRef="bo:name" xml:lang="en" value="Ununoctium" /></atom>
</list>"""
        with tempfile.NamedTemporaryFile("w", suffix=".xml", encoding="utf-8") as f:
            f.write(xml)
            f.flush()
            deck = make_decks.elements(f.name, make_decks.Deck("elements", "", "bodr", "MIT", "x"))
        self.assertEqual(deck.questions, {"Lv": "Livermorium", "Og": "Oganesson"})
        self.assertEqual(deck.entries, 3)
        self.assertEqual([code for code, _ in deck.left_out], ["Xx"])


class CommittedDecks(unittest.TestCase):
    """The decks as committed: each file as SOURCES describes it, whatever data is installed."""

    def test_every_deck_is_in_sources_with_its_count_source_licence_and_menu_entry(self):
        sources = read_sources(os.path.join(DECKS, "SOURCES"))
        files = sorted(name for name in os.listdir(DECKS) if name.endswith(".txt"))
        self.assertEqual(sorted(stanza["File"] for stanza in sources.values()), files)
        licences = {"iso-codes": "LGPL-2.1+", "bodr": "MIT", "starquill": "Expat"}
        for name, stanza in sources.items():
            with self.subTest(deck=name):
                lines = deck_lines(os.path.join(DECKS, stanza["File"]))
                self.assertEqual(int(stanza["Questions"]), len(lines))
                self.assertEqual(int(stanza["Entries"]), len(lines) + len(stanza.get("Left-out", [])))
                package = stanza["Source"].split()[0].rstrip(",")
                self.assertEqual(stanza["License"], licences[package])
                self.assertTrue(stanza["Menu-Entry"].startswith("Play with "), stanza)
        menus = [stanza["Menu-Entry"] for stanza in sources.values()]
        self.assertEqual(len(set(menus)), len(menus), menus)

    def test_the_entries_left_out_are_those_sources_states(self):
        # Named here, so that an entry that leaves a deck cannot hide behind one more line of
        # SOURCES: a count stays the same when both change.
        sources = read_sources(os.path.join(DECKS, "SOURCES"))
        left_out = {
            "computing": [], "countries": [], "countries3": [], "languages": [],
            "currencies": ["SLL", "VED", "XTS", "XXX"],
            "elements": ["Xx"],
            "us-states": ["AS", "GU", "MP", "PR", "UM", "VI"],
        }
        self.assertEqual(sorted(sources), sorted(left_out))
        for name, codes in left_out.items():
            with self.subTest(deck=name):
                stated = [line.split(":")[0] for line in sources[name].get("Left-out", [])]
                self.assertEqual(stated, codes)
                in_deck = {line.split(",")[0] for line in deck_lines(os.path.join(DECKS, sources[name]["File"]))}
                self.assertEqual(in_deck & set(codes), set())
        # The capital is no state, but it is no outlying area either: it stays.
        self.assertIn("DC,District of Columbia", deck_lines(os.path.join(DECKS, "us-states.txt")))


if __name__ == "__main__":
    unittest.main()
