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

  function sync() {
    if (!keepStorage) return;
    if (syncing) { syncAgain = true; return; }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      if (error) {
        keepStorage = false;
        page.storage = "not kept";
        sayOfStorage("Scores will not be kept: the browser's storage refused them (" + error + ").");
      } else if (syncAgain) {
        syncAgain = false;
        sync();
      }
    });
  }

  // The program's score store asks for this after each write of the scores, and waits for it:
  // its SQLite never syncs in the page, so a commit never waits halfway. The copy is one of its
  // own, not sync()'s, whose callback it cannot join; two copies in flight store the same files.
  let keptLast = Promise.resolve();
  function keepPlayerFolder() {
    if (!keepStorage) return keptLast;
    keptLast = keptLast.then(function () {
      return new Promise(function (resolve) { FS.syncfs(false, function () { resolve(); }); });
    });
    return keptLast;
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
    page.error = notice ? page.error : null;
    say(notice || "");
    focusForKeys();
    performance.mark("starquill-main-started");
    Module.callMain(args);
  }

  // Ends the run in progress, as closing its window does, and starts the next with args.
  function restartWith(args) {
    if (page.status === "playing" || page.status === "loading") {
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
  function openBytes(name, bytes) {
    // The file's own name, in a folder of the page's: nothing else of the name is taken.
    const base = (name.split(/[\\/]/).pop() || "list.txt").replace(/^\.+/, "") || "list.txt";
    const path = UPLOADS + "/" + base;
    FS.writeFile(path, bytes);
    restartWith([path]);
  }

  function openFile(file) {
    file.arrayBuffer().then(function (buffer) { openBytes(file.name, new Uint8Array(buffer)); },
                            function () { fail("Could not read " + file.name + "."); });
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
    if (list !== null) {
      let url = null;
      if (/^[a-z][a-z0-9+.-]*:/i.test(list) || /^[\\/]/.test(list) || list.includes("\\") || list === "")
        fail("The link's list must be a file beside this page (a relative path): " + list + " is not opened.");
      else {
        url = new URL(list, location.href);
        if (url.origin !== location.origin) {
          fail("The link's list must come from this page's own server: " + list + " is not opened.");
          url = null;
        }
      }
      if (url) {
        return fetch(url, { credentials: "same-origin", redirect: "error" }).then(function (response) {
          if (!response.ok) {
            fail("Could not fetch the list " + list + ": HTTP " + response.status + " " + response.statusText + ".");
            return [];
          }
          return response.arrayBuffer().then(function (buffer) {
            let base = url.pathname.split("/").pop();
            try { base = decodeURIComponent(base); } catch (e) { /* the name as the link spells it */ }
            const path = UPLOADS + "/" + (base.replace(/^\.+/, "") || "list.txt");
            FS.writeFile(path, new Uint8Array(buffer));
            return [path];
          });
        }, function (error) {
          fail("Could not fetch the list " + list + ": " + error.message + ".");
          return [];
        });
      }
    } else if (deck !== null) {
      if (shippedDecks().includes(deck)) return Promise.resolve(["--deck", deck]);
      fail("There is no deck " + deck + ": the decks are " + shippedDecks().join(", ") + ".");
    }
    return Promise.resolve([]);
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
    keepPlayerFolder: keepPlayerFolder,
    onRuntimeInitialized: function () {
      performance.mark("starquill-runtime-ready");
      for (const name of shippedDecks()) {
        const option = document.createElement("option");
        option.value = name;
        option.textContent = name;
        deckChooser.appendChild(option);
      }
      // Whatever became of the link, the game starts.
      firstArguments().catch(function (error) { fail(String(error)); return []; })
        .then(function (args) { start(args, runNotice); });
    },
    onAbort: function (what) { page.status = "ended"; fail("The game stopped: " + what); }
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

  const script = document.createElement("script");
  script.src = "starquill.js";
  script.onerror = function () { fail("The game's program could not be loaded."); };
  document.body.appendChild(script);
})();
