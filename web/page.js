// The page does only what a page must: it keeps the player's folder in the browser's storage,
// hands the program a chosen, dropped or linked file, or a deck, as the installed command's
// arguments, and offers another run when the program ends. What to do with them is the program's
// own C++ (src/app/page_main.cpp, the launcher's and the list's rules).
"use strict";
(function () {
  // The player's folder, where the system's rules put it for the environment's HOME.
  const PLAYER_FOLDER = "/home/web_user/.local/share/starquill";
  const UPLOADS = "/tmp/opened";
  const canvas = document.getElementById("canvas");
  const messageBox = document.getElementById("message");
  const playAgainButton = document.getElementById("play-again");
  const deckChooser = document.getElementById("deck");
  const page = window.starquillPage = {
    status: "loading", frames: 0, storage: "not kept", error: null,
    playAgain: function () { if (page.status === "ended") start([]); }
  };
  let keepStorage = false;  // the player's folder is mounted, read back, and this tab holds it
  let syncing = false, syncAgain = false;
  let pending = null;       // the arguments of the next run, once this one has ended

  // What the player is told: whether scores are kept (for the whole visit), then what became of
  // this run's list or link, and whether the game has ended.
  let storageNotice = "", runNotice = "";
  function show() { messageBox.textContent = [storageNotice, runNotice].filter(Boolean).join(" "); }
  function say(text) { runNotice = text; show(); }
  function sayOfStorage(text) { storageNotice = text; show(); }
  function fail(text) { page.error = text; say(text); }

  // --- The player's folder in the browser's storage -------------------------------------------
  // IndexedDB stores no links, and Emscripten's copy follows them: the player's folder links the
  // game's pictures and fonts, which would be copied whole at every sync. Links are left out.
  function leaveOutLinks(IDBFS) {
    IDBFS.getLocalSet = function (mount, callback) {
      const entries = {};
      const check = FS.readdir(mount.mountpoint).filter(n => n !== "." && n !== "..")
        .map(n => mount.mountpoint + "/" + n);
      while (check.length) {
        const path = check.pop();
        let stat;
        try { stat = FS.lstat(path); } catch (e) { return callback(e); }
        if (FS.isLink(stat.mode)) continue;
        if (FS.isDir(stat.mode)) {
          check.push.apply(check, FS.readdir(path).filter(n => n !== "." && n !== "..")
            .map(n => path + "/" + n));
        }
        entries[path] = { timestamp: stat.mtime };
      }
      callback(null, { type: "local", entries: entries });
    };
  }

  // The folder is no longer stored for the rest of the visit, and the player is told why.
  function stopKeeping(why) {
    if (!keepStorage) return;
    keepStorage = false;
    syncAgain = false;
    page.storage = "not kept";
    sayOfStorage(why);
  }

  // Copies the player's folder to the browser's storage: a promise that settles once a copy begun
  // after the call has ended (at once when this tab keeps nothing). A call while a copy is in
  // flight is answered by the next one, which starts when that ends; the program's store waits on
  // it after each write of the scores (Module.keepPlayerFolder), as its SQLite never syncs in the
  // page, so a commit never waits halfway.
  let waitingForCopy = [];  // the callers that the next copy answers
  function sync() {
    return new Promise(function (resolve) {
      if (!keepStorage) return resolve();
      waitingForCopy.push(resolve);
      if (syncing) { syncAgain = true; return; }
      copyToStorage();
    });
  }

  function copyToStorage() {
    syncing = true;
    const answered = waitingForCopy;
    waitingForCopy = [];
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error)
        stopKeeping("Scores will not be kept from now on: the browser's storage refused them (" + error + ").");
      for (const resolve of answered) resolve();
      if (syncAgain && keepStorage) {
        syncAgain = false;
        copyToStorage();
      } else {
        syncAgain = false;
        for (const resolve of waitingForCopy.splice(0)) resolve();
      }
    });
  }

  // Whether this tab may keep the player's folder: one tab at a time, so that two never write
  // over each other's scores. The lock is held as long as the tab is open. Web Locks exist only in
  // a secure context (HTTPS, or this computer); elsewhere a lease in localStorage does the same.
  const FOLDER_LOCK = "starquill-player-folder";
  const IN_ANOTHER_TAB = "Starquill is open in another tab: scores played here will not be kept.";
  function holdTheFolder() {
    if (!navigator.locks) return holdTheLease();
    return new Promise(function (resolve) {
      navigator.locks.request(FOLDER_LOCK, { ifAvailable: true }, function (lock) {
        resolve(!!lock);
        return lock ? new Promise(function () {}) : undefined;
      }).catch(function () { resolve(false); });
    });
  }

  // The lease: {tab, until} under FOLDER_LOCK in localStorage, renewed every second by its tab and
  // given up when the tab goes. A tab that finds another's lease asks on a BroadcastChannel whether
  // its holder is still there; a crashed tab, which cannot answer, leaves its lease to the next.
  // Two tabs that take a free lease at once both write it: the one whose lease stands a moment
  // later has it. A holder that finds its lease taken (it was frozen while another took it) stops
  // keeping the folder at once.
  const LEASE_MS = 5000, ANSWER_MS = 1000, SETTLE_MS = 200;
  const thisTab = Math.random().toString(36).slice(2) + Date.now().toString(36);
  let leaseTimer = null, leaseLost = false;
  function readLease() {
    try { return JSON.parse(localStorage.getItem(FOLDER_LOCK)) || null; } catch (e) { return null; }
  }
  function writeLease() {
    localStorage.setItem(FOLDER_LOCK, JSON.stringify({ tab: thisTab, until: Date.now() + LEASE_MS }));
  }
  function holdsTheLease() {
    const lease = readLease();
    return !!lease && lease.tab === thisTab;
  }
  const leaseChannel = typeof BroadcastChannel === "function" ? new BroadcastChannel(FOLDER_LOCK) : null;
  if (leaseChannel) {
    leaseChannel.onmessage = function (event) {
      if (event.data === "who holds it?" && holdsTheLease()) leaseChannel.postMessage("held");
    };
  }
  function holderAnswers() {
    if (!leaseChannel) {
      const lease = readLease();
      return Promise.resolve(!!lease && lease.until > Date.now());
    }
    return new Promise(function (resolve) {
      const asking = new BroadcastChannel(FOLDER_LOCK);
      const timer = setTimeout(function () { asking.close(); resolve(false); }, ANSWER_MS);
      asking.onmessage = function (event) {
        if (event.data !== "held") return;
        clearTimeout(timer);
        asking.close();
        resolve(true);
      };
      asking.postMessage("who holds it?");
    });
  }
  function loseTheLease() {
    clearInterval(leaseTimer);
    leaseLost = true;
    if (!keepStorage) return;
    keepStorage = false;
    page.storage = "not kept";
    sayOfStorage(IN_ANOTHER_TAB);
  }
  function holdTheLease() {
    try { localStorage.getItem(FOLDER_LOCK); } catch (e) { return Promise.resolve(true); }
    const lease = readLease();
    return (lease && lease.tab !== thisTab ? holderAnswers() : Promise.resolve(false)).then(function (held) {
      if (held) return false;
      writeLease();
      return new Promise(function (resolve) { setTimeout(resolve, SETTLE_MS); }).then(function () {
        if (!holdsTheLease()) return false;
        leaseTimer = setInterval(function () { if (holdsTheLease()) writeLease(); else loseTheLease(); }, 1000);
        window.addEventListener("storage", function (event) {
          if (event.key === FOLDER_LOCK && !holdsTheLease()) loseTheLease();
        });
        window.addEventListener("pagehide", function () {
          if (holdsTheLease()) localStorage.removeItem(FOLDER_LOCK);
        });
        return true;
      });
    });
  }

  // Reads the player's folder back from storage, or gives up after a while and says why: storage
  // that never answers (as WebKit's, held by a page frozen in its back-forward cache while it
  // synced) would leave the game waiting for ever. Given up, the page plays without keeping
  // scores, and never syncs over what storage holds, even should it answer later.
  const READ_BACK_LIMIT_MS = 10000;
  function readBackInTime(callback) {
    let answered = false;
    const answer = function (error) {
      if (answered) return;
      answered = true;
      callback(error);
    };
    const timer = setTimeout(function () {
      // The folder in memory alone: the program's own syncs (an fsync is one) would wait too.
      try {
        FS.unmount(PLAYER_FOLDER);
        FS.mkdirTree(PLAYER_FOLDER);
      } catch (e) { /* the folder as it is */ }
      answer("Scores will not be kept: the browser's storage did not answer. Close the browser and open the page again.");
    }, READ_BACK_LIMIT_MS);
    FS.syncfs(true, function (error) {
      clearTimeout(timer);
      answer(error ? "Scores will not be kept: the browser's storage is turned off or refused (" + error + ")." : null);
    });
  }

  function mountPlayerFolder() {
    FS.mkdirTree(PLAYER_FOLDER);
    FS.mkdirTree(UPLOADS);
    Module.addRunDependency("player-folder");
    performance.mark("starquill-storage-asked");
    const done = function (kept, why) {
      if (kept && leaseLost) {
        kept = false;
        why = IN_ANOTHER_TAB;
      }
      keepStorage = kept;
      page.storage = kept ? "kept" : "not kept";
      if (!kept) sayOfStorage(why);
      performance.mark("starquill-storage-ready");
      Module.removeRunDependency("player-folder");
    };
    holdTheFolder().then(function (mine) {
      if (!mine)
        return done(false, IN_ANOTHER_TAB);
      try {
        leaveOutLinks(FS.filesystems.IDBFS);
        FS.mount(FS.filesystems.IDBFS, {}, PLAYER_FOLDER);
      } catch (e) {
        return done(false, "Scores will not be kept: this browser has no storage for them.");
      }
      readBackInTime(function (error) {
        if (error) return done(false, error);
        done(true);
        askToLast();
      });
    });
  }

  // --- Scores that the browser may clear ------------------------------------------------------
  // Storage that a browser keeps may still be cleared: when the disk runs short, or in Safari
  // after seven days of use without a visit. What the browser grants to last is spared; where it
  // grants nothing, the player is told how to keep the scores, once (not again on later visits).
  const TOLD_HOW_TO_KEEP = "starquill-told-how-to-keep-scores";
  page.lasting = null;      // whether the browser has granted the player's folder to last

  function askToLast() {
    const storage = navigator.storage;
    if (!storage || !storage.persist || !storage.persisted) return;
    storage.persist().catch(function () { return false; })
      .then(function () { return storage.persisted(); })
      .then(function (lasting) {
        page.lasting = lasting;
        if (lasting || !keepStorage || storageNotice) return;
        try {
          if (localStorage.getItem(TOLD_HOW_TO_KEEP) !== null) return;
          localStorage.setItem(TOLD_HOW_TO_KEEP, "yes");
        } catch (e) { /* nowhere to remember it: told at every visit */ }
        sayOfStorage("This browser may clear your scores: to keep them, install Starquill as an app, or add it to your Home Screen or Dock.");
      }, function () {});
  }

  // A page that goes into the browser's back-forward cache is frozen as it is. WebKit freezes an
  // IndexedDB transaction of it too, and keeps the database waiting for it: the next page's reads
  // of the player's folder are then never answered. So a page leaving for the cache stops keeping
  // the folder before the sync of its leaving would begin (this listener comes before that one),
  // and lets go of its connection; restored, it loads afresh, as its folder is older than storage.
  window.addEventListener("pagehide", function (event) {
    if (!event.persisted || !keepStorage) return;
    keepStorage = false;
    const db = FS.filesystems.IDBFS.dbs[PLAYER_FOLDER];
    if (db) {
      db.close();
      delete FS.filesystems.IDBFS.dbs[PLAYER_FOLDER];
    }
  });
  window.addEventListener("pageshow", function (event) { if (event.persisted) location.reload(); });

  setInterval(sync, 1000);
  document.addEventListener("visibilitychange", function () { if (document.visibilityState === "hidden") sync(); });
  window.addEventListener("pagehide", sync);

  // --- Runs of the program --------------------------------------------------------------------
  // A new run; what the page said of the last one goes, unless it is about this one (a link that
  // could not be fetched).
  function start(args, notice) {
    playAgainButton.hidden = true;
    document.body.classList.remove("ended");
    page.status = "playing";
    page.runs = (page.runs || 0) + 1;
    page.error = notice ? page.error : null;
    say(notice || "");
    focusForKeys();
    performance.mark("starquill-main-started");
    Module.callMain(args);
  }

  // Ends the run in progress, as closing its window does, and starts the next with args.
  function restartWith(args) {
    if (page.status === "playing" || page.status === "loading") {
      if (pending) removeUpload(pending, args);
      pending = args;
      if (page.status === "playing") Module._sfmlRequestClose();
    } else {
      start(args);
    }
  }

  function onProgramEnded(status) {
    sync();
    if (pending) {
      const args = pending;
      pending = null;
      // The next run starts after this one has unwound.
      setTimeout(function () { start(args); }, 0);
      return;
    }
    page.status = "ended";
    playAgainButton.hidden = false;
    document.body.classList.add("ended");
    const reason = page.error ? page.error + " " : "";
    say(reason + "The game has ended. Play again?");
    playAgainButton.focus();
  }

  playAgainButton.addEventListener("click", function () { page.playAgain(); });

  // --- Lists and decks ------------------------------------------------------------------------
  // The launcher's limit and words for a file too big to be a list (src/list/opened_file.cpp):
  // the page checks the size before it reads a byte, so that a huge file is never held whole.
  const LARGEST_LIST = 16 * 1024 * 1024;
  // The longest name a file system keeps, in bytes of UTF-8.
  const LONGEST_NAME = 255;

  // As the launcher writes a size ("%.1f MB" of MiB, rounded half to even).
  function megabytes(bytes) {
    const tenths = bytes * 10, whole = Math.floor(tenths / 1048576), rest = tenths - whole * 1048576;
    const rounded = rest * 2 > 1048576 || (rest * 2 === 1048576 && whole % 2) ? whole + 1 : whole;
    return Math.floor(rounded / 10) + "." + rounded % 10 + " MB";
  }
  function tooLarge(size) {
    return "it is " + size + ", larger than any list: Starquill reads files of " + megabytes(LARGEST_LIST) + " at most";
  }

  // A name or a link's text as the page's messages show it: in quotes, what cannot be shown (control
  // characters, the marks that reverse the text's direction) replaced, and a long one shortened.
  function quoted(text) {
    const shown = Array.from(String(text).replace(/[\u0000-\u001f\u007f-\u009f\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, "\ufffd"));
    return "\u201c" + (shown.length > 60 ? shown.slice(0, 59).join("") + "\u2026" : shown.join("")) + "\u201d";
  }

  // A file the page does not open, in the launcher's words; nothing changes.
  function refuse(name, why) { fail("cannot play " + quoted(name) + ": " + why + "."); }

  // The name under which a file goes into the page's uploads' folder: the last part of its name,
  // which holds no separator, so that it cannot climb out of the folder; or why it cannot be kept.
  function keptName(name) {
    if (/[\u0000-\u001f\u007f]/.test(name))
      return { why: "its name holds a control character, which no file's name may" };
    const base = name.split(/[\\/]/).pop().replace(/^\.+/, "");
    if (base === "")
      return { why: "it has no name of a file to keep it under" };
    if (new TextEncoder().encode(base).length > LONGEST_NAME)
      return { why: "its name is longer than a file's name may be (" + LONGEST_NAME + " bytes)" };
    return { name: base };
  }

  // The path of the file written into the uploads' folder, or null when it could not be.
  function writeUpload(shownName, name, bytes) {
    const path = UPLOADS + "/" + name;
    try {
      FS.writeFile(path, bytes);
      return path;
    } catch (e) {
      refuse(shownName, "it cannot be put into the page's files (" + e + ")");
      return null;
    }
  }

  // Removes the file that the arguments of a run that will not be started had put into the uploads'
  // folder, unless the run that is started takes the same path.
  function removeUpload(args, started) {
    if (args.length === 1 && args[0].startsWith(UPLOADS + "/") && args[0] !== started[0]) {
      try { FS.unlink(args[0]); } catch (e) { /* gone already */ }
    }
  }

  // A chosen or dropped file in the uploads' folder: its path, or null when it is refused.
  function readChosen(file) {
    const kept = keptName(file.name);
    if (kept.why) { refuse(file.name, kept.why); return Promise.resolve(null); }
    if (file.size > LARGEST_LIST) { refuse(file.name, tooLarge(megabytes(file.size))); return Promise.resolve(null); }
    return file.arrayBuffer().then(function (buffer) {
      return writeUpload(file.name, kept.name, new Uint8Array(buffer));
    }, function () {
      fail("Could not read " + quoted(file.name) + ".");
      return null;
    });
  }

  // Before the program's files are there, the file chosen last waits; it is the first run's.
  let runtimeReady = false;
  let heldFile = null;

  function heldNotice(file) { return quoted(file.name) + " opens once the game has loaded."; }

  function openFile(file) {
    if (!runtimeReady) {
      heldFile = file;
      say(heldNotice(file));
      return;
    }
    readChosen(file).then(function (path) { if (path) restartWith([path]); });
  }

  document.getElementById("open-list").addEventListener("change", function (event) {
    if (event.target.files.length) openFile(event.target.files[0]);
    event.target.value = "";
  });
  document.addEventListener("dragover", function (event) { event.preventDefault(); document.body.classList.add("dragging"); });
  document.addEventListener("dragleave", function () { document.body.classList.remove("dragging"); });
  document.addEventListener("drop", function (event) {
    event.preventDefault();
    document.body.classList.remove("dragging");
    if (event.dataTransfer && event.dataTransfer.files.length) openFile(event.dataTransfer.files[0]);
  });

  // A linked answer's bytes, read no further than the largest list: null once it is refused.
  function readLinked(response, shownName) {
    const length = response.headers.get("Content-Length");
    if (length !== null && Number(length) > LARGEST_LIST) {
      if (response.body) response.body.cancel().catch(function () {});
      refuse(shownName, tooLarge(megabytes(Number(length))));
      return Promise.resolve(null);
    }
    const reader = response.body.getReader();
    const chunks = [];
    let size = 0;
    function next() {
      return reader.read().then(function (part) {
        if (part.done) {
          const bytes = new Uint8Array(size);
          let at = 0;
          for (const chunk of chunks) { bytes.set(chunk, at); at += chunk.length; }
          return bytes;
        }
        size += part.value.length;
        if (size > LARGEST_LIST) {
          reader.cancel().catch(function () {});
          refuse(shownName, tooLarge("more than " + megabytes(LARGEST_LIST)));
          return null;
        }
        chunks.push(part.value);
        return next();
      });
    }
    return next();
  }

  function shippedDecks() {
    try {
      return FS.readdir("/game/decks").filter(n => n.endsWith(".txt")).map(n => n.slice(0, -4)).sort();
    } catch (e) { return []; }
  }

  deckChooser.addEventListener("change", function () {
    if (deckChooser.value) restartWith(["--deck", deckChooser.value]);
  });

  // A teacher's link: ?list=FILE, a relative path on this page's own server; ?deck=NAME.
  function firstArguments() {
    const query = new URLSearchParams(location.search);
    const list = query.get("list");
    const deck = query.get("deck");
    if (list !== null) return listFromLink(list);
    if (deck !== null) {
      if (shippedDecks().includes(deck)) return Promise.resolve(["--deck", deck]);
      fail("There is no deck " + quoted(deck) + ": the decks are " + shippedDecks().join(", ") + ".");
    }
    return Promise.resolve([]);
  }

  function listFromLink(list) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(list) || /^[\\/]/.test(list) || list.includes("\\") || list === "") {
      fail("The link's list must be a file beside this page (a relative path): " + quoted(list) + " is not opened.");
      return Promise.resolve([]);
    }
    const url = new URL(list, location.href);
    if (url.origin !== location.origin) {
      fail("The link's list must come from this page's own server: " + quoted(list) + " is not opened.");
      return Promise.resolve([]);
    }
    // The name is the path's last part once decoded: an encoded separator is cut like any other.
    let name;
    try { name = decodeURIComponent(url.pathname); } catch (e) {
      refuse(list, "its name is not UTF-8 text");
      return Promise.resolve([]);
    }
    const kept = keptName(name);
    if (kept.why) { refuse(list, kept.why); return Promise.resolve([]); }
    // A redirect is not followed: the list is the file the link names, on this server.
    return fetch(url, { credentials: "same-origin", redirect: "manual" }).then(function (response) {
      if (response.type === "opaqueredirect") {
        fail("Could not fetch the list " + quoted(list) + ": the server sends it on to another address, which a link's list may not be.");
        return [];
      }
      if (!response.ok) {
        fail("Could not fetch the list " + quoted(list) + ": HTTP " + response.status + " " + response.statusText + ".");
        return [];
      }
      return readLinked(response, list).then(function (bytes) {
        const path = bytes && writeUpload(list, kept.name, bytes);
        return path ? [path] : [];
      });
    }, function (error) {
      fail("Could not fetch the list " + quoted(list) + ": " + error.message + ".");
      return [];
    });
  }

  // --- Phones and tablets ---------------------------------------------------------------------
  // A canvas raises no on-screen keyboard: a tap on it focuses the page's text field (#typing)
  // instead, from the tap's own handler, as iOS asks. The keys pressed there reach the game as the
  // canvas's do (SFML listens to both). What an input method types with no key of its own
  // (Android's keyboards send a key press with the key code 229, which SFML leaves alone, then
  // put the text into the field) is handed to the game here, once it is committed, as the key
  // presses that type it; the field is then emptied.
  const typing = document.getElementById("typing");
  let touchPlayer = false;  // the player plays by touch: a new run's keys are the field's
  let composing = false;    // an input method's composition is in progress in the field
  let keyDown = false;      // a key that reached the game is down: what the field gets is its own
  let tallest = {};         // the tallest view seen at each width: the view without a keyboard

  function focusForKeys() {
    if (touchPlayer) typing.focus({ preventScroll: true });
    else canvas.focus();
  }

  // A key pressed and released on the canvas, which SFML reads as a keyboard's.
  function pressKey(key, code) {
    for (const type of ["keydown", "keyup"])
      canvas.dispatchEvent(new KeyboardEvent(type, { key: key, code: code || "", cancelable: true }));
  }

  // What the field holds while nothing is being composed has just been typed: one key press a
  // code point, unless it came with a key that the game has had already.
  function takeTyped() {
    const text = typing.value;
    if (!text) return;
    typing.value = "";
    if (!keyDown) for (const character of text) pressKey(character);
  }

  function listenToKeyboard() {
    // SFML's handlers on the field come first; a key press it took, it has cancelled.
    document.addEventListener("keydown", function (event) {
      if (event.target === typing && event.keyCode !== 229) keyDown = event.defaultPrevented;
    });
    document.addEventListener("keyup", function (event) { if (event.target === typing) keyDown = false; });
    typing.addEventListener("beforeinput", function (event) {
      if (keyDown) return event.preventDefault();
      if (composing || event.isComposing) return;
      // What the field would do with Backspace or Enter is the game's to do.
      if (/^delete.*Backward$/.test(event.inputType)) {
        event.preventDefault();
        pressKey("Backspace", "Backspace");
      } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
        event.preventDefault();
        pressKey("Enter", "Enter");
      }
    });
    typing.addEventListener("input", function (event) { if (!composing && !event.isComposing) takeTyped(); });
    typing.addEventListener("compositionstart", function () { composing = true; });
    typing.addEventListener("compositionend", function () { composing = false; takeTyped(); });
    for (const type of ["focus", "blur"]) {
      typing.addEventListener(type, function () {
        composing = keyDown = false;
        typing.value = "";
        fitToView();
      });
    }
  }

  // A line of the list window's findings: 20 of the game's 600 pixels.
  const FINDINGS_LINE = 20 / 600;

  // A tap raises the keyboard; a finger's drag scrolls, as the wheel does, a line for each line
  // that the finger moves; the keys that an on-screen keyboard lacks are buttons beside the game.
  function listenToTouch() {
    let drag = null;  // where the finger started and where the last line was scrolled
    canvas.addEventListener("touchstart", function (event) {
      touchPlayer = true;
      const touch = event.touches[0];
      drag = event.touches.length !== 1 ? null
        : { x: touch.clientX, y: touch.clientY, from: touch.clientY, moved: false };
    }, { passive: true });
    canvas.addEventListener("touchmove", function (event) {
      event.preventDefault();
      if (!drag || event.touches.length !== 1) return;
      const touch = event.touches[0];
      if (Math.hypot(touch.clientX - drag.x, touch.clientY - drag.y) > 10) drag.moved = true;
      const line = canvas.getBoundingClientRect().height * FINDINGS_LINE;
      const lines = Math.trunc((drag.from - touch.clientY) / line);
      if (lines === 0) return;
      drag.from -= lines * line;
      canvas.dispatchEvent(new WheelEvent("wheel", {
        deltaY: lines, deltaMode: WheelEvent.DOM_DELTA_LINE, clientX: touch.clientX, clientY: touch.clientY,
        cancelable: true
      }));
    }, { passive: false });
    canvas.addEventListener("touchend", function (event) {
      // No mouse's click follows, which would give the canvas the focus.
      event.preventDefault();
      if (drag && !drag.moved && event.touches.length === 0) {
        // A field focused already raises no keyboard that was put away; focused anew, it does.
        if (document.activeElement === typing) typing.blur();
        typing.focus({ preventScroll: true });
      }
      drag = null;
    }, { passive: false });
    canvas.addEventListener("touchcancel", function () { drag = null; });

    const keys = document.getElementById("touch-keys");
    // The buttons leave the focus where it is, and the keyboard up.
    for (const type of ["pointerdown", "mousedown"])
      keys.addEventListener(type, function (event) { event.preventDefault(); });
    keys.addEventListener("click", function (event) {
      const button = event.target.closest("button[data-key]");
      if (button) pressKey(button.dataset.key, button.dataset.key);
    });

    if (window.visualViewport) {
      window.visualViewport.addEventListener("resize", fitToView);
      window.visualViewport.addEventListener("scroll", fitToView);
    }
    window.addEventListener("resize", fitToView);
  }

  // The page takes the part of the view that is seen: with a keyboard up (a view much shorter
  // than the tallest seen as wide) the bar and the messages make room for the game.
  function fitToView() {
    const view = window.visualViewport;
    const width = view ? view.width : window.innerWidth;
    const height = view ? view.height : window.innerHeight;
    const style = document.documentElement.style;
    style.setProperty("--view-height", height + "px");
    style.setProperty("--view-top", (view ? view.offsetTop : 0) + "px");
    // A keyboard takes the view's height, not its width: a new width is another way up.
    tallest[width] = Math.max(tallest[width] || 0, height);
    document.body.classList.toggle("keyboard-up", document.activeElement === typing && height < 0.75 * tallest[width]);
    if (window.scrollX || window.scrollY) window.scrollTo(0, 0);
  }

  // --- The program ----------------------------------------------------------------------------
  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) {
      console.warn(text);
      // The launcher's and the game's words for the player begin with the program's name.
      if (text.startsWith("starquill: ")) fail(text.slice("starquill: ".length));
    },
    preRun: [mountPlayerFolder],
    onFrameDisplayed: function () {
      if (page.frames++ === 0) {
        performance.mark("starquill-first-frame");
        registerServiceWorker();
      }
    },
    onProgramEnded: onProgramEnded,
    keepPlayerFolder: sync,
    onRuntimeInitialized: function () {
      performance.mark("starquill-runtime-ready");
      for (const name of shippedDecks()) {
        const option = document.createElement("option");
        option.value = name;
        option.textContent = name;
        deckChooser.appendChild(option);
      }
      // Whatever became of the link, the game starts: with the list chosen, dropped or the deck
      // picked while it loaded, when there is one, in place of the link's.
      runtimeReady = true;
      const held = heldFile;
      heldFile = null;
      firstArguments().catch(function (error) { fail(String(error)); return []; })
        .then(function (args) {
          if (!held) return args;
          if (runNotice === heldNotice(held)) say("");
          return readChosen(held).then(function (path) {
            if (!path) return args;
            removeUpload(args, [path]);
            return [path];
          });
        })
        .then(function (args) {
          const chosen = pending;
          pending = null;
          if (chosen) removeUpload(args, chosen);
          start(chosen || args, runNotice);
        });
    },
    onAbort: function (what) {
      // Whatever the program was writing is left half done: nothing more of its files is stored.
      stopKeeping("Scores will not be kept from now on: the game stopped before it had finished writing them.");
      page.status = "ended";
      fail("The game stopped: " + what + ". Reload the page to play again.");
    }
  };
  canvas.addEventListener("click", function () { canvas.focus(); });
  listenToKeyboard();
  listenToTouch();
  fitToView();
  canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });
  window.addEventListener("error", function (event) { page.error = String(event.message); });

  // The service worker's install fetches every file of the folder again, the app's large icons
  // among them: it waits for the first frame, which needs none of that.
  function registerServiceWorker() {
    if (!("serviceWorker" in navigator)) return;
    fetch("sw.js", { method: "HEAD" }).then(function (response) {
      if (response.ok) navigator.serviceWorker.register("sw.js").catch(function () {});
    }, function () {});
  }

  // What the game needs of the browser, asked before its program is loaded, so that the page says
  // what is missing rather than showing a black canvas. WebGL is asked of a canvas of its own: the
  // game's canvas keeps the first context's settings, which are the program's to choose.
  function whyTheGameCannotRun() {
    if (typeof WebAssembly !== "object")
      return "This browser cannot run the game: it has no WebAssembly, or it is turned off. Try a newer browser, or turn WebAssembly (JavaScript's JIT) on in its settings.";
    const probe = document.createElement("canvas");
    const gl = probe.getContext("webgl") || probe.getContext("experimental-webgl");
    if (!gl)
      return "This browser cannot draw the game: WebGL is turned off, blocked for this graphics card, or missing (as in a headless browser). Turn on hardware acceleration or WebGL in the browser's settings, or try another browser.";
    const loser = gl.getExtension("WEBGL_lose_context");
    if (loser) loser.loseContext();
    return null;
  }

  function cannotRun(text) {
    page.status = "failed";
    fail(text);
  }

  // A graphics card's reset takes the game's picture away. The browser may give it back, and the
  // page then loads again (the program's textures went with the old picture); the scores are
  // synced at once, as the player may not wait.
  canvas.addEventListener("webglcontextlost", function (event) {
    event.preventDefault();
    sync();
    fail("The game's picture was lost: the browser reset its graphics. Your scores are kept; the game comes back when the browser can draw again, or reload the page.");
  });
  canvas.addEventListener("webglcontextrestored", function () {
    sync().then(function () { location.reload(); });
  });

  const cannot = whyTheGameCannotRun();
  if (cannot) {
    cannotRun(cannot);
  } else {
    const script = document.createElement("script");
    script.src = "starquill.js";
    script.onerror = function () { cannotRun("The game's program could not be loaded: check the connection, then reload the page."); };
    document.body.appendChild(script);
  }
})();
