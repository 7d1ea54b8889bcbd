// The page's service worker: after one visit the game loads and plays with the server gone.
//
// Each version of the folder has a cache of its own, named by a hash of every file and its hash,
// which the build writes in below. A worker fills its version's cache whole at install, each file
// checked against its hash, or the install fails and the version before stays; it answers only from
// its own version's cache; and it takes over once no page of the version before is open, deleting
// every other cache then. So a page never runs on a mix of two versions, even while a teacher is
// halfway through copying a new folder onto the server.

const VERSION = "@STARQUILL_WEB_VERSION@";
const FILES = @STARQUILL_WEB_FILES@;

// The folder's files by their address, relative to this worker (the folder's top).
const scope = new URL("./", self.location).href;
// Caches are the whole site's: the folder's own are named after it, so that two copies of the game
// on one site (a folder for each class, say) leave each other's alone.
const PREFIX = "starquill " + scope + " ";
const CACHE = PREFIX + VERSION;
const wanted = new Map(FILES.map((file) => [new URL(file.name, scope).href, file]));

function hex(buffer) {
    return Array.from(new Uint8Array(buffer), (byte) => byte.toString(16).padStart(2, "0")).join("");
}

async function fetchChecked(url, file) {
    // Asked of the server again, which answers "not modified" for what the page loaded a moment
    // before: a first visit does not fetch the game twice. The hash checks what comes back.
    const response = await fetch(url, { cache: "no-cache" });
    if (!response.ok) {
        throw new Error(`${file.name}: HTTP ${response.status}`);
    }
    const body = await response.clone().arrayBuffer();
    const sha256 = hex(await crypto.subtle.digest("SHA-256", body));
    if (sha256 !== file.sha256) {
        throw new Error(`${file.name} is not this version's (SHA-256 ${sha256})`);
    }
    return response;
}

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        // Every file fetched and checked before one goes in: a cache is this version's whole or
        // nothing.
        const responses = await Promise.all(
            Array.from(wanted, ([url, file]) => fetchChecked(url, file).then((response) => [url, response])));
        await caches.delete(CACHE);
        const cache = await caches.open(CACHE);
        await Promise.all(responses.map(([url, response]) => cache.put(url, response)));
    })());
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        const names = await caches.keys();
        await Promise.all(names.filter((name) => name.startsWith(PREFIX) && name !== CACHE)
            .map((name) => caches.delete(name)));
        await self.clients.claim();
    })());
});

// A page that is about to reload anyway may let a waiting version take over at once.
self.addEventListener("message", (event) => {
    if (event.data && event.data.type === "skip-waiting") {
        self.skipWaiting();
    }
});

self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET") {
        return;
    }
    const url = new URL(request.url);
    url.hash = "";
    // The page itself, whatever it was asked with (?list=, ?deck=), is this version's index.html.
    if (request.mode === "navigate" && url.href.startsWith(scope)
        && (url.pathname === new URL(scope).pathname || url.pathname === new URL("index.html", scope).pathname)) {
        url.href = new URL("index.html", scope).href;
    } else {
        url.search = "";
    }
    if (!wanted.has(url.href)) {
        // Not one of the folder's files (a teacher's list, say): the network's answer, as without
        // a worker.
        return;
    }
    event.respondWith((async () => {
        const cache = await caches.open(CACHE);
        const cached = await cache.match(url.href);
        // A cache the browser has evicted is filled again by the next version's install; until
        // then the server answers.
        return cached || fetch(request);
    })());
});
