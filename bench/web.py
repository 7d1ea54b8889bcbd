#!/usr/bin/python3
"""web.py [--runs N] [--variant NAME=FOLDER]... FOLDER: the browser build's figures (make bench-web).

Measured, not asserted; printed as Markdown tables for docs/performance.md:
- each file of FOLDER: its size, gzip -9's and brotli's (when Debian's brotli is installed), as a
  static server that compresses would send it;
- a first visit: the files that a browser with an empty profile asks of the server (Python's static
  server, on 127.0.0.1) until the game plays and its service worker is installed, in those three
  sizes;
- the time from the start of loading the page to its first frame (as the page counts it, and as
  read back from the canvas: not black), in headless chromium, each run a fresh profile: the
  median and the range of N runs; and the same once the service worker holds the files (a second
  visit);
- frames a second in the menu and while a ship falls (Acronym Mode), from the page's own count
  (window.starquillPage.frames) over five seconds;
- the program's WebAssembly by section, and, where the module names its functions, the code of
  FreeType (FT_*, ft_*, af_*, tt_*, ...), SQLite (sqlite3*) and ASYNCIFY's own functions (asyncify_*);
- each --variant (another build's folder, e.g. one made without ASYNCIFY), its files' sizes
  beside FOLDER's, which is how what a build option costs is measured.
"""

import argparse
import gzip
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "web"))
from browser_harness import Browser, Server, wait_for  # noqa: E402

BROTLI = shutil.which("brotli")


def compressed_sizes(path):
    """(bytes, gzip -9's, brotli -q 11's or None) of a file."""
    with open(path, "rb") as f:
        data = f.read()
    gz = len(gzip.compress(data, 9, mtime=0))
    br = None
    if BROTLI:
        br = len(subprocess.run([BROTLI, "-q", "11", "-c", path], check=True, stdout=subprocess.PIPE).stdout)
    return len(data), gz, br


def kb(n):
    return "-" if n is None else f"{n / 1024:,.1f} KB"


def site_files(folder):
    names = []
    for top, _, files in os.walk(folder):
        names += [os.path.relpath(os.path.join(top, name), folder) for name in files]
    return sorted(names)


def file_table(folder, variants):
    lines = ["| file | bytes | gzip -9 | brotli -q 11 |" + "".join(f" {name} |" for name in variants),
             "|---|---:|---:|---:|" + "---:|" * len(variants)]
    for name in site_files(folder):
        size, gz, br = compressed_sizes(os.path.join(folder, name))
        row = f"| {name} | {kb(size)} | {kb(gz)} | {kb(br)} |"
        for other in variants.values():
            path = os.path.join(other, name)
            row += f" {kb(os.path.getsize(path)) if os.path.exists(path) else '-'} |"
        lines.append(row)
    return lines


# --- The WebAssembly module --------------------------------------------------------------------

SECTIONS = {0: "custom", 1: "type", 2: "import", 3: "function", 4: "table", 5: "memory", 6: "global",
            7: "export", 8: "start", 9: "element", 10: "code", 11: "data", 12: "data count"}
GROUPS = [("FreeType", re.compile(r"^(FT_|ft_|af_|tt_|t1_|cff_|ps_|pfr_|sfnt_|psh_|T1_|TT_|FTC_|FTC|gxv_|otv_)")),
          ("SQLite", re.compile(r"^sqlite3")),
          ("ASYNCIFY's own", re.compile(r"^asyncify_"))]


def leb128(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def wasm_figures(path):
    """{section: bytes} and {group: code bytes} (empty without a name section)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"\0asm":
        raise ValueError(f"{path} is no WebAssembly module")
    pos, sections, bodies, names, imported = 8, {}, [], {}, 0
    while pos < len(data):
        kind, pos = leb128(data, pos)
        size, pos = leb128(data, pos)
        start, end = pos, pos + size
        label = SECTIONS.get(kind, str(kind))
        if kind == 0:
            length, p = leb128(data, start)
            label = "custom: " + data[p:p + length].decode("utf-8", "replace")
            if label == "custom: name":
                names = function_names(data, p + length, end)
        elif kind == 2:
            imported = imported_functions(data, start)
        elif kind == 10:
            count, p = leb128(data, start)
            for _ in range(count):
                body, q = leb128(data, p)
                bodies.append(q + body - p)
                p = q + body
        sections[label] = sections.get(label, 0) + size
        pos = end
    groups = {}
    if names:
        for index, size in enumerate(bodies):
            name = names.get(imported + index, "")
            for group, pattern in GROUPS:
                if pattern.match(name):
                    groups[group] = groups.get(group, 0) + size
                    break
    return sections, groups


def imported_functions(data, pos):
    """How many of the imports are functions, which come first in the functions' index space."""
    count, pos = leb128(data, pos)
    functions = 0
    for _ in range(count):
        for _ in range(2):  # module and field names
            length, pos = leb128(data, pos)
            pos += length
        kind = data[pos]
        pos += 1
        if kind == 0:
            functions += 1
            _, pos = leb128(data, pos)
        elif kind == 1:  # table: element type, limits
            pos += 1
            flags, pos = leb128(data, pos + 0)
            _, pos = leb128(data, pos)
            if flags & 1:
                _, pos = leb128(data, pos)
        elif kind == 2:  # memory: limits
            flags, pos = leb128(data, pos)
            _, pos = leb128(data, pos)
            if flags & 1:
                _, pos = leb128(data, pos)
        elif kind == 3:  # global: type, mutability
            pos += 2
        elif kind == 4:  # tag: attribute, type
            _, pos = leb128(data, pos + 1)
    return functions


def function_names(data, pos, end):
    names = {}
    while pos < end:
        kind = data[pos]
        size, pos = leb128(data, pos + 1)
        if kind == 1:
            count, p = leb128(data, pos)
            for _ in range(count):
                index, p = leb128(data, p)
                length, p = leb128(data, p)
                names[index] = data[p:p + length].decode("utf-8", "replace")
                p += length
        pos += size
    return names


# --- The browser's figures -----------------------------------------------------------------------

# Kept by the page from the start of its loading: the time of the first animation frame at which
# the page had counted a frame of the game's, and of the first at which the canvas, read back, was
# not all black.
FIRST_FRAME_PROBE = """
(() => {
    // A WebGL canvas is read back only when it keeps its drawing buffer, which the game's does not
    // ask for.
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, attributes) {
        if (/webgl/.test(type)) {
            attributes = Object.assign({}, attributes, { preserveDrawingBuffer: true });
        }
        return getContext.call(this, type, attributes);
    };
    const probe = document.createElement("canvas");
    probe.width = 40; probe.height = 30;
    const context = probe.getContext("2d", { willReadFrequently: true });
    function look() {
        const page = window.starquillPage, canvas = document.getElementById("canvas");
        if (page && page.frames > 0 && canvas) {
            window.starquillFirstCounted = window.starquillFirstCounted || performance.now();
            context.drawImage(canvas, 0, 0, probe.width, probe.height);
            const pixels = context.getImageData(0, 0, probe.width, probe.height).data;
            for (let i = 0; i < pixels.length; i += 4) {
                if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 30) {
                    window.starquillFirstFrame = performance.now();
                    return;
                }
            }
        }
        requestAnimationFrame(look);
    }
    requestAnimationFrame(look);
})();
"""


def first_frame_ms(browser, url):
    """(ms to the first frame counted, ms to the first frame read back not black, or None where the
    canvas could not be read back)."""
    browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FIRST_FRAME_PROBE})
    browser.open(url)
    counted = wait_for(lambda: browser.driver.execute_script("return window.starquillFirstCounted;"), 120,
                       "the first frame")
    try:
        shown = wait_for(lambda: browser.driver.execute_script("return window.starquillFirstFrame;"), 20,
                         "the first frame that is not black")
    except AssertionError:
        shown = None
    return counted, shown


def frames_per_second(browser, seconds=5.0):
    def count():
        return browser.driver.execute_script("return [window.starquillPage.frames, performance.now()];")
    frames, start = count()
    time.sleep(seconds)
    frames2, end = count()
    return (frames2 - frames) / ((end - start) / 1000)


def visit_figures(folder, runs):
    tmp = tempfile.mkdtemp(prefix="starquill-bench-web-")
    try:
        server = Server(folder, os.path.join(tmp, "server.log")).start()
        cold, warm, asked, fps = [], [], None, {}
        for run in range(runs):
            browser = Browser(os.path.join(tmp, f"profile-{run}"), os.path.join(tmp, "artifacts"))
            try:
                before = len(server.requests())
                cold.append(first_frame_ms(browser, server.url()))
                wait_for(lambda: browser.driver.execute_script("return !!navigator.serviceWorker.controller;"),
                         120, "the service worker")
                if asked is None:
                    asked = server.requests()[before:]
                warm.append(first_frame_ms(browser, server.url()))
            finally:
                browser.quit()
        # The frames a second of the page as it is, without the probe's read-back.
        browser = Browser(os.path.join(tmp, "profile-fps"), os.path.join(tmp, "artifacts"))
        try:
            browser.open(server.url())
            wait_for(lambda: (browser.page("frames") or 0) > 0, 120, "the first frame")
            fps["menu"] = frames_per_second(browser)
            browser.type("1")
            time.sleep(1)
            fps["Acronym Mode"] = frames_per_second(browser)
        finally:
            browser.quit()
        server.stop()
        return cold, warm, asked, fps
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--variant", action="append", default=[], metavar="NAME=FOLDER")
    args = parser.parse_args()
    variants = dict(v.split("=", 1) for v in args.variant)

    print("## Files\n")
    print("\n".join(file_table(args.folder, variants)))
    if not BROTLI:
        print("\n(brotli is not installed: its column is empty)")

    for name in site_files(args.folder):
        if name.endswith(".wasm"):
            sections, groups = wasm_figures(os.path.join(args.folder, name))
            print(f"\n## {name} by section\n")
            print("| section | bytes |\n|---|---:|")
            for section, size in sorted(sections.items(), key=lambda item: -item[1]):
                print(f"| {section} | {kb(size)} |")
            if groups:
                print("\n| code of | bytes |\n|---|---:|")
                for group, size in groups.items():
                    print(f"| {group} | {kb(size)} |")
            else:
                print("\n(no function of these libraries is named in the module: built without a name section)")

    cold, warm, asked, fps = visit_figures(args.folder, args.runs)
    paths = sorted({path.split("?")[0].lstrip("/") or "index.html" for path in asked})
    totals = [0, 0, 0]
    for path in paths:
        file = os.path.join(args.folder, path)
        if os.path.isfile(file):
            for i, size in enumerate(compressed_sizes(file)):
                totals[i] += size or 0
    print("\n## A first visit\n")
    print(f"Files asked of the server: {', '.join(paths)} ({len(asked)} requests)")
    print(f"Bytes: {kb(totals[0])}; gzip -9: {kb(totals[1])}; brotli -q 11: {kb(totals[2] if BROTLI else None)}")
    print(f"\n## Load to the first frame that is not black (headless chromium, {args.runs} runs)\n")
    for label, runs in (("first visit", cold), ("second visit (service worker)", warm)):
        for kind, times in (("counted", [c for c, _ in runs]), ("not black", [s for _, s in runs if s is not None])):
            if times:
                print(f"- {label}, {kind}: median {statistics.median(times):.0f} ms"
                      f" (from {min(times):.0f} to {max(times):.0f}, {len(times)} runs)")
            else:
                print(f"- {label}, {kind}: the canvas could not be read back")
    print("\n## Frames a second\n")
    for label, value in fps.items():
        print(f"- {label}: {value:.1f}")


if __name__ == "__main__":
    main()
