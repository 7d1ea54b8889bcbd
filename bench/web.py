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
  beside FOLDER's, which is how what a build option costs is measured;
- the preloaded data by file, each file's bytes and gzip -9's alone;
- last, each figure beside its aim, as a ratio: a first visit of 1.2 MB (10^6 bytes) with gzip -9,
  a first frame within 1.0 s cold and 0.3 s from the service worker (the median, with the load
  average of the machine while the loads ran), 60 frames a second in the menu and in play.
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
from browser_harness import ChromiumBrowser, Server, wait_for  # noqa: E402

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


# The aims: (what is measured, the aim, its unit, whether a figure must stay at or under it).
AIMS = {"first visit": (1.2e6, "MB", True), "first frame cold": (1.0, "s", True),
        "first frame from the worker": (0.3, "s", True), "frames a second": (60.0, "", False)}
# A count of frames over five seconds against the page's clock, within 1 % of the display's rate,
# is that rate: the two clocks are not read at the same instant.
FRAME_RATE_SLACK = 0.99


def against_aim(label, kind, value):
    """One row of the aims' table: the figure, its aim, the ratio, and whether it is met."""
    aim, unit, at_most = AIMS[kind]
    if value is None:
        return f"| {label} | - | {'<=' if at_most else '>='} {aim / (1e6 if unit == 'MB' else 1):g} {unit} | - | not measured |"
    ratio = value / aim
    met = ratio <= 1 if at_most else ratio >= FRAME_RATE_SLACK
    scale = 1e6 if unit == "MB" else 1
    shown = f"{value / scale:.3f} MB" if unit == "MB" else f"{value:.2f} s" if unit == "s" else f"{value:.1f}"
    return (f"| {label} | {shown} | {'<=' if at_most else '>='} {aim / scale:g} {unit} | {ratio:.2f} x |"
            f" {'met' if met else 'not met'} |")


def packed_files(script):
    """(name, bytes of the data) of each file of the preloaded data, as its loader lists them."""
    with open(script, encoding="utf-8", errors="replace") as f:
        text = f.read()
    return [(name, int(start), int(end)) for name, start, end in
            re.findall(r'"filename": ?"([^"]*)", ?"start": ?(\d+), ?"end": ?(\d+)', text)]


def data_table(folder):
    lines = ["| file of starquill.data | bytes | gzip -9 alone |", "|---|---:|---:|"]
    data_path = os.path.join(folder, "starquill.data")
    if not os.path.exists(data_path):
        return []
    with open(data_path, "rb") as f:
        data = f.read()
    for name, start, end in packed_files(os.path.join(folder, "starquill.js")):
        piece = data[start:end]
        lines.append(f"| {name} | {kb(len(piece))} | {kb(len(gzip.compress(piece, 9, mtime=0)))} |")
    return lines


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
        cold, warm, asked, fps, load = [], [], None, {}, []
        for run in range(runs):
            browser = ChromiumBrowser(os.path.join(tmp, f"profile-{run}"), os.path.join(tmp, "artifacts"))
            try:
                load.append(os.getloadavg()[0])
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
        browser = ChromiumBrowser(os.path.join(tmp, "profile-fps"), os.path.join(tmp, "artifacts"))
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
        return cold, warm, asked, fps, load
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

    data = data_table(args.folder)
    if data:
        print("\n## The preloaded data by file\n")
        print("\n".join(data))

    cold, warm, asked, fps, load = visit_figures(args.folder, args.runs)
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
    load_average = (f"load average {min(load):.1f} to {max(load):.1f} (median {statistics.median(load):.1f},"
                    f" one minute's, at the start of each load; {os.cpu_count()} processors)")
    print(f"\n## Load to the first frame that is not black (headless chromium, {args.runs} runs)\n")
    print(f"Each load a fresh profile; {load_average}.\n")
    medians = {}
    for label, runs in (("first visit", cold), ("second visit (service worker)", warm)):
        for kind, times in (("counted", [c for c, _ in runs]), ("not black", [s for _, s in runs if s is not None])):
            if times:
                medians[label, kind] = statistics.median(times) / 1000
                print(f"- {label}, {kind}: median {statistics.median(times):.0f} ms"
                      f" (from {min(times):.0f} to {max(times):.0f}, {len(times)} runs)")
            else:
                print(f"- {label}, {kind}: the canvas could not be read back")
    print("\n## Frames a second\n")
    for label, value in fps.items():
        print(f"- {label}: {value:.1f}")

    print("\n## Against the aims\n")
    print(f"The first frames are the medians of {args.runs} loads read back not black (as counted by the page"
          f" where the canvas could not be read), at a {load_average}."
          + ("" if args.runs >= 7 else " The aims ask for the median of 7 loads at least.") + "\n")
    print("| figure | measured | aim | ratio to the aim | |\n|---|---:|---:|---:|---|")
    print(against_aim("first visit, gzip -9", "first visit", totals[1]))
    for label, kind, visit in (("first frame, cold", "first frame cold", "first visit"),
                               ("first frame, from the service worker", "first frame from the worker",
                                "second visit (service worker)")):
        print(against_aim(label, kind, medians.get((visit, "not black"), medians.get((visit, "counted")))))
    for label, value in fps.items():
        print(against_aim(f"frames a second, {label}", "frames a second", value))


if __name__ == "__main__":
    main()
