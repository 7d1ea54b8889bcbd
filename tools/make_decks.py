#!/usr/bin/env python3
"""Writes the game's decks from Debian's reference data: question lists of codes and their names.

    make_decks.py OUT_DIR [--iso-codes DIR] [--elements FILE] [--computing FILE]

Reads the ISO tables of iso-codes (JSON) and the elements of bodr (XML) as installed, and writes
one list a deck into OUT_DIR, with SOURCES beside them: each deck's source package, version and
licence, its count of questions, every entry left out or renamed and why, and the name of its
menu entry, which the desktop entry's actions and the Windows Start menu both take from there. The
output is sorted, so a second run on the same data writes the same bytes.

Every line of a deck can be asked and answered in every mode: the code holds no comma, the name is
printable ASCII (what the game's text entry takes), no code appears twice and no name (the game
ignores letter case in Term Mode) stands for two codes. A name that breaks those rules after the
rewriting below stops the run instead of making a deck a player could not finish. So does a menu
entry's name that a desktop entry, an installer's script or a Windows file name could not hold as
it is, or that two decks share.
"""

import argparse
import functools
import json
import os
import re
import subprocess
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

ISO_CODES = "/usr/share/iso-codes/json"
ELEMENTS = "/usr/share/bodr/elements.xml"

# Letters that NFKD does not split into a plain letter and accents, as a player types them.
LETTERS = {
    "ß": "ss", "Ø": "O", "ø": "o", "Œ": "OE", "œ": "oe", "Æ": "AE", "æ": "ae", "Ł": "L", "ł": "l",
    "Đ": "D", "đ": "d", "Ð": "D", "ð": "d", "Þ": "Th", "þ": "th", "ı": "i", "Ħ": "H", "ħ": "h",
    "‘": "'", "’": "'", "ʻ": "'", "ʼ": "'", "“": '"', "”": '"', "–": "-", "—": "-",
}

# bodr 10 predates the names IUPAC gave in 2016 to the elements it still calls by their
# placeholders; a player learns the names in use. Keyed by the placeholder symbol, so that a
# bodr that has the new names already needs none of it.
IUPAC_2016 = {
    "Uut": ("Nh", "Nihonium"),
    "Uup": ("Mc", "Moscovium"),
    "Uus": ("Ts", "Tennessine"),
    "Uuo": ("Og", "Oganesson"),
}

# Currencies whose name another code of the table has too, and the one a deck keeps of the two.
CURRENCY_LEFT_OUT = {
    "SLL": "the old Leone, which the Leone of SLE replaced in 2022: both are named \"Leone\"",
    "VED": "the digital Bolivar Soberano of 2021: VES, named the same, stays the code in use",
    "XTS": "no currency: a code reserved for testing",
    "XXX": "no currency: the code of transactions that involve none",
}

# ISO 3166-2's subdivisions of the United States that are not states; each is a country of
# ISO 3166-1 as well, in the countries deck.
US_NOT_STATES = "Outlying area"


class Deck:
    """One deck as it is made: its questions, and what was left out or renamed on the way."""

    def __init__(self, name, asks, package, licence, source, menu=""):
        self.name = name
        self.asks = asks
        self.menu = menu  # the menu entry that plays it: "Play with ..."
        self.package = package
        self.licence = licence
        self.source = source
        self.entries = 0  # what the source holds
        self.questions = {}  # code -> name
        self.left_out = []  # (code, reason)
        self.renamed = []  # (code, from, to, why)
        self.repeated = []  # codes the source holds more than once

    def add(self, code, original, name, why=None):
        self.entries += 1
        if code in self.questions:
            self.repeated.append(code)
        typed = plain(name)
        reasons = [why] if why else []
        if typed != name:
            reasons.append("written in the letters a player types")
        if typed != original:
            self.renamed.append((code, original, typed, "; ".join(reasons)))
        self.questions[code] = typed

    def leave_out(self, code, reason):
        self.entries += 1
        self.left_out.append((code, reason))


def plain(text):
    """`text` in the characters the game's text entry takes: accents dropped, other letters
    spelled as a player types them."""
    spelled = "".join(LETTERS.get(ch, ch) for ch in text)
    decomposed = unicodedata.normalize("NFKD", spelled)
    return "".join(ch for ch in decomposed if not unicodedata.combining(ch))


def invert(name):
    """"Sotho, Southern" as a player says it: "Southern Sotho"."""
    head, _, tail = name.partition(", ")
    return f"{tail} {head}"


def drop_article(name):
    return re.sub(r"^[Tt]he ", "", name)


def drop_parentheses(name):
    return re.sub(r"\s*\([^)]*\)", "", name).strip()


def country_name(entry):
    """The name a player knows a country by, and why it is not the table's `name`."""
    if "common_name" in entry:
        return entry["common_name"], "the common name"
    name = entry["name"]
    # "Virgin Islands, British", "Palestine, State of": the table's sort form.
    if ", " in name and re.search(r", (.* )?(of|of the|British|U\.S\.)$|, The ", name):
        official = entry.get("official_name", "")
        if official and "," not in official:
            return drop_article(official), "the official name, as it is said"
        return drop_article(invert(name)), "the words in the order they are said"
    return name, None


def language_name(entry):
    """One name of a language, as a player types it: the first of the table's several that is not
    a sort form, without the qualifier in parentheses."""
    full = entry["name"]
    names = [drop_parentheses(name) for name in full.split("; ")]
    plain_names = [name for name in names if ", " not in name]
    name = plain_names[0] if plain_names else invert(names[0])
    if name == full:
        return name, None
    reasons = []
    if len(names) > 1:
        reasons.append("one of its names")
    if "(" in full:
        reasons.append("without the qualifier in parentheses")
    if not plain_names:
        reasons.append("the words in the order they are said")
    return name, ", ".join(reasons)


def load_json(folder, standard):
    with open(os.path.join(folder, f"iso_{standard}.json"), encoding="utf-8") as f:
        return json.load(f)[standard]


def countries(folder, key, deck):
    for entry in sorted(load_json(folder, "3166-1"), key=lambda e: e[key]):
        name, why = country_name(entry)
        deck.add(entry[key], entry["name"], name, why)
    return deck


def currencies(folder, deck):
    for entry in sorted(load_json(folder, "4217"), key=lambda e: e["alpha_3"]):
        code = entry["alpha_3"]
        if code in CURRENCY_LEFT_OUT:
            deck.leave_out(code, CURRENCY_LEFT_OUT[code])
        else:
            deck.add(code, entry["name"], entry["name"])
    return deck


def languages(folder, deck):
    with_two_letters = [e for e in load_json(folder, "639-2") if "alpha_2" in e]
    for entry in sorted(with_two_letters, key=lambda e: e["alpha_2"]):
        name, why = language_name(entry)
        deck.add(entry["alpha_2"], entry["name"], name, why)
    return deck


def us_states(folder, deck):
    united_states = [e for e in load_json(folder, "3166-2") if e["code"].startswith("US-")]
    for entry in sorted(united_states, key=lambda e: e["code"]):
        code = entry["code"][len("US-"):]
        if entry["type"] == US_NOT_STATES:
            deck.leave_out(code, f"{entry['name']}: an outlying area, in the countries deck")
        else:
            deck.add(code, entry["name"], entry["name"])
    return deck


CML = "{http://www.xml-cml.org/schema}"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def elements(path, deck):
    """The elements' symbols and English names. The symbol comes from the symbol label, not the
    atom's id, which bodr 10 has wrong for Livermorium (id "Fl", the symbol of Flerovium)."""
    atoms = []
    for atom in ElementTree.parse(path).getroot().iter(f"{CML}atom"):
        number = int(atom.find(f"{CML}scalar[@dictRef='bo:atomicNumber']").text)
        symbol = atom.find(f"{CML}label[@dictRef='bo:symbol']").get("value")
        names = [label.get("value") for label in atom.findall(f"{CML}label[@dictRef='bo:name']")
                 if label.get(XML_LANG, "en") == "en"]
        atoms.append((number, symbol, names[0]))
    for number, symbol, name in sorted(atoms):
        if number == 0:
            deck.leave_out(symbol, f"{name}: number 0, the table's placeholder, no element")
        elif symbol in IUPAC_2016:
            new_symbol, new_name = IUPAC_2016[symbol]
            deck.entries += 1
            deck.renamed.append((new_symbol, f"{symbol} {name}", f"{new_symbol} {new_name}",
                                 f"element {number}: its name and symbol since 2016"))
            if new_symbol in deck.questions:
                deck.repeated.append(new_symbol)
            deck.questions[new_symbol] = new_name
        else:
            deck.add(symbol, name, name)
    return deck


# What a menu entry's name may not hold: the characters that Windows' file names (the Start menu's
# shortcuts are files named so) cannot, those that the installer's script reads as a variable or a
# quote, and the one at which the build's lists (CMake's, which read SOURCES) split.
MENU_FORBIDDEN = set('\\/:*?"<>|$`;')


def problems(deck):
    """What would make a line of the deck impossible to ask or to answer, or its menu entry's name
    impossible to show as it is."""
    found = []
    menu = deck.menu
    if (not menu.startswith("Play with ") or menu != menu.strip()
            or any(not 32 <= ord(ch) <= 126 or ch in MENU_FORBIDDEN for ch in menu)):
        found.append(f"the menu entry {menu!r} is no plain \"Play with ...\"")
    names = {}
    for code, name in deck.questions.items():
        for text in (code, name):
            if not text or text != text.strip() or any(not 32 <= ord(ch) <= 126 for ch in text):
                found.append(f"{code}: {text!r} cannot be typed")
        if "," in code:
            found.append(f"{code}: a code with a comma")
        other = names.setdefault(name.upper(), code)
        if other != code:
            found.append(f"{code}: {name!r} is the name of {other} too")
    found += [f"{code}: the code appears twice" for code in deck.repeated]
    if len({code.upper() for code in deck.questions}) != len(deck.questions):
        found.append("two codes differ only in letter case")
    return found


@functools.lru_cache(maxsize=None)
def version_of(package):
    try:
        return subprocess.run(["dpkg-query", "-W", "-f", "${Version}", package], check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def make_decks(iso_codes=ISO_CODES, elements_file=ELEMENTS, computing=None):
    """Every deck, from the data at these places."""
    iso = ("iso-codes", "LGPL-2.1+")
    decks = [
        countries(iso_codes, "alpha_2", Deck(
            "countries", "two-letter country codes (ISO 3166-1 alpha-2) and the countries' names",
            *iso, "iso_3166-1.json", "Play with countries")),
        countries(iso_codes, "alpha_3", Deck(
            "countries3", "three-letter country codes (ISO 3166-1 alpha-3) and the countries' names",
            *iso, "iso_3166-1.json", "Play with three-letter country codes")),
        currencies(iso_codes, Deck(
            "currencies", "currency codes (ISO 4217) and the currencies' names", *iso, "iso_4217.json",
            "Play with currencies")),
        languages(iso_codes, Deck(
            "languages", "two-letter language codes (ISO 639-1) and the languages' names",
            *iso, "iso_639-2.json", "Play with languages")),
        us_states(iso_codes, Deck(
            "us-states", "the US states' postal codes (ISO 3166-2:US) and their names",
            *iso, "iso_3166-2.json", "Play with US states")),
        elements(elements_file, Deck(
            "elements", "the chemical elements' symbols and names", "bodr", "MIT", "elements.xml",
            "Play with chemical elements")),
    ]
    if computing:
        decks.append(computing_deck(computing))
    return sorted(decks, key=lambda deck: deck.name)


def computing_deck(path):
    """The game's own list of computing acronyms, as it is shipped."""
    deck = Deck("computing", "computing acronyms and what they stand for (the game's own list)",
                "starquill", "Expat", os.path.basename(path), "Play with computing acronyms")
    with open(path, encoding="utf-8") as f:
        deck.text = f.read()
    for line in deck.text.splitlines():
        code, _, name = line.partition(",")
        if code.strip():
            deck.entries += 1
            deck.questions[code.strip()] = name.strip()
    return deck


def deck_text(deck):
    if hasattr(deck, "text"):
        return deck.text
    return "".join(f"{code},{name}\n" for code, name in sorted(deck.questions.items()))


def sources_text(decks):
    """SOURCES: one stanza a deck, in the form of Debian's control files."""
    stanzas = []
    for deck in decks:
        version = version_of(deck.package) if deck.package != "starquill" else ""
        lines = [
            f"Deck: {deck.name}",
            f"File: {deck.name}.txt",
            f"Asks: {deck.asks}",
            f"Menu-Entry: {deck.menu}",
            f"Questions: {len(deck.questions)}",
            f"Source: {deck.package}{' ' + version if version else ''}, {deck.source}",
            f"License: {deck.licence}",
            f"Entries: {deck.entries}",
        ]
        if deck.left_out:
            lines.append("Left-out:")
            lines += [f" {code}: {reason}" for code, reason in deck.left_out]
        if deck.renamed:
            lines.append("Renamed:")
            lines += [f" {code}: {before} -> {after} ({why})" for code, before, after, why in deck.renamed]
        stanzas.append("\n".join(lines) + "\n")
    return "\n".join(stanzas)


def write_if_changed(path, text):
    # The decks are ASCII by their check; SOURCES quotes the data's own names, in UTF-8.
    data = text.encode("utf-8")
    try:
        with open(path, "rb") as f:
            if f.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out_dir")
    parser.add_argument("--iso-codes", default=ISO_CODES, help="iso-codes' JSON folder")
    parser.add_argument("--elements", default=ELEMENTS, help="bodr's elements.xml")
    parser.add_argument("--computing", help="the game's own list, copied in as the computing deck")
    args = parser.parse_args()

    decks = make_decks(args.iso_codes, args.elements, args.computing)
    failed = False
    menus = [deck.menu for deck in decks]
    for menu in sorted({menu for menu in menus if menus.count(menu) > 1}):
        print(f"make_decks: two decks have the menu entry {menu!r}", file=sys.stderr)
        failed = True
    for deck in decks:
        for problem in problems(deck):
            print(f"make_decks: {deck.name}: {problem}", file=sys.stderr)
            failed = True
    if failed:
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    for deck in decks:
        write_if_changed(os.path.join(args.out_dir, f"{deck.name}.txt"), deck_text(deck))
        print(f"{deck.name}: {len(deck.questions)} questions of {deck.entries} entries, "
              f"{len(deck.left_out)} left out, {len(deck.renamed)} renamed")
    write_if_changed(os.path.join(args.out_dir, "SOURCES"), sources_text(decks))
    return 0


if __name__ == "__main__":
    sys.exit(main())
