#!/usr/bin/env python3
"""Writes the release's manifests for Windows' package managers from the files `make windows` built:
winget's three files for the installer, and Scoop's manifest for the zip.

    make_manifests.py --nsis FILE --installer FILE --zip FILE --metainfo FILE --copyright FILE
                      --release-url URL --bin NAME --persist FOLDER --out DIR

Nothing in them is written here: what the installer writes (its name, publisher, version, its
uninstall key, its folder, its Start menu's entries) is read from its script (--nsis, as CMake made
it), the descriptions, licence and keywords from the software centres' metainfo, the copyright from
the Debian copyright file, the hashes from the files themselves. --release-url is the address of
the folder that holds each release's files in a folder named after its version, so that a file's
address is RELEASE_URL/VERSION/FILE. --bin names the program that Scoop puts on the PATH, and
--persist the folder inside the portable copy that holds all it writes, which Scoop keeps across
updates.

Into DIR go winget/manifests/<letter>/<publisher>/<name>/<version>/ (the folders of winget's
community repository, winget-pkgs) and scoop/<name>.json. Python's standard library only.
"""

import argparse
import hashlib
import json
import os
import re
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

WINGET_MANIFEST_VERSION = "1.10.0"
LOCALE = "en-US"
UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
# winget takes only https addresses; this also keeps out anything that a manifest or a shell would
# read as more than an address (quotes, spaces, line breaks, a query).
RELEASE_URL = re.compile(r"^https://[A-Za-z0-9.-]+(:[0-9]+)?(/[A-Za-z0-9._~%+/-]*)?$")


class Refused(Exception):
    pass


# --- the installer's script ---------------------------------------------------------------------

def nsis_strings(line):
    """The quoted arguments of an NSIS line ("..." or '...'), in their order."""
    return [double if double is not None else single
            for double, single in re.findall(r'"([^"]*)"|\'([^\']*)\'', line)]


def read_nsis(path):
    """What the installer's script says it installs: its !defines resolved, the registry values it
    writes under HKCU, its folder, its elevation and its Start menu's shortcuts."""
    with open(path, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    defines = {}
    for line in lines:
        match = re.match(r'^!define\s+(\w+)\s+"([^"]*)"$', line)
        if match:
            defines[match[1]] = match[2]

    # A name that no plain !define gives (a macro's parameter, a define of a command line) stays
    # as it is written.
    def resolve(text):
        return re.sub(r"\$\{(\w+)\}", lambda m: defines.get(m[1], m[0]), text)

    script = {"defines": defines, "registry": {}, "shortcuts": [], "key": None}
    for line in lines:
        words = line.split(None, 1)
        if not words or line.startswith(";"):
            continue
        command, rest = words[0], resolve(words[1]) if len(words) > 1 else ""
        if command == "InstallDir":
            script["install_dir"] = nsis_strings(rest)[0]
        elif command == "RequestExecutionLevel":
            script["execution_level"] = rest
        elif command == "WriteRegStr" and rest.startswith("HKCU "):
            key, name, value = nsis_strings(rest)
            # The uninstall entry is what the manifests name; the player's classes ("Open with")
            # are none of theirs.
            if not key.startswith(UNINSTALL_KEY):
                continue
            if script["key"] not in (None, key):
                raise Refused(f"{path}: the installer writes to two keys, {script['key']} and {key}")
            script["key"] = key
            script["registry"][name] = value
        elif command == "CreateShortcut":
            link, target, *more = nsis_strings(rest)
            script["shortcuts"].append((link, target, *more))
    if not script["key"] or not script["key"].startswith(UNINSTALL_KEY):
        raise Refused(f"{path}: the installer writes no uninstall entry under HKCU\\{UNINSTALL_KEY}")
    return script


# --- the game's own words -----------------------------------------------------------------------

def text_of(element):
    return " ".join("".join(element.itertext()).split())


def read_metainfo(path):
    root = ElementTree.parse(path).getroot()
    paragraphs = []
    for element in root.find("description"):
        if element.tag == "p":
            paragraphs.append(text_of(element))
        elif element.tag in ("ul", "ol"):
            paragraphs.append("\n".join(f"- {text_of(item)}" for item in element.findall("li")))
    release = root.find("releases/release")
    return {
        "name": root.findtext("name"),
        "summary": root.findtext("summary"),
        "description": "\n\n".join(paragraphs),
        "licence": root.findtext("project_license"),
        "keywords": [keyword.text for keyword in root.findall("keywords/keyword")],
        "release": (release.get("version"), release.get("date")),
    }


def read_copyright(path):
    """The Copyright field of the copyright file's "Files: *" stanza."""
    with open(path, encoding="utf-8") as f:
        for stanza in f.read().split("\n\n"):
            fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", stanza, re.MULTILINE))
            if fields.get("Files") == "*" and "Copyright" in fields:
                return fields["Copyright"]
    raise Refused(f"{path}: no Copyright in a \"Files: *\" stanza")


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


# --- YAML, as winget's manifests are written --------------------------------------------------

PLAIN = re.compile(r"^[A-Za-z][A-Za-z0-9._-]*$")
YAML_WORDS = {"y", "n", "yes", "no", "true", "false", "on", "off", "null"}


def yaml_scalar(value):
    if isinstance(value, int):
        return str(value)
    if PLAIN.match(value) and value.lower() not in YAML_WORDS:
        return value
    # A JSON string is a YAML double-quoted one.
    return json.dumps(value, ensure_ascii=False)


def yaml_lines(value, indent=""):
    """A mapping (of scalars, lists and mappings) as YAML in block style; a text of several lines
    as a literal block."""
    lines = []
    for key, item in value.items():
        if isinstance(item, dict):
            lines.append(f"{indent}{key}:")
            lines += yaml_lines(item, indent + "  ")
        elif isinstance(item, list):
            lines.append(f"{indent}{key}:")
            for entry in item:
                if isinstance(entry, dict):
                    inner = yaml_lines(entry, indent + "  ")
                    lines.append(f"{indent}- {inner[0].lstrip()}")
                    lines += inner[1:]
                else:
                    lines.append(f"{indent}- {yaml_scalar(entry)}")
        elif isinstance(item, str) and "\n" in item:
            lines.append(f"{indent}{key}: |-")
            lines += [f"{indent}  {line}" if line else "" for line in item.split("\n")]
        else:
            lines.append(f"{indent}{key}: {yaml_scalar(item)}")
    return lines


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_yaml(path, kind, mapping):
    schema = f"https://aka.ms/winget-manifest.{kind}.{WINGET_MANIFEST_VERSION}.schema.json"
    header = ("# Made by `make windows` from the files it built (packaging/windows/make_manifests.py).\n"
              f"# yaml-language-server: $schema={schema}\n\n")
    write(path, header + "\n".join(yaml_lines(mapping)) + "\n")


# --- the manifests ------------------------------------------------------------------------------

def package_identifier(publisher, name):
    """winget's Publisher.Name: each word of the publisher capitalised, the spaces left out."""
    words = re.findall(r"[A-Za-z0-9]+", publisher)
    return "".join(word[0].upper() + word[1:] for word in words) + "." + re.sub(r"[^A-Za-z0-9]", "", name)


def windows_folder(nsis_path):
    """An NSIS folder as winget's manifests write one: $LOCALAPPDATA\\... as %LocalAppData%\\..."""
    return re.sub(r"^\$LOCALAPPDATA\\", r"%LocalAppData%\\", nsis_path)


def winget(args, script, meta, copyright_line, url):
    registry = script["registry"]
    name, publisher, version = registry["DisplayName"], registry["Publisher"], registry["DisplayVersion"]
    identifier = package_identifier(publisher, name)
    common = {"PackageIdentifier": identifier, "PackageVersion": version}
    # The community repository's folders: the publisher's first letter, the publisher, the name, the version.
    folder = os.path.join(args.out, "winget", "manifests", identifier[0].lower(), *identifier.split("."),
                          version)
    installer = {
        "Architecture": "x64",
        "InstallerUrl": url(args.installer),
        "InstallerSha256": sha256(args.installer).upper(),
    }
    write_yaml(os.path.join(folder, f"{identifier}.yaml"), "version", {
        **common,
        "DefaultLocale": LOCALE,
        "ManifestType": "version",
        "ManifestVersion": WINGET_MANIFEST_VERSION,
    })
    installer_manifest = {
        **common,
        "InstallerType": "nullsoft",
        # The installer asks for no administrator and writes its uninstall entry under HKCU.
        "Scope": "user",
        "InstallModes": ["interactive", "silent", "silentWithProgress"],
        # An install over an earlier one goes where it went and keeps the player's files.
        "UpgradeBehavior": "install",
        "ReleaseDate": meta["release"][1],
        "AppsAndFeaturesEntries": [{
            "DisplayName": name,
            "Publisher": publisher,
            "DisplayVersion": version,
            # A nullsoft installer's product code is the name of its uninstall key.
            "ProductCode": script["key"][len(UNINSTALL_KEY):],
        }],
        "InstallationMetadata": {"DefaultInstallLocation": windows_folder(script["install_dir"])},
        "Installers": [installer],
        "ManifestType": "installer",
        "ManifestVersion": WINGET_MANIFEST_VERSION,
    }
    if meta["release"][0] != version:
        del installer_manifest["ReleaseDate"]
    write_yaml(os.path.join(folder, f"{identifier}.installer.yaml"), "installer", installer_manifest)
    write_yaml(os.path.join(folder, f"{identifier}.locale.{LOCALE}.yaml"), "defaultLocale", {
        **common,
        "PackageLocale": LOCALE,
        "Publisher": publisher,
        "PublisherUrl": registry["URLInfoAbout"],
        "PackageName": name,
        "PackageUrl": registry["URLInfoAbout"],
        "License": meta["licence"],
        "Copyright": f"Copyright {copyright_line}",
        "ShortDescription": meta["summary"],
        "Description": meta["description"],
        "Tags": meta["keywords"],
        "ManifestType": "defaultLocale",
        "ManifestVersion": WINGET_MANIFEST_VERSION,
    })
    return folder


def scoop(args, script, meta, url):
    registry = script["registry"]
    with zipfile.ZipFile(args.zip) as archive:
        members = archive.namelist()
    tops = {member.split("/", 1)[0] for member in members}
    if len(tops) != 1:
        raise Refused(f"{args.zip}: its files are not in one folder: {sorted(tops)}")
    (top,) = tops
    files = {member[len(top) + 1:] for member in members if not member.endswith("/")}

    def in_zip(name):
        if name not in files:
            raise Refused(f"{args.zip} holds no {top}/{name}")
        return name.replace("/", "\\")

    # The Start menu's entries as the installer makes them, in a folder of their own in Scoop's.
    shortcuts = []
    for link, target, *more in script["shortcuts"]:
        match = re.match(r"^\$SMPROGRAMS\\(.+)\.lnk$", link)
        if not match or not target.startswith("$INSTDIR\\"):
            raise Refused(f"a shortcut Scoop cannot make: {link} -> {target}")
        entry = [in_zip(target[len("$INSTDIR\\"):].replace("\\", "/")), match[1]]
        arguments = more[0] if more else ""
        icon = more[1] if len(more) > 1 else ""
        if icon:
            entry += [arguments, in_zip(icon[len("$INSTDIR\\"):].replace("\\", "/"))]
        elif arguments:
            entry.append(arguments)
        shortcuts.append(entry)
    # Scoop keeps the persisted folder in its own persist folder and links it (a junction) into
    # every new version, making it there first when neither has it. A file is replaced by a new one
    # renamed over it, which would part a file linked on its own from the one Scoop keeps; inside a
    # linked folder it stays in the kept place. The zip must not hold it: Scoop would keep the
    # release's files there in place of the next release's.
    if not re.match(r"^[A-Za-z0-9][A-Za-z0-9._-]*$", args.persist) or \
            any(name.split("/", 1)[0] == args.persist for name in files):
        raise Refused(f"a folder to persist that is no plain name or that {args.zip} holds: {args.persist!r}")
    manifest = {
        "version": registry["DisplayVersion"],
        "description": meta["summary"],
        "homepage": registry["URLInfoAbout"],
        "license": meta["licence"],
        "architecture": {"64bit": {"url": url(args.zip), "hash": sha256(args.zip)}},
        "extract_dir": top,
        "bin": in_zip(args.bin),
        "shortcuts": shortcuts,
        "persist": [args.persist],
    }
    path = os.path.join(args.out, "scoop", f"{registry['DisplayName'].lower()}.json")
    write(path, json.dumps(manifest, indent=4, ensure_ascii=False) + "\n")
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("--nsis", "--installer", "--zip", "--metainfo", "--copyright", "--release-url", "--bin",
                   "--persist", "--out"):
        parser.add_argument(option, required=True)
    args = parser.parse_args()
    try:
        release_url = args.release_url.rstrip("/")
        if not RELEASE_URL.match(release_url):
            raise Refused(f"the release address {args.release_url!r} is no plain https:// address")
        script = read_nsis(args.nsis)
        meta = read_metainfo(args.metainfo)
        copyright_line = read_copyright(args.copyright)
        version = script["registry"]["DisplayVersion"]

        def url(path):
            return f"{release_url}/{version}/{os.path.basename(path)}"

        folder = winget(args, script, meta, copyright_line, url)
        scoop_manifest = scoop(args, script, meta, url)
    except (Refused, KeyError, OSError, ElementTree.ParseError, zipfile.BadZipFile) as error:
        print(f"make_manifests: {error}", file=sys.stderr)
        return 1
    print(f"winget: {folder}\nscoop: {scoop_manifest}\nfor the files at {release_url}/{version}/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
