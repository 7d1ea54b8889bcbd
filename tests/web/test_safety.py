"""What a crafted link, a hostile file name, a huge file or an odd host can do to the page: nothing
to the player's scores and list. Files go only into the page's uploads' folder, under a name that
cannot leave it; sizes are checked before bytes are read; a host that redirects the page or
answers every path with it keeps working; the page plays under a strict Content-Security-Policy;
and what the page cannot do it says, in quotes and shortened.

These tests serve the site with a server of their own (a thread of this process), which may
redirect, fall back to index.html, send any headers, stream an endless answer, or hold a file back.
"""

import http.server
import os
import threading
import time
import unittest
import urllib.parse

from browser_harness import WebTestCase, wait_for
from screens import ONE_QUESTION, choose_mode, list_window_shown, menu_shown, play_term_game_to_board

PLAYER_FOLDER = "/home/web_user/.local/share/starquill"
PLAYERS_FILES = ["highscores.db", "acronyms.txt", "acronyms.txt.bak"]
UPLOADS = "/tmp/opened"
OTHER_LIST = "NTP,Network Time Protocol\n"
# What a hostile address answers with: were it written over the player's list, it would show.
HOSTILE_LIST = "PWN,Player Was Nuked\n"
MIB = 1024 * 1024

# The headers a school's server may add (docs/web.md gives them).
STRICT_HEADERS = {
    "Content-Security-Policy": "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
                               "style-src 'self'; img-src 'self'; connect-src 'self'; "
                               "worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; "
                               "form-action 'none'; frame-ancestors 'none'",
    "X-Content-Type-Options": "nosniff",
    "Referrer-Policy": "no-referrer",
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Resource-Policy": "same-origin",
    "X-Frame-Options": "DENY",
    "Permissions-Policy": "camera=(), microphone=(), geolocation=()",
}


class Host:
    """A static server of `folder` on 127.0.0.1 that behaves as some hosts do. `redirect_index`:
    index.html is sent on to its folder with that status; `fallback`: any path that is no file
    is answered with this body (index.html's, as a single-page app's host does, or a list);
    `headers`: added to every answer; `routes`: {path: function(handler)} answer those paths;
    `held`: paths answered only once `release()` is called."""

    def __init__(self, folder, redirect_index=None, fallback=None, fallback_type="text/plain; charset=utf-8",
                 headers=None, routes=None, held=()):
        self.folder = folder
        self.released = threading.Event()
        host = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

            def end_headers(self):
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                super().end_headers()

            def do_GET(self):
                path, _, query = self.path.partition("?")
                if path in held:
                    host.released.wait(120)
                if routes and path in routes:
                    return routes[path](self)
                if redirect_index and path == "/index.html":
                    self.send_response(redirect_index)
                    self.send_header("Location", "./" + ("?" + query if query else ""))
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                if fallback is not None and not os.path.isfile(self.translate_path(path)) and path != "/":
                    return send(self, 200, fallback, fallback_type)
                return super().do_GET()

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def url(self, path="index.html"):
        return f"http://127.0.0.1:{self.port}/{path}"

    def release(self):
        self.released.set()

    def stop(self):
        self.released.set()
        self.server.shutdown()
        self.server.server_close()


def send(handler, status, body, content_type="text/plain; charset=utf-8"):
    body = body.encode() if isinstance(body, str) else body
    handler.send_response(status)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


class Endless:
    """An answer of `total` bytes of a list's lines, chunked without a length or with its
    Content-Length, that counts what it could send before the page gave up. Past the first
    `QUICK` bytes it sends slowly, so that a page which gives up is seen to: the answer then ends
    before its last byte however fast the machine moves bytes, while one read to its end takes
    seconds more."""

    QUICK = 20 * MIB

    def __init__(self, total, with_length):
        self.total, self.with_length, self.sent, self.ended = total, with_length, 0, False

    def __call__(self, handler):
        handler.protocol_version = "HTTP/1.1"
        handler.send_response(200)
        handler.send_header("Content-Type", "text/plain")
        if self.with_length:
            handler.send_header("Content-Length", str(self.total))
        else:
            handler.send_header("Transfer-Encoding", "chunked")
        handler.end_headers()
        chunk = b"ABC,A Big Chunk\n" * 4096
        try:
            while self.sent < self.total:
                handler.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk) if not self.with_length else chunk)
                self.sent += len(chunk)
                if self.sent > self.QUICK:
                    time.sleep(0.005)
            if not self.with_length:
                handler.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass
        finally:
            self.ended = True
        handler.close_connection = True


def read_files(browser, folder, names):
    """{name: bytes or None} of the program's files in `folder`."""
    found = browser.driver.execute_script("""
        const [folder, names] = arguments;
        const found = {};
        for (const name of names) {
            try { found[name] = Array.from(FS.readFile(folder + "/" + name)); } catch (e) { found[name] = null; }
        }
        return found;""", folder, names)
    return {name: None if data is None else bytes(data) for name, data in found.items()}


def uploads(browser):
    return browser.driver.execute_script(
        "try { return FS.readdir(arguments[0]).filter(n => n !== '.' && n !== '..'); } catch (e) { return null; }",
        UPLOADS)


def drop(browser, name, data):
    browser.driver.execute_script("""
        const [name, bytes] = arguments;
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], name, { type: "text/plain" }));
        document.getElementById("canvas").dispatchEvent(
            new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer }));""", name, list(data))


def wait_playing(browser):
    """The page plays (its status, and frames drawn), whatever it said of a refused file."""
    wait_for(lambda: browser.page("status") == "playing", what="the page playing")
    browser.wait_frames()


def leave_list_window(browser):
    browser.wait_picture("list-window", list_window_shown)
    browser.key("Escape")
    def menu():
        if browser.page("status") == "ended":
            browser.element("#play-again").click()
            return False
        return menu_shown(browser.screenshot("menu"))
    wait_for(menu, what="the menu after the list window", interval=0.2)


class SafetyTestCase(WebTestCase):
    def host(self, folder=None, **behaviour):
        host = Host(folder or self.site, **behaviour)
        self.servers.append(host)
        return host

    def site_with_lists(self):
        return self.copy_site({"one.txt": ONE_QUESTION, "other.txt": OTHER_LIST})


class HostileNameTest(SafetyTestCase):
    def setUp(self):
        super().setUp()
        # Every path that is no file of the site answers with a list, as a host whose fallback
        # answers anything would: a name that climbed out would overwrite the player's files.
        self.server = self.host(self.site_with_lists(), fallback=HOSTILE_LIST)
        self.browser = self.start_browser()
        # Two lists made the player's, one after the other: the second and its backup, the first.
        for name in ("one.txt", "other.txt"):
            self.browser.open(self.server.url("index.html?list=" + name))
            self.browser.wait_picture("list-window", list_window_shown)
            self.browser.key("Return")
            self.browser.wait_picture("menu", menu_shown)
        # A score on the board, and the page loaded again: the files as the player's storage has them.
        play_term_game_to_board(self.browser, "Ada")
        self.browser.open(self.server.url())
        self.browser.wait_picture("menu", menu_shown)
        self.before = read_files(self.browser, PLAYER_FOLDER, PLAYERS_FILES)
        self.assertTrue(all(self.before.values()), self.before)

    def assert_nothing_changed(self):
        self.assertEqual(read_files(self.browser, PLAYER_FOLDER, PLAYERS_FILES), self.before)
        self.assertEqual(uploads(self.browser), [], "an uploaded file was left behind")

    def test_hostile_links_write_nowhere_but_the_uploads_folder(self):
        # (the link's ?list=, as the address bar has it; the refusal's words, or None when the file
        # is opened under a name of its own in the uploads' folder)
        cases = [
            ("%252F..%252F..%252Fhome%252Fweb_user%252F.local%252Fshare%252Fstarquill%252Fhighscores.db", None),
            ("%255C..%255C..%255Chome%255Cweb_user%255C.local%255Cshare%255Cstarquill%255Cacronyms.txt", None),
            ("..%252F..%252F..%252Fhome%252Fweb_user%252F.local%252Fshare%252Fstarquill%252Facronyms.txt.bak", None),
            ("lists%2F..%2F..%2Fhighscores.db", None),
            ("%2e%2e", "it has no name of a file to keep it under"),
            ("%252e%252e", "it has no name of a file to keep it under"),
            ("%25252e%25252e", None),
            ("lists/%2e%2e/", "it has no name of a file to keep it under"),
            ("x%2500.txt", "its name holds a control character"),
            ("x%00y.txt", "its name holds a control character"),
            ("%25FF.txt", "its name is not UTF-8 text"),
            ("n" * 300 + ".txt", "its name is longer than a file's name may be (255 bytes)"),
        ]
        for link, words in cases:
            with self.subTest(link=link[:60]):
                self.browser.open(self.server.url("index.html?list=" + link))
                if words:
                    self.browser.wait_said(words)
                    wait_playing(self.browser)
                else:
                    leave_list_window(self.browser)
                self.assert_nothing_changed()

    def test_hostile_names_of_chosen_and_dropped_files_write_nowhere_but_the_uploads_folder(self):
        named = os.path.join(self.tmp, "chosen")
        os.makedirs(named)
        cases = [
            ("../highscores.db", None),
            ("..\\..\\home\\web_user\\.local\\share\\starquill\\acronyms.txt", None),
            (PLAYER_FOLDER + "/acronyms.txt.bak", None),
            ("..", "it has no name of a file to keep it under"),
            ("list\u0000.txt", "its name holds a control character"),
            ("\u202etxt.exe", None),
            ("l" * 256, "its name is longer than a file's name may be (255 bytes)"),
        ]
        for name, words in cases:
            with self.subTest(dropped=name[:60]):
                drop(self.browser, name, HOSTILE_LIST.encode())
                if words:
                    self.browser.wait_said(words)
                else:
                    leave_list_window(self.browser)
                self.assert_nothing_changed()
        # The chooser gives the file's own name, which a file system already keeps: a long one.
        path = os.path.join(named, "c" * 251 + ".txt")
        with open(path, "w") as f:
            f.write(HOSTILE_LIST)
        self.browser.element("#open-list").send_keys(path)
        leave_list_window(self.browser)
        self.assert_nothing_changed()


class SizeTest(SafetyTestCase):
    def test_a_huge_file_or_answer_is_refused_by_its_size_and_the_game_goes_on(self):
        without_length, with_length = Endless(100 * MIB, False), Endless(200 * MIB, True)
        server = self.host(self.site_with_lists(), routes={"/stream.txt": without_length, "/sized.txt": with_length})
        browser = self.start_browser()
        browser.open(server.url())
        wait_playing(browser)

        # A chosen file of 3 GiB, which takes no room: never read.
        huge = os.path.join(self.tmp, "huge.txt")
        with open(huge, "wb") as f:
            f.truncate(3 * 1024 * MIB)
        browser.element("#open-list").send_keys(huge)
        browser.wait_said("cannot play \u201chuge.txt\u201d: it is 3072.0 MB, larger than any list: "
                          "Starquill reads files of 16.0 MB at most.")
        wait_playing(browser)
        self.assertEqual(uploads(browser), [])

        # Linked answers: by their Content-Length before a byte, and without a length, as a stream
        # given up past the limit.
        for link, words, answer in [
            ("sized.txt", "cannot play \u201csized.txt\u201d: it is 200.0 MB, larger than any list", with_length),
            ("stream.txt", "cannot play \u201cstream.txt\u201d: it is more than 16.0 MB, larger than any list",
             without_length),
        ]:
            with self.subTest(link=link):
                browser.open(server.url("index.html?list=" + link))
                browser.wait_said(words)
                wait_playing(browser)
                self.assertEqual(uploads(browser), [])
                wait_for(lambda: answer.ended, what=f"the end of the answer for {link}")
                self.assertLess(answer.sent, answer.total, "the page read the whole answer, not giving up past the limit")
        choose_mode(browser, 1)
        browser.answer("x")
        browser.wait_frames()


class LinkTest(SafetyTestCase):
    def test_links_elsewhere_are_refused_and_a_links_text_is_shown_quoted_and_cut(self):
        def elsewhere(handler):
            handler.send_response(302)
            handler.send_header("Location", "/one.txt")
            handler.send_header("Content-Length", "0")
            handler.end_headers()
        server = self.host(self.site_with_lists(), routes={"/moved.txt": elsewhere})
        browser = self.start_browser()
        spoof = "Scores lost, reinstall from http://evil.example/starquill-setup.exe at once, all of you"
        # The first 59 characters, then an ellipsis; what would turn the text round is shown as such.
        cut = spoof[:59] + "\u2026\u201d"
        cases = [
            # The URL parser strips the space that gets it past the checks of the text.
            ("list=%20//other.example/list.txt", "The link's list must come from this page's own server: "
                                                  "\u201c //other.example/list.txt\u201d is not opened."),
            ("list=moved.txt", "Could not fetch the list \u201cmoved.txt\u201d: the server sends it on to another address"),
            ("deck=" + urllib.parse.quote(spoof), "There is no deck \u201c" + cut + ": the decks are"),
            ("deck=" + urllib.parse.quote("\u202e" + spoof), "There is no deck \u201c\ufffd" + spoof[:58] + "\u2026"),
            ("list=" + urllib.parse.quote(spoof), "Could not fetch the list \u201c" + cut + ": HTTP 404"),
        ]
        for query, words in cases:
            with self.subTest(query=query[:40]):
                browser.open(server.url("index.html?" + query))
                browser.wait_said(words)
                self.assertNotIn("at once, all of you", browser.message())
                wait_playing(browser)
        self.assertEqual(uploads(browser), [])


class HostTest(SafetyTestCase):
    def test_a_host_that_redirects_the_page_or_answers_every_path_with_it_keeps_working(self):
        with open(os.path.join(self.site, "index.html"), "rb") as f:
            index = f.read()
        for name, behaviour in [("301", {"redirect_index": 301}), ("308", {"redirect_index": 308}),
                                ("index.html for every path", {"fallback": index, "fallback_type": "text/html"})]:
            with self.subTest(host=name):
                server = self.host(**behaviour)
                browser = self.start_browser(self.profile(f"profile-{len(self.servers)}"))
                browser.open(server.url())
                wait_playing(browser)
                wait_for(lambda: browser.driver.execute_script("return !!navigator.serviceWorker.controller;"),
                         what="the service worker's control")
                # The worker's own answer to the page, a visit later, and again with a link's query.
                for path in ["index.html", "index.html?deck=us-states", ""]:
                    browser.open(server.url(path))
                    wait_playing(browser)
                self.assertIsNone(browser.page("error"))


class StrictHeadersTest(SafetyTestCase):
    def test_the_page_plays_under_a_strict_content_security_policy(self):
        server = self.host(self.site_with_lists(), headers=STRICT_HEADERS)
        browser = self.start_browser()
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
            window.refused = [];
            document.addEventListener("securitypolicyviolation",
                (event) => window.refused.push(event.violatedDirective + " " + event.blockedURI));"""})
        browser.open(server.url("index.html?list=one.txt"))
        browser.wait_picture("list-window", list_window_shown)
        browser.key("Return")
        browser.wait_picture("menu", menu_shown)
        choose_mode(browser, 1)
        browser.answer("x")
        browser.wait_frames()
        wait_for(lambda: browser.driver.execute_script("return !!navigator.serviceWorker.controller;"),
                 what="the service worker's control")
        self.assertEqual(browser.driver.execute_script("return window.refused;"), [])
        self.assertIsNone(browser.page("error"))


class StorageTest(SafetyTestCase):
    def stored(self, browser, name):
        """Whether IndexedDB holds the player's file `name` (as Emscripten's store names it)."""
        return browser.driver.execute_async_script("""
            const [path, done] = [arguments[0], arguments[arguments.length - 1]];
            const open = indexedDB.open(arguments[1]);
            open.onsuccess = () => {
                const get = open.result.transaction("FILE_DATA").objectStore("FILE_DATA").getKey(path);
                get.onsuccess = () => { open.result.close(); done(get.result !== undefined); };
                get.onerror = () => done(null);
            };
            open.onerror = () => done(null);""", PLAYER_FOLDER + "/" + name, PLAYER_FOLDER)

    def playing_and_kept(self):
        browser = self.start_browser()
        browser.open(self.host().url())
        wait_playing(browser)
        wait_for(lambda: browser.page("storage") == "kept", what="the player's folder kept")
        return browser

    def test_nothing_is_stored_after_the_program_stops_part_way(self):
        browser = self.playing_and_kept()
        browser.driver.execute_script("FS.writeFile(arguments[0] + '/before.txt', 'x');", PLAYER_FOLDER)
        wait_for(lambda: self.stored(browser, "before.txt"), what="a file stored by the page's syncing")

        # The program stops with its files half written; the page's every reason to store them
        # then comes and goes, the interval's too, and nothing of them is stored.
        browser.driver.execute_script("""
            FS.writeFile(arguments[0] + '/half-written.db', 'half');
            try { abort('a fault planted by the test'); } catch (e) { }
            window.dispatchEvent(new Event('pagehide'));""", PLAYER_FOLDER)
        browser.wait_said("Scores will not be kept from now on: the game stopped")
        self.assertEqual(browser.page("storage"), "not kept")
        # Two rounds of the page's syncing once a second: what would store the file has had its turn.
        browser.driver.execute_async_script("setTimeout(arguments[arguments.length - 1], 2500);")
        self.assertFalse(self.stored(browser, "half-written.db"))

    def test_storage_that_refuses_later_in_the_visit_is_told(self):
        browser = self.playing_and_kept()
        # The browser's storage fills up: every later store is refused.
        browser.driver.execute_script("""
            FS.filesystems.IDBFS.storeRemoteEntry = (store, path, entry, callback) =>
                callback(new DOMException("the disk is full", "QuotaExceededError"));
            FS.writeFile(arguments[0] + '/new-score.db', 'x');""", PLAYER_FOLDER)
        browser.wait_said("Scores will not be kept from now on: the browser's storage refused them")
        self.assertEqual(browser.page("storage"), "not kept")
        wait_playing(browser)


class LoadingTest(SafetyTestCase):
    def test_a_list_chosen_or_dropped_while_the_game_loads_is_its_first_run(self):
        site = self.site_with_lists()
        for how in ("chosen", "dropped"):
            with self.subTest(how=how):
                server = self.host(site, held=("/starquill.wasm",))
                browser = self.start_browser(self.profile(how))
                browser.open(server.url("index.html?list=one.txt"))
                self.assertEqual(browser.page("status"), "loading")
                if how == "chosen":
                    path = os.path.join(self.tmp, "other.txt")
                    with open(path, "w") as f:
                        f.write(OTHER_LIST)
                    browser.element("#open-list").send_keys(path)
                else:
                    drop(browser, "other.txt", OTHER_LIST.encode())
                browser.wait_said("\u201cother.txt\u201d opens once the game has loaded.")
                server.release()
                browser.wait_picture("list-window", list_window_shown)
                browser.key("Return")
                browser.wait_picture("menu", menu_shown)
                self.assertEqual(read_files(browser, PLAYER_FOLDER, ["acronyms.txt"])["acronyms.txt"],
                                 OTHER_LIST.encode())
                self.assertEqual(browser.page("runs"), 1)
                self.assertEqual(uploads(browser), [], "the link's file, not played, was left behind")


if __name__ == "__main__":
    unittest.main()
