#!/usr/bin/env python3
"""release.py: every file of a release, from the commit checked out, in build/release-VERSION/
(make release). The steps' commands are tools/release.sh's; this script decides what they are
given and checks what they made:

  amd64               the Debian 12, 13 and testing packages, each made by `make test-distros`'s
                      package step in that suite's clean cached system
  arm64-SUITE         the arm64 package of each suite (make package-arm64)
  windows             the Windows installer and zip, and the winget and Scoop manifests
  web                 the browser build's folder as a zip, where the Makefile has a `web` target
  debs                the packages gathered into the release folder, each checked for its suite's
                      version and its architecture
  source              starquill-VERSION.tar.gz, git archive of the commit, gzip -n
  keyring             the key (starquill-archive-keyring.pgp, binary) and the
                      starquill-archive-keyring packages that install it with a .sources file
  apt                 the apt repository (apt-ftparchive): every package of the earlier
                      repository (RELEASE_REPO or the newest earlier build/release-*/apt), as it
                      is, once its signature and sums check, and this release's beside them
  sums                SHA256SUMS of every file outside apt/ (whose own Release lists its files),
                      its detached signature, and both checked with gpgv

It refuses, before any step, a work tree with changes and a commit that is not tagged with its
version, unless RELEASE_TRIAL=1; it always wants RELEASE_KEY, the fingerprint of the key that
signs, in the maintainer's own keyring (GNUPGHOME as gpg takes it), and refuses a key that sqv
would not accept, a keyring without it and an earlier repository whose indexes do not check
(docs/releasing.md lists what it refuses).

Environment:
  RELEASE_KEY     fingerprint of the key that signs (40 or 64 hex digits): a primary key's
                  signs with that key itself, a signing subkey's with that subkey
  RELEASE_KEYRING_KEYS  the keys the keyring holds (the signing key alone); while a key is
                  changed, the old and the new one
  RELEASE_TRIAL=1 a trial release: uncommitted changes and a missing tag are allowed
  RELEASE_URL     where the releases are published (the Makefile's default); the repository is
                  RELEASE_URL/apt
  RELEASE_REPO    the published repository (its folder), whose packages the new one keeps,
                  once its InRelease, its indexes and its packages check
  RELEASE_REPO_KEYRING  the keyring file that the earlier repository's InRelease is checked
                  against (by default the new keyring's keys): the old key's, after a lost one
  RELEASE_STEPS   some of the steps alone, e.g. "debs source keyring apt sums"
  RELEASE_BUDGET  seconds for the whole run (none)
"""

import email.utils
import errno
import filecmp
import gzip
import hashlib
import lzma
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

TOOLS = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, TOOLS)
import debian_archive  # noqa: E402
from platform_steps import Group, Runner, Step, chosen_steps, repository  # noqa: E402

STEPS_SCRIPT = os.path.join(TOOLS, "release.sh")
SUITES = ["bookworm", "trixie", "forky"]
ARCHITECTURES = ["amd64", "arm64"]
KEYRING = "starquill-archive-keyring"
DEFAULT_URL = "https://c-seed-668bb2ab.example/releases"


def say(text):
    print(text, file=sys.stderr, flush=True)


def die(text):
    say(f"release: {text}")
    sys.exit(2)


# --- Decisions ---------------------------------------------------------------------------------

def project_version(cmake_lists):
    """The version in the top CMakeLists.txt's project() call."""
    found = re.search(r"^project\(\s*starquill\s+VERSION\s+([0-9][0-9A-Za-z.+~-]*)", cmake_lists, re.MULTILINE)
    if not found:
        raise ValueError("CMakeLists.txt names no project version")
    return found.group(1)


def refusals(version, dirty, tags, trial):
    """Why the commit cannot be released ([] when it can): changes in the work tree, or no tag
    of the version (VERSION or vVERSION) on the commit. A trial release is never refused."""
    if trial:
        return []
    reasons = []
    if dirty:
        reasons.append("the work tree has changes (commit them, or RELEASE_TRIAL=1 for a trial release)")
    if not {version, f"v{version}"} & set(tags):
        reasons.append(f"the commit has no tag {version} (git tag {version}, or RELEASE_TRIAL=1 for a trial release)")
    return reasons


NO_KEY = """no signing key: give the fingerprint of the release key in your own keyring, e.g.
    make release RELEASE_KEY=0123456789ABCDEF0123456789ABCDEF01234567
gpg --list-secret-keys --with-colons | grep ^fpr lists yours; docs/releasing.md says how one is made."""


FINGERPRINT = re.compile(r"[0-9A-F]{40}|[0-9A-F]{64}")
ALGORITHMS = {"1": "RSA", "16": "Elgamal", "17": "DSA", "18": "ECDH", "19": "ECDSA", "22": "EdDSA"}


def colon_keys(colons):
    """The keys of `gpg --with-colons` listings, in order: for each primary key (pub or sec) and
    subkey (sub or ssb), its record's fields and its fingerprint."""
    keys = []
    for line in colons.splitlines():
        fields = line.split(":")
        if fields[0] in ("pub", "sec", "sub", "ssb"):
            keys.append({"primary": fields[0] in ("pub", "sec"), "fields": fields, "fingerprint": None})
        elif fields[0] == "fpr" and keys and keys[-1]["fingerprint"] is None:
            keys[-1]["fingerprint"] = fields[9]
    return keys


def key_problem(fingerprint, colons):
    """What is wrong with signing the release with exactly the key `fingerprint` (None: nothing),
    from `gpg --with-colons --list-secret-keys FINGERPRINT`. The release signs with that key and
    no other (gpg's FINGERPRINT!): a primary key's fingerprint signs with the primary key itself,
    a subkey's with that subkey, so that what is checked here is what signs. Sequoia's sqv, which
    Debian 13's and testing's apt check with, refuses RSA below 2048 bits and DSA; this wants RSA
    of 3072 bits or more, or ed25519, able to sign, with its secret part here, and neither it nor
    its primary key expired, revoked, disabled or invalid."""
    if not FINGERPRINT.fullmatch(fingerprint or ""):
        return f"RELEASE_KEY is not a fingerprint (40 or 64 hex digits): {fingerprint!r}"
    keys = colon_keys(colons)
    chosen = next((k for k in keys if k["fingerprint"] == fingerprint), None)
    primary = next((k for k in reversed(keys[:keys.index(chosen) + 1]) if k["primary"]), None) if chosen else None
    if chosen is None or primary is None:
        return f"no secret key {fingerprint} in the keyring (GNUPGHOME={os.environ.get('GNUPGHOME', '~/.gnupg')})"
    what = "key" if chosen is primary else "signing subkey"
    for key, name in ((primary, f"the key {primary['fingerprint']}"), (chosen, f"the {what} {fingerprint}")):
        validity, capabilities = key["fields"][1], key["fields"][11]
        if validity == "r":
            return f"{name} is revoked"
        if validity == "e":
            return f"{name} has expired: give it a later expiry (gpg --quick-set-expire) or make another"
        if validity == "d" or (key["primary"] and "D" in capabilities):
            return f"{name} is disabled in the keyring (gpg --edit-key, enable)"
        if validity == "i":
            return f"{name} is invalid (gpg finds no valid self-signature on it)"
    fields = chosen["fields"]
    if "s" not in fields[11]:
        signers = [k["fingerprint"] for k in keys if not k["primary"] and "s" in k["fields"][11]]
        return (f"the {what} {fingerprint} cannot sign (its use is {fields[11] or 'none'!r})" +
                (f": give the fingerprint of the signing subkey instead, {' or '.join(signers)}" if signers else ""))
    if fields[14] in ("", "#"):
        return f"the {what} {fingerprint} has no secret part in this keyring ({fields[14] or 'none'!r}: a stub)"
    bits, algorithm = int(fields[2] or 0), fields[3]
    if algorithm == "1" and bits < 3072:
        return f"the {what} {fingerprint} is RSA of {bits} bits: make one of 3072 or more, or ed25519"
    if algorithm not in ("1", "22"):
        return (f"the {what} {fingerprint} is {ALGORITHMS.get(algorithm, 'of')} (algorithm {algorithm}): "
                f"make an RSA (3072 bits or more) or ed25519 key")
    return None


def keyring_problem(key, keyring_keys, public_colons):
    """What is wrong with the keys the keyring holds (None: nothing): each a fingerprint of a key
    in the keyring, one of them the key that signs, or the primary key of the subkey that signs.
    public_colons maps each fingerprint of keyring_keys and key to its `gpg --with-colons
    --list-keys` listing."""
    def primary_of(fingerprint):
        keys = colon_keys(public_colons.get(fingerprint, ""))
        if not any(k["fingerprint"] == fingerprint for k in keys):
            return None
        return keys[0]["fingerprint"] if keys and keys[0]["primary"] else None
    for other in keyring_keys:
        if not FINGERPRINT.fullmatch(other) or primary_of(other) is None:
            return f"RELEASE_KEYRING_KEYS: no key {other} in the keyring"
    if primary_of(key) not in {primary_of(other) for other in keyring_keys}:
        return "RELEASE_KEYRING_KEYS leaves out the key that signs (RELEASE_KEY): players could not check the release"
    return None


def url_problem(url, trial):
    """What is wrong with the publishing address (None: nothing): a plain https address, as
    winget wants and apt should fetch over, or in a trial an http one on 127.0.0.1."""
    if re.fullmatch(r"https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%+/-]*)?", url):
        return None
    if trial and re.fullmatch(r"http://127\.0\.0\.1(:[0-9]+)?(/[A-Za-z0-9._~%+/-]*)?", url):
        return None
    return f"RELEASE_URL is not a plain https:// address: {url!r}"


def release_tag(deb_version, version):
    """The suite's mark in a package's version: deb12 of 1.0.0~deb12 (None when it is not
    `version` with one)."""
    found = re.fullmatch(re.escape(version) + r"~([a-z][a-z0-9]*)", deb_version)
    return found.group(1) if found else None


def previous_repository(build, version, given):
    """The repository whose packages the new one keeps: the one given (RELEASE_REPO), or the
    apt/ of the newest earlier release folder in build/; None for the first release."""
    if given:
        return given
    earlier = []
    for name in os.listdir(build) if os.path.isdir(build) else []:
        found = re.fullmatch(r"release-(.+)", name)
        if found and os.path.isdir(os.path.join(build, name, "apt", "pool")) \
                and debian_archive.compare_versions(found.group(1), version) < 0:
            earlier.append(found.group(1))
    if not earlier:
        return None
    newest = earlier[0]
    for candidate in earlier[1:]:
        if debian_archive.compare_versions(candidate, newest) > 0:
            newest = candidate
    return os.path.join(build, f"release-{newest}", "apt")


def expected_files(version, keyring_version, tags, web):
    """The files a release folder holds outside apt/ and manifests/, by name; tags maps each
    suite to its mark in the versions (bookworm: deb12)."""
    files = [f"starquill_{version}~{tags[s]}_{a}.deb" for s in SUITES for a in ARCHITECTURES]
    files += [f"{KEYRING}_{keyring_version}~{tags[s]}_all.deb" for s in SUITES]
    files += [f"Starquill-{version}-windows-x64-setup.exe", f"Starquill-{version}-windows-x64.zip",
              f"starquill-{version}.tar.gz", f"{KEYRING}.pgp", "SHA256SUMS", "SHA256SUMS.asc"]
    if web:
        files.append(f"Starquill-{version}-web.zip")
    return sorted(files)


def missing_files(out, version, keyring_version, tags, web):
    """What a whole release lacks: its files, and the repository's."""
    lacking = [name for name in expected_files(version, keyring_version, tags, web)
               if not os.path.isfile(os.path.join(out, name))]
    for suite in SUITES:
        for arch in ARCHITECTURES:
            path = f"apt/dists/{suite}/main/binary-{arch}/Packages.xz"
            if not os.path.isfile(os.path.join(out, path)):
                lacking.append(path)
        lacking += [f"apt/dists/{suite}/{name}" for name in ("InRelease", "Release.gpg")
                    if not os.path.isfile(os.path.join(out, "apt", "dists", suite, name))]
    return lacking


def amd64_package(folder):
    """The name of the amd64 package in a folder of make test-distros (None: none there)."""
    names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
    return next((n for n in names if re.fullmatch(r"starquill_.+_amd64\.deb", n)), None)


def suite_mark(repo, suite, version):
    """The suite's mark, which its package's version carries (deb12), from the name of the amd64
    package that its clean system made (build/distros/SUITE/starquill_VERSION~MARK_amd64.deb);
    None when there is none."""
    name = amd64_package(os.path.join(repo, "build", "distros", suite))
    found = name and re.fullmatch(r"starquill_(.+)_amd64\.deb", name)
    return release_tag(found.group(1), version) if found else None


def changelog_head(text):
    """The newest entry's version and time (seconds) of a Debian changelog."""
    version = re.match(r"\S+ \(([^)]+)\)", text)
    when = re.search(r"^ -- .+?>  (.+)$", text, re.MULTILINE)
    if not version or not when:
        raise ValueError("the changelog's newest entry has no version or no date")
    return version.group(1), int(email.utils.parsedate_to_datetime(when.group(1)).timestamp())


def sources_stanza(uri, suite, keyring_path):
    """The repository's deb822 apt source for one suite, which names its key."""
    return (f"Types: deb\nURIs: {uri}\nSuites: {suite}\nComponents: main\n"
            f"Signed-By: {keyring_path}\n")


def keyring_tree(stage, suite, mark, uri, key_file, source_dir):
    """The keyring package's files and control files, in stage; its version is the keyring's
    changelog's, marked with the suite's (1.0.0~deb12), and every file and folder carries the
    changelog's time, so that each release makes it again the same, byte for byte, until the key
    changes. Its Installed-Size counts each file rounded up to whole KiB."""
    with open(os.path.join(source_dir, "changelog"), encoding="utf-8") as f:
        changelog = f.read()
    version, when = changelog_head(changelog)

    def read(path):
        with open(path, "rb") as f:
            return f.read()
    files = {
        f"usr/share/keyrings/{KEYRING}.pgp": read(key_file),
        "etc/apt/sources.list.d/starquill.sources":
            sources_stanza(uri, suite, f"/usr/share/keyrings/{KEYRING}.pgp").encode(),
        f"usr/share/doc/{KEYRING}/copyright": read(os.path.join(source_dir, "copyright")),
        f"usr/share/doc/{KEYRING}/changelog.gz": gzip.compress(changelog.encode(), 9, mtime=0),
        f"usr/share/lintian/overrides/{KEYRING}": read(os.path.join(source_dir, "lintian-overrides")),
    }
    for path, data in files.items():
        os.makedirs(os.path.join(stage, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(stage, path), "wb") as f:
            f.write(data)
        os.chmod(os.path.join(stage, path), 0o644)
    with open(os.path.join(source_dir, "control"), encoding="utf-8") as f:
        control = f.read()
    size = sum((len(data) + 1023) // 1024 for data in files.values())
    control = control.replace("Architecture: all\n", f"Version: {version}~{mark}\nArchitecture: all\n"
                              f"Installed-Size: {size}\n")
    os.makedirs(os.path.join(stage, "DEBIAN"), exist_ok=True)
    control_files = {
        "control": control,
        "conffiles": "/etc/apt/sources.list.d/starquill.sources\n",
        "md5sums": "".join(f"{hashlib.md5(data).hexdigest()}  {path}\n"
                           for path, data in sorted(files.items()) if not path.startswith("etc/")),
    }
    for name, text in control_files.items():
        with open(os.path.join(stage, "DEBIAN", name), "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(os.path.join(stage, "DEBIAN", name), 0o644)
    for folder, _, names in os.walk(stage):
        os.chmod(folder, 0o755)
        for name in names + [""]:
            os.utime(os.path.join(folder, name), (when, when))
    return f"{version}~{mark}", when


def listed(repository_folder, suite):
    """The pool files (paths below the repository) that a suite's indexes list."""
    names = set()
    dists = os.path.join(repository_folder, "dists", suite, "main")
    for arch in sorted(os.listdir(dists)) if os.path.isdir(dists) else []:
        path = os.path.join(dists, arch, "Packages.xz")
        if os.path.isfile(path):
            with lzma.open(path, "rt", encoding="utf-8") as f:
                names.update(stanza["Filename"] for stanza in debian_archive.read_deb822(f))
    return sorted(names)


class Refused(Exception):
    """A refusal of the earlier repository, in words that name the file."""


# A pool file's path as an index may give it: below pool/, in plain names, never . or .. or a
# name that starts with a dot.
POOL_PATH = re.compile(r"pool(/[A-Za-z0-9+_~-][A-Za-z0-9+._~-]*)+\.deb")


def open_below(root, path):
    """A file object (binary) of the regular file at path, relative to the folder root, opened
    without following a link on the way: an earlier repository's files are its own, never what
    a link in it points at. Raises Refused naming the path, or FileNotFoundError."""
    parts = path.split("/")
    if any(part in ("", ".", "..") for part in parts):
        raise Refused(f"{path} is not a plain path below {root}")
    folder = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
    try:
        for part in parts[:-1]:
            try:
                inner = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=folder)
            except OSError as error:
                if error.errno in (errno.ELOOP, errno.ENOTDIR):
                    raise Refused(f"{root}/{path}: {part} on its way is a link or no folder; links are not followed") from None
                raise
            os.close(folder)
            folder = inner
        try:
            # Non-blocking, so that a pipe in its place is not waited on.
            fd = os.open(parts[-1], os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK, dir_fd=folder)
        except OSError as error:
            if error.errno == errno.ELOOP:
                raise Refused(f"{root}/{path} is a link; links are not followed") from None
            raise
    finally:
        os.close(folder)
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise Refused(f"{root}/{path} is not a file")
    os.set_blocking(fd, True)
    return os.fdopen(fd, "rb")


def read_below(root, path):
    with open_below(root, path) as f:
        return f.read()


def sha256_lines(release):
    """{path: (sha256, size)} of a Release file's SHA256 field."""
    sums = {}
    for line in release.get("SHA256", "").splitlines():
        words = line.split()
        if len(words) == 3 and words[1].isdigit():
            sums[words[2]] = (words[0].lower(), int(words[1]))
    return sums


def verified_release(inrelease, keyring, where):
    """The Release that inrelease (bytes of an InRelease) signs, checked with gpgv against the
    keyring (a file); only the signed text counts. Raises Refused naming where."""
    with tempfile.TemporaryDirectory(prefix="starquill-release-") as tmp:
        signed, verified = os.path.join(tmp, "InRelease"), os.path.join(tmp, "Release")
        with open(signed, "wb") as f:
            f.write(inrelease)
        check = subprocess.run(["gpgv", "--keyring", os.path.abspath(keyring), "--output", verified, signed],
                               capture_output=True, text=True)
        if check.returncode != 0 or not os.path.isfile(verified):
            said = " ".join(line.strip() for line in check.stderr.splitlines() if line.strip())
            raise Refused(f"{where} is not signed by a key of {keyring}: {said}")
        try:
            with open(verified, encoding="utf-8") as f:
                stanzas = list(debian_archive.read_deb822(f))
        except (UnicodeDecodeError, ValueError) as error:
            raise Refused(f"{where} signs a Release that cannot be read: {error}") from None
    if len(stanzas) != 1:
        raise Refused(f"{where} signs no Release")
    return stanzas[0]


def earlier_packages(previous, suite, keyring):
    """{pool path: SHA-256} of the packages that the earlier repository's suite lists, each index
    checked first: its InRelease against the keyring (gpgv), its Packages.xz against the SHA-256
    the InRelease gives, every Filename confined to pool/. {} when the repository has no such
    suite. Raises Refused, naming the file."""
    if not os.path.isdir(os.path.join(previous, "dists")):
        raise Refused(f"{previous} has no dists/ folder: it is not a repository (RELEASE_REPO names its apt/ folder)")
    where = f"{previous}/dists/{suite}/InRelease"
    try:
        inrelease = read_below(previous, f"dists/{suite}/InRelease")
    except FileNotFoundError:
        if os.path.lexists(os.path.join(previous, "dists", suite)):
            raise Refused(f"{where} is missing: its suite's indexes cannot be checked") from None
        return {}
    release = verified_release(inrelease, keyring, where)
    if suite not in (release.get("Suite"), release.get("Codename")):
        raise Refused(f"{where} is signed for the suite {release.get('Suite')!r}, not {suite}")
    packages = {}
    for index, (sha256, size) in sorted(sha256_lines(release).items()):
        if not re.fullmatch(r"main/binary-[a-z0-9]+/Packages\.xz", index):
            continue
        index_where = f"{previous}/dists/{suite}/{index}"
        try:
            data = read_below(previous, f"dists/{suite}/{index}")
        except FileNotFoundError:
            raise Refused(f"{index_where}, which {where} lists, is missing") from None
        if len(data) != size or hashlib.sha256(data).hexdigest() != sha256:
            raise Refused(f"{index_where} is not the one that {where} signs (its SHA-256 differs)")
        try:
            stanzas = list(debian_archive.read_deb822(lzma.decompress(data).decode("utf-8").splitlines()))
        except (lzma.LZMAError, UnicodeDecodeError, ValueError) as error:
            raise Refused(f"{index_where} cannot be read: {error}") from None
        for stanza in stanzas:
            path, sha = stanza.get("Filename", ""), stanza.get("SHA256", "").lower()
            if not POOL_PATH.fullmatch(path):
                raise Refused(f"{index_where} lists {path!r}, which is not a package file below pool/")
            if not re.fullmatch(r"[0-9a-f]{64}", sha):
                raise Refused(f"{index_where} gives {path} no SHA-256")
            if packages.get(path, sha) != sha:
                raise Refused(f"{index_where} gives {path} another SHA-256 than another index does")
            packages[path] = sha
    return packages


def copy_verified(previous, path, sha256, repository_folder):
    """Copies the earlier repository's pool file at path into the new one, without following a
    link, if its bytes have the SHA-256 its index gives; returns the refusal, or None."""
    target = os.path.join(repository_folder, path)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    digest = hashlib.sha256()
    try:
        with open_below(previous, path) as source, open(target, "xb") as copy:
            for block in iter(lambda: source.read(1 << 20), b""):
                digest.update(block)
                copy.write(block)
    except FileNotFoundError:
        return f"{previous}/{path}, which its index lists, is missing"
    except Refused as refusal:
        return str(refusal)
    if digest.hexdigest() != sha256:
        os.remove(target)
        return (f"{previous}/{path} is not the package its index lists (its SHA-256 differs): "
                f"tampered with, or not the file that was published")
    return None


def pool_path(name):
    """A package file's place in the pool, named by its package as Debian's archive does:
    pool/main/s/starquill/starquill_1.0.0~deb12_amd64.deb."""
    package = name.split("_", 1)[0]
    return f"pool/main/{package[0]}/{package}/{name}"


def architecture_of(name):
    """The architecture in a package file's name (amd64, arm64 or all)."""
    found = re.fullmatch(r"[^_/]+_[^_/]+_([a-z0-9]+)\.deb", os.path.basename(name))
    if not found:
        raise ValueError(f"not a package file's name: {name}")
    return found.group(1)


def index_lists(kept, added):
    """What each suite's index lists for each architecture, as pool paths: kept maps a suite to
    the pool paths that the earlier repository's index lists (every version it has), added to this
    release's file names. A package for all architectures is in both lists."""
    lists = {}
    for suite in sorted(set(kept) | set(added)):
        paths = set(kept.get(suite, [])) | {pool_path(n) for n in added.get(suite, [])}
        for arch in ARCHITECTURES:
            lists[(suite, arch)] = sorted(p for p in paths if architecture_of(p) in (arch, "all"))
    return lists


def place(source, repository_folder, path):
    """Copies a package file into the pool at path. One already there must be the same bytes: a
    published package is never changed under its name, or apt would refuse its checksum (and
    a player's cached copy would differ from the index). Returns the refusal, or None."""
    target = os.path.join(repository_folder, path)
    if os.path.exists(target):
        if filecmp.cmp(source, target, shallow=False):
            return None
        return (f"{path} is in the repository already with other contents: a version once "
                f"published is never made again differently (give it a new version)")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    shutil.copyfile(source, target)
    return None


def generate_config(repository_folder, lists_folder, suites):
    """apt-ftparchive's `generate` configuration: each suite's Packages for amd64 and arm64, from
    the file lists in lists_folder (SUITE_main_ARCH.list), uncompressed, gzip and xz. Its cache of
    what each package holds is kept there too, made anew each run: without it apt-ftparchive
    keeps that cache at the root of the file system (/packages-amd64.db), across runs, and a
    package made again under the same path got its old size and sums in the index."""
    trees = "".join(f'Tree "dists/{suite}" {{ Sections "main"; Architectures "{" ".join(ARCHITECTURES)}"; '
                    f'FileList "{suite}_$(SECTION)_$(ARCH).list"; }};\n' for suite in suites)
    return (f'Dir {{ ArchiveDir "{repository_folder}"; FileListDir "{lists_folder}"; '
            f'CacheDir "{lists_folder}"; }};\n'
            f'Default {{ Packages::Compress ". gzip xz"; }};\n{trees}')


def release_options(suite):
    """apt-ftparchive's options for a suite's Release: its fields and SHA-256 and SHA-512 sums.
    No Valid-Until: docs/releasing.md says why."""
    fields = {"Origin": "Starquill", "Label": "Starquill", "Suite": suite, "Codename": suite,
              "Architectures": " ".join(ARCHITECTURES), "Components": "main",
              "Description": f"Starquill, the arcade typing quiz, for Debian {suite}"}
    options = [f"APT::FTPArchive::Release::{k}={v}" for k, v in fields.items()]
    options += ["APT::FTPArchive::MD5=false", "APT::FTPArchive::SHA1=false"]
    return [word for option in options for word in ("-o", option)]


def file_sha256(path):
    with open(path, "rb") as f:
        return hashlib.file_digest(f, "sha256").hexdigest()


def lay_out_pool(out, repository_folder, previous, keyring, repo, version, suites, lists_folder):
    """The new repository's pool and file lists, in repository_folder (a new folder): the
    earlier repository's packages that its suites list, checked (earlier_packages, against the
    keyring file), then this release's (in out, each suite's by its mark). Returns the refusals:
    everything is checked before anything is written, and a package whose bytes turn out other
    than its index says while it is copied leaves the folder for the caller to remove."""
    kept, added, problems = {}, {}, []
    for suite in suites:
        try:
            kept[suite] = earlier_packages(previous, suite, keyring) if previous else {}
        except Refused as refusal:
            problems.append(f"the earlier repository is refused: {refusal}")
            kept[suite] = {}
        mark = suite_mark(repo, suite, version)
        if not mark:
            problems.append(f"no starquill_{version}~*_amd64.deb in {repo}/build/distros/{suite}")
        pattern = re.compile(rf"(starquill|{KEYRING})_[^_]+~{re.escape(mark or '')}_[a-z0-9]+\.deb")
        added[suite] = sorted(n for n in os.listdir(out) if mark and pattern.fullmatch(n))
        for name in added[suite]:
            published = kept[suite].get(pool_path(name))
            if published and file_sha256(os.path.join(out, name)) != published:
                problems.append(f"{pool_path(name)} is in the repository already with other contents: a version "
                                f"once published is never made again differently (give it a new version)")
    if problems:
        return problems
    copied = {}
    for suite in suites:
        for path, sha256 in sorted(kept[suite].items()):
            if path in copied:
                if copied[path] != sha256:
                    problems.append(f"the earlier repository is refused: two suites' indexes give {previous}/{path} "
                                    f"different SHA-256s")
                continue
            copied[path] = sha256
            problem = copy_verified(previous, path, sha256, repository_folder)
            if problem:
                problems.append(f"the earlier repository is refused: {problem}")
        for name in added[suite]:
            problems.append(place(os.path.join(out, name), repository_folder, pool_path(name)))
    problems = [p for p in problems if p]
    if problems:
        return problems
    lists = index_lists({suite: sorted(paths) for suite, paths in kept.items()}, added)
    for (suite, arch), paths in lists.items():
        os.makedirs(os.path.join(repository_folder, "dists", suite, "main", f"binary-{arch}"), exist_ok=True)
        with open(os.path.join(lists_folder, f"{suite}_main_{arch}.list"), "w", encoding="utf-8") as f:
            f.write("".join(p + "\n" for p in paths))
    with open(os.path.join(lists_folder, "generate.conf"), "w", encoding="utf-8") as f:
        f.write(generate_config(repository_folder, lists_folder, suites))
    return []


def helper(argv):
    """The decisions that tools/release.sh asks for, one a command; each prints its answer."""
    command, args = argv[0], argv[1:]
    if command == "mark":  # SUITE REPO VERSION
        mark = suite_mark(args[1], args[0], args[2])
        if not mark:
            die(f"no starquill_{args[2]}~*_amd64.deb in {args[1]}/build/distros/{args[0]}")
        print(mark)
    elif command == "keyring-tree":  # STAGE SUITE MARK URI KEYFILE SOURCEDIR
        print("{} {}".format(*keyring_tree(*args)))
    elif command == "pool":  # OUT NEW PREVIOUS KEYRING REPO VERSION LISTS SUITE...
        out, new, previous, keyring, repo, version, lists = args[:7]
        if os.path.lexists(new):
            shutil.rmtree(new)
        os.makedirs(new)
        problems = lay_out_pool(out, new, previous, keyring, repo, version, args[7:], lists)
        if problems:
            shutil.rmtree(new)
            die("\n".join(problems))
    elif command == "release-options":  # SUITE
        print("\n".join(release_options(args[0])))
    elif command == "listed":  # REPOSITORY SUITE
        print("\n".join(listed(*args)))
    else:
        die(f"no such helper: {command}")


# --- The run -----------------------------------------------------------------------------------

STEP_NAMES = ["amd64"] + [f"arm64-{s}" for s in SUITES] + ["windows", "web", "debs", "source", "keyring",
                                                           "apt", "sums"]
# Generous beside what each takes from cold caches (the arm64 ones: the cross-build system made).
LIMITS = {"amd64": 3600, "windows": 2400, "web": 1800}


def git(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, capture_output=True, text=True).stdout


def gpg_listing(command, fingerprint):
    return subprocess.run(["gpg", "--batch", "--with-colons", command, fingerprint],
                          capture_output=True, text=True).stdout


def earlier_repository_problem(previous, suites, keyring, keyring_keys):
    """The earlier repository's indexes checked before any step, against the keyring file given
    (RELEASE_REPO_KEYRING), or else the keys of the new keyring: the refusal, or None. Its
    packages' own sums are checked as the apt step copies them."""
    with tempfile.TemporaryDirectory(prefix="starquill-release-") as tmp:
        if not keyring:
            keyring = os.path.join(tmp, "keyring.pgp")
            with open(keyring, "wb") as f:
                subprocess.run(["gpg", "--batch", "--export", "--export-options", "export-minimal", *keyring_keys],
                               stdout=f, check=True)
        for suite in suites:
            try:
                earlier_packages(previous, suite, keyring)
            except Refused as refusal:
                return f"the earlier repository is refused: {refusal}"
    return None


def main():
    repo = repository()
    with open(os.path.join(repo, "CMakeLists.txt"), encoding="utf-8") as f:
        version = project_version(f.read())
    trial = os.environ.get("RELEASE_TRIAL") == "1"
    reasons = refusals(version, git(repo, "status", "--porcelain").strip() != "",
                       git(repo, "tag", "--points-at", "HEAD").split(), trial)
    if reasons:
        die("refused:\n  " + "\n  ".join(reasons))
    key = os.environ.get("RELEASE_KEY", "").strip().upper().replace(" ", "")
    if not key:
        die(NO_KEY)
    problem = key_problem(key, gpg_listing("--list-secret-keys", key))
    if problem:
        die(problem)
    keyring_keys = os.environ.get("RELEASE_KEYRING_KEYS", key).upper().split()
    problem = keyring_problem(key, keyring_keys, {k: gpg_listing("--list-keys", k) for k in {key, *keyring_keys}})
    if problem:
        die(problem)
    url = os.environ.get("RELEASE_URL") or DEFAULT_URL
    problem = url_problem(url, trial)
    if problem:
        die(problem)
    chosen = chosen_steps(os.environ.get("RELEASE_STEPS", "").split(), [Step(n, [], 0) for n in STEP_NAMES],
                          "release")
    build = os.path.join(repo, "build")
    out = os.path.join(build, f"release-{version}")
    previous = previous_repository(build, version, os.environ.get("RELEASE_REPO"))
    web = subprocess.run(["make", "-C", repo, "-n", "web"], capture_output=True).returncode == 0
    if "apt" in chosen:
        say(f"release: the repository keeps the packages of {previous}" if previous else
            "release: no earlier repository (RELEASE_REPO=FOLDER names the published one): "
            "the repository holds this release alone")
    suites = SUITES
    if trial:
        # A trial may lack some packages (make test-release takes those CI has made): it releases
        # the suites whose amd64 package is there, and leaves out the arm64 ones that are not.
        suites = [s for s in SUITES if amd64_package(os.path.join(build, "distros", s))]
        if suites != SUITES:
            say(f"release: a trial of {' '.join(suites) or 'no suite'} alone: no amd64 package of the others")
    if "apt" in chosen and previous:
        problem = earlier_repository_problem(previous, suites, os.environ.get("RELEASE_REPO_KEYRING"), keyring_keys)
        if problem:
            die(problem)
    env = dict(os.environ, RELEASE_KEY=key, RELEASE_KEYRING_KEYS=" ".join(keyring_keys), RELEASE_VERSION=version, RELEASE_URL=url.rstrip("/"),
               RELEASE_OUT=out, RELEASE_PREVIOUS=previous or "", RELEASE_WEB="1" if web else "",
               RELEASE_SUITES=" ".join(suites),
               SOURCE_DATE_EPOCH=git(repo, "log", "-1", "--format=%ct").strip())
    steps = []
    for name in STEP_NAMES:
        command = ["bash", STEPS_SCRIPT] + (["arm64", name[6:]] if name.startswith("arm64-") else [name])
        needs = {"apt": ("debs", "keyring"), "sums": ("debs", "source", "keyring", "apt")}.get(name, ())
        steps.append(Step(name, command, LIMITS.get(name, 1800), needs=needs,
                          ran=lambda log: (re.findall(r"^release: (.*)$", log, re.MULTILINE) or [""])[-1]))
    logs = os.path.join(build, "release-logs")
    budget = os.environ.get("RELEASE_BUDGET")
    runner = Runner("release", budget=int(budget) if budget else None, env=env)
    runner.run([Group("release", steps, logs)], chosen)
    ok = runner.report(runner.table_by_step(runner.groups[0]), logs)
    if ok and not set(STEP_NAMES) - chosen:
        tags = {suite: suite_mark(repo, suite, version) for suite in SUITES}
        with open(os.path.join(repo, "packaging", "keyring", "changelog"), encoding="utf-8") as f:
            keyring_version = changelog_head(f.read())[0]
        lacking = missing_files(out, version, keyring_version, tags, web)
        if lacking:
            say("release: the folder lacks: " + " ".join(lacking))
            ok = False
    if ok:
        say(f"release: {'trial ' if trial else ''}release {version} in {out}")
    return 0 if ok else 1


if __name__ == "__main__":
    if len(sys.argv) > 1:
        helper(sys.argv[1:])
    else:
        sys.exit(main())
