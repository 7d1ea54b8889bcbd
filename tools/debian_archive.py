"""Reading what Debian's archive and apt's configuration say: deb822 stanzas (apt's .sources
files and the archive's Sources indexes), one-line sources.list entries, the archive this host's
apt reads from, and Debian's order of versions.

Used by tools/windows_deps.py and tools/test_distros.py; tests/debian_archive_test.py holds its
cases.
"""

import re
import sys

HOST_SOURCES = "/etc/apt/sources.list.d/debian.sources"
HOST_SOURCES_LIST = "/etc/apt/sources.list"
DEFAULT_ARCHIVE = "http://deb.debian.org/debian"
DEFAULT_SECURITY = "http://deb.debian.org/debian-security"
DEFAULT_KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"


class Stanza(dict):
    """One deb822 stanza: field names compared without case, as deb822 wants; a value of several
    lines keeps them, joined by newlines, with " ." read as the empty line it stands for."""

    def __init__(self):
        super().__init__()
        self.names = {}

    def __setitem__(self, name, value):
        self.names[name.lower()] = name
        super().__setitem__(name.lower(), value)

    def __getitem__(self, name):
        return super().__getitem__(name.lower())

    def __contains__(self, name):
        return super().__contains__(name.lower())

    def get(self, name, default=None):
        return super().get(name.lower(), default)

    def words(self, name):
        """The field as a list of words, over all its lines (Types, URIs, Suites...)."""
        return self.get(name, "").split()


def read_deb822(lines):
    """The stanzas of deb822 text, given as an iterable of lines (str). Blank lines (or lines of
    only spaces) end a stanza; lines that start with # are comments, between fields or inside a
    value of several lines alike."""
    stanza, name = Stanza(), None
    for line in lines:
        line = line.rstrip("\r\n")
        if not line.strip():
            if stanza:
                yield stanza
            stanza, name = Stanza(), None
        elif line.startswith("#"):
            continue
        elif line[0] in " \t":
            if name is None:
                raise ValueError(f"a continuation line before any field: {line!r}")
            more = line.strip()
            stanza[name] += "\n" + ("" if more == "." else more)
        else:
            name, colon, value = line.partition(":")
            if not colon:
                raise ValueError(f"a line that is neither a field nor its continuation: {line!r}")
            name = name.strip()
            stanza[name] = value.strip()
    if stanza:
        yield stanza


def read_one_line_sources(lines):
    """The entries of a one-line sources.list as stanzas of the deb822 form:
    "deb [signed-by=/k.gpg] URI SUITE COMPONENT..." gives Types, URIs, Suites, Components and
    Signed-By. Comments, blank lines and lines of another type are left out."""
    for line in lines:
        line = line.split("#", 1)[0].strip()
        words = line.split()
        if not words or words[0] not in ("deb", "deb-src"):
            continue
        stanza, rest = Stanza(), line[len(words[0]):].strip()
        stanza["Types"] = words[0]
        if rest.startswith("["):
            options, _, rest = rest[1:].partition("]")
            for option in options.split():
                key, _, value = option.partition("=")
                stanza[key] = value
        words = rest.split()
        if len(words) < 2:
            continue
        stanza["URIs"], stanza["Suites"] = words[0], words[1]
        stanza["Components"] = " ".join(words[2:])
        yield stanza


def host_stanzas(sources=HOST_SOURCES, sources_list=HOST_SOURCES_LIST):
    """The entries of this host's Debian sources: debian.sources, else the one-line
    sources.list; none when neither can be read."""
    for path, reader in ((sources, read_deb822), (sources_list, read_one_line_sources)):
        try:
            with open(path, encoding="utf-8") as f:
                stanzas = list(reader(f))
        except OSError:
            continue
        if stanzas:
            return stanzas
    return []


def is_security(uri):
    return "security" in uri


def archive_stanza(stanzas, security=False):
    """The first enabled deb or deb-src entry with a URI of the archive (security=False) or of
    the security archive, and that URI; (None, None) when there is none."""
    for stanza in stanzas:
        if stanza.get("Enabled", "yes").lower() == "no":
            continue
        if not {"deb", "deb-src"} & set(stanza.words("Types")):
            continue
        for uri in stanza.words("URIs"):
            if is_security(uri) == security:
                return stanza, uri
    return None, None


def host_archive(stanzas, security=False):
    """The archive's URI (or the security archive's) that these entries name, or None."""
    return archive_stanza(stanzas, security)[1]


def keyring(stanzas):
    """What the archive's entry signs with (its Signed-By, a keyring's path or a key itself), or
    Debian's archive keyring when it names none."""
    stanza, _ = archive_stanza(stanzas)
    return (stanza.get("Signed-By") if stanza else None) or DEFAULT_KEYRING


def format_field(name, value):
    """A deb822 field, a value of several lines written as continuation lines."""
    first, *more = value.split("\n")
    lines = [f"{name}: {first}".rstrip()]
    lines += [" " + (line if line.strip() else ".") for line in more]
    return "\n".join(lines) + "\n"


# --- Debian's order of versions, as dpkg --compare-versions has it (deb-version(7)). -------------

def _is_digit(character):
    return "0" <= character <= "9"


def _order(character):
    if _is_digit(character):
        return 0
    if character.isascii() and character.isalpha():
        return ord(character)
    if character == "~":
        return -1
    return ord(character) + 256


def _compare_part(a, b):
    """dpkg's comparison of an upstream version or a revision: runs of non-digits by _order
    (the end of a string before all but ~), then runs of digits by number."""
    i = j = 0
    while i < len(a) or j < len(b):
        while (i < len(a) and not _is_digit(a[i])) or (j < len(b) and not _is_digit(b[j])):
            ac = _order(a[i]) if i < len(a) else 0
            bc = _order(b[j]) if j < len(b) else 0
            if ac != bc:
                return ac - bc
            i, j = i + 1, j + 1
        digits_a = re.match("[0-9]*", a[i:]).group()
        digits_b = re.match("[0-9]*", b[j:]).group()
        if int(digits_a or 0) != int(digits_b or 0):
            return int(digits_a or 0) - int(digits_b or 0)
        i, j = i + len(digits_a), j + len(digits_b)
    return 0


def _split_version(version):
    epoch, colon, rest = version.partition(":")
    if not colon:
        epoch, rest = "0", version
    upstream, hyphen, revision = rest.rpartition("-")
    if not hyphen:
        upstream, revision = rest, ""
    return int(epoch or 0), upstream, revision


def compare_versions(a, b):
    """Below 0, 0 or above 0 as Debian version a is older than, the same as or newer than b."""
    (epoch_a, upstream_a, revision_a), (epoch_b, upstream_b, revision_b) = map(_split_version, (a, b))
    if epoch_a != epoch_b:
        return epoch_a - epoch_b
    return _compare_part(upstream_a, upstream_b) or _compare_part(revision_a, revision_b)


if __name__ == "__main__":
    # debian_archive.py archive: the Debian archive this machine's apt reads, for the shell steps;
    # status 1 when apt's sources name none.
    if sys.argv[1:] != ["archive"]:
        sys.exit("usage: debian_archive.py archive")
    uri = host_archive(host_stanzas())
    if uri:
        print(uri)
    sys.exit(0 if uri else 1)
