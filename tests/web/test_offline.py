"""The service worker: after one visit the game loads and plays with the server gone, and a new
version of the folder replaces every file at once, never leaving a page with a mix of two."""

import os
import re
import shutil
import subprocess
import unittest

from browser_harness import FIXTURES, LIMIT, REPOSITORY, WebTestCase, wait_for

from screens import choose_mode  # noqa: E402  (tests/e2e's, on the path through browser_harness)

WORKER = os.path.join(REPOSITORY, "web")
FIXTURE_FILES = ["index.html", "program.js", "data.txt"]


def write_worker(folder, template=os.path.join(WORKER, "sw.js.in")):
    """sw.js for every file of the folder as it is, written as the build writes it."""
    subprocess.run(["cmake", f"-DDIR={folder}", f"-DTEMPLATE={template}", "-P",
                    os.path.join(WORKER, "service_worker.cmake")], check=True, capture_output=True)


def worker_version(folder):
    with open(os.path.join(folder, "sw.js"), encoding="utf-8") as f:
        return re.search(r'const VERSION = "(\w+)"', f.read()).group(1)


def versions(browser):
    """The version of each of the stand-in page's three files, as the page shows them."""
    return browser.driver.execute_script(
        "return ['page', 'program', 'data'].map((id) => document.getElementById(id).textContent);")


def controlled(browser):
    return browser.driver.execute_script("return !!navigator.serviceWorker.controller;")


def cache_names(browser):
    return browser.driver.execute_async_script("caches.keys().then(arguments[arguments.length - 1]);")


def worker_states(browser):
    """(active, waiting, installing): each the worker's script's version, or None."""
    return browser.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        navigator.serviceWorker.getRegistration().then((registration) => {
            const state = (worker) => worker ? worker.state : null;
            done(registration ? [state(registration.active), state(registration.waiting),
                                 state(registration.installing)] : [null, null, null]);
        });""")


class OfflineGameTest(WebTestCase):
    def test_a_reload_with_the_server_gone_plays(self):
        server = self.serve()
        browser = self.play(server)
        wait_for(lambda: controlled(browser), LIMIT, "the service worker's control")
        server.stop()
        browser.driver.refresh()
        browser.wait_status("playing")
        browser.wait_frames()
        choose_mode(browser, 1)
        browser.answer("x")
        self.assertIsNone(browser.page("error"))

    def test_the_app_icons_wait_until_asked_for_and_are_kept_then(self):
        # Only an install as an app needs them, so the worker's install leaves them on the server:
        # a first visit asks for the large one not at all, and for the one that the browser looks
        # at itself (Chromium's check that the page can be installed fetches icon-192) no more than
        # that once. The worker keeps each once it has been asked for, for an install offline.
        server = self.serve()
        browser = self.play(server)
        wait_for(lambda: controlled(browser), LIMIT, "the service worker's control")
        asked = server.requests()
        self.assertLessEqual(asked.count("/icon-192.png"), 1, asked)
        self.assertEqual(asked.count("/icon-512.png"), 0, asked)
        sizes = """return Promise.all(['icon-192.png', 'icon-512.png'].map((name) =>
            fetch(name).then((response) => response.ok ? response.blob().then((body) => body.size) : -response.status)));"""
        on_server = [os.path.getsize(os.path.join(self.site, f"icon-{size}.png")) for size in (192, 512)]
        self.assertEqual(browser.driver.execute_script(sizes), on_server)
        server.stop()
        self.assertEqual(browser.driver.execute_script(sizes), on_server)


class NewVersionTest(WebTestCase):
    """On a stand-in of the page (fixtures/site), whose three files each say their version."""

    site = os.path.join(FIXTURES, "site")

    def write_version(self, folder, number, files=FIXTURE_FILES):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            with open(path, "w", encoding="utf-8") as f:
                f.write(text.replace(f"version {number - 1}", f"version {number}"))

    def test_a_new_version_takes_over_whole_and_a_half_copied_one_never_does(self):
        folder = self.copy_site()
        write_worker(folder)
        server = self.serve(folder)
        browser = self.start_browser()
        browser.open(server.url())
        wait_for(lambda: controlled(browser), LIMIT, "the service worker's control")
        first = cache_names(browser)
        self.assertEqual(len(first), 1, first)

        # Offline, from the cache alone.
        server.stop()
        browser.driver.refresh()
        wait_for(lambda: versions(browser) == ["page version 1", "program version 1", "data version 1"],
                 LIMIT, "the first version offline")

        # A teacher halfway through copying version 2: its worker and two of its files are there,
        # the data is still the first version's. Its install fails on the data's hash, and the page
        # stays the first version, every file of it.
        self.write_version(folder, 2)
        write_worker(folder)
        shutil.copy(os.path.join(self.site, "data.txt"), os.path.join(folder, "data.txt"))
        asked = server.requests().count("/data.txt")
        server.start()
        browser.driver.refresh()
        wait_for(lambda: server.requests().count("/data.txt") > asked and worker_states(browser)[1:] == [None, None],
                 LIMIT, "the half-copied version's install to end")
        browser.driver.refresh()
        wait_for(lambda: versions(browser)[2], LIMIT, "the page's files")
        self.assertEqual(versions(browser), ["page version 1", "program version 1", "data version 1"])
        self.assertEqual(cache_names(browser), first)

        # The copy finished: version 2 installs, and waits while a page of version 1 is open, whatever
        # a page posts to it.
        self.write_version(folder, 2, ["data.txt"])
        browser.driver.refresh()
        wait_for(lambda: worker_states(browser)[1] == "installed", LIMIT, "version 2 to be installed")
        browser.driver.execute_async_script("""navigator.serviceWorker.getRegistration().then((registration) => {
            registration.waiting.postMessage({ type: "skip-waiting" });
            arguments[arguments.length - 1]();
        });""")
        # The half second or so that a worker which listened would take to take over, and more.
        browser.driver.execute_async_script("setTimeout(arguments[arguments.length - 1], 2000);")
        browser.driver.refresh()
        wait_for(lambda: all(versions(browser)), LIMIT, "the page's files")
        self.assertEqual(versions(browser), ["page version 1", "program version 1", "data version 1"])
        self.assertEqual(worker_states(browser)[1], "installed")

        # With no page of version 1 left, it takes over: every file is version 2's, offline too,
        # and the first version's cache is gone. The browser activates the new version a moment
        # after the last old page has gone, and a page opened before then is still the old one's:
        # each try leaves for a blank page, and waits there before the next.
        browser.open("about:blank")
        server.stop()
        def second_version():
            browser.open(server.url())
            wait_for(lambda: all(versions(browser)), LIMIT, "the page's files")
            if versions(browser) == ["page version 2", "program version 2", "data version 2"]:
                return True
            browser.open("about:blank")
            return False
        wait_for(second_version, LIMIT, "version 2 offline", interval=1)
        names = cache_names(browser)
        self.assertEqual(len(names), 1, names)
        self.assertNotEqual(names, first)

    def test_a_change_to_the_worker_alone_is_a_new_version(self):
        folder = self.copy_site()
        write_worker(folder)
        first = worker_version(folder)
        template = os.path.join(self.tmp, "sw.js.in")
        with open(os.path.join(WORKER, "sw.js.in"), encoding="utf-8") as f:
            text = f.read()
        with open(template, "w", encoding="utf-8") as f:
            f.write(text + "// A change to the worker alone.\n")
        write_worker(folder, template)
        self.assertNotEqual(worker_version(folder), first)

    def test_two_copies_on_one_site_keep_their_own_caches(self):
        # A folder for each class on one site: the second copy's worker leaves the first's cache.
        top = os.path.join(self.tmp, "classes")
        for name in ("first", "second"):
            shutil.copytree(self.site, os.path.join(top, name))
            write_worker(os.path.join(top, name))
        server = self.serve(top)
        browser = self.start_browser()
        for name in ("first", "second"):
            browser.open(server.url(f"{name}/index.html"))
            wait_for(lambda: controlled(browser), LIMIT, f"the {name} copy's service worker")
        self.assertEqual(len(cache_names(browser)), 2)
        server.stop()
        browser.open(server.url("first/index.html"))
        wait_for(lambda: versions(browser) == ["page version 1", "program version 1", "data version 1"],
                 LIMIT, "the first copy offline")


if __name__ == "__main__":
    unittest.main()
