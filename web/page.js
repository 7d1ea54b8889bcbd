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

  function sync() {
    if (!keepStorage) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) {
        stopKeeping("Scores will not be kept from now on: the browser's storage refused them (" + error + ").");
      } else if (syncAgain) {
        syncAgain = false;
        sync();
      }
    });
  }

  // Whether this tab may keep the player's folder: one tab at a time, so that two never write
  // over each other's scores. The lock is held as long as the tab is open.
  function holdTheFolder() {
    if (!navigator.locks) return Promise.resolve(true);
    return new Promise(function (resolve) {
      navigator.locks.request("starquill-player-folder", { ifAvailable: true }, function (lock) {
        resolve(!!lock);
        return lock ? new Promise(function () {}) : undefined;
      }).catch(function () { resolve(false); });
    });
  }

  function mountPlayerFolder() {
    FS.mkdirTree(PLAYER_FOLDER);
    FS.mkdirTree(UPLOADS);
    Module.addRunDependency("player-folder");
    performance.mark("starquill-storage-asked");
    const done = function (kept, why) {
      keepStorage = kept;
      page.storage = kept ? "kept" : "not kept";
      if (!kept) sayOfStorage(why);
      performance.mark("starquill-storage-ready");
      Module.removeRunDependency("player-folder");
    };
    holdTheFolder().then(function (mine) {
      if (!mine)
        return done(false, "Starquill is open in another tab: scores played here will not be kept.");
      try {
        leaveOutLinks(FS.filesystems.IDBFS);
        FS.mount(FS.filesystems.IDBFS, {}, PLAYER_FOLDER);
      } catch (e) {
        return done(false, "Scores will not be kept: this browser has no storage for them.");
      }
      FS.syncfs(true, function (error) {
        if (error) return done(false, "Scores will not be kept: the browser's storage is turned off or refused (" + error + ").");
        done(true);
        if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(function () {});
      });
    });
  }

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
    canvas.focus();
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
      if (page.frames++ === 0) performance.mark("starquill-first-frame");
    },
    onProgramEnded: onProgramEnded,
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
      fail("The game stopped: " + what);
    }
  };
  canvas.addEventListener("click", function () { canvas.focus(); });
  canvas.addEventListener("contextmenu", function (event) { event.preventDefault(); });
  window.addEventListener("error", function (event) { page.error = String(event.message); });

  if ("serviceWorker" in navigator) {
    fetch("sw.js", { method: "HEAD" }).then(function (response) {
      if (response.ok) navigator.serviceWorker.register("sw.js").catch(function () {});
    }, function () {});
  }

  const script = document.createElement("script");
  script.src = "starquill.js";
  script.onerror = function () { fail("The game's program could not be loaded."); };
  document.body.appendChild(script);
})();
