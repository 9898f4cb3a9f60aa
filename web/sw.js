// The service worker: keeps the game in a cache so that it starts, and plays, with its server
// out of reach. The game's files are answered from the cache first; the score protocol always
// goes to the network (the game itself plays offline without it). The leaderboard page goes to
// the network too, and its last copy is kept: with the server out of reach that copy is served,
// marked with the time it was fetched.
'use strict';
const CACHE = 'clutch-@VERSION@';
const FILES = @FILES@;
const BOARD = 'clutch-leaderboard'; // outlives the game's versions: the last copy stays the last
const FETCHED = 'X-Clutch-Fetched'; // when the kept copy came from the server, ms since 1970

// The kept copy of a leaderboard page, with the moment it came.
function keep(req, res) {
  return res.clone().text().then((text) => {
    const headers = new Headers(res.headers);
    headers.delete('Content-Encoding'); // the text is kept as read
    headers.delete('Content-Length');
    headers.set(FETCHED, String(Date.now()));
    return caches.open(BOARD).then((c) => c.put(req, new Response(text, { status: 200, headers })));
  });
}

// "2026-12-25 13:40 UTC"
function when(ms) {
  return new Date(ms).toISOString().slice(0, 16).replace('T', ' ') + ' UTC';
}

function leaderboard(req) {
  return fetch(req).then((res) => {
    if (res.ok) return keep(req, res).then(() => res, () => res);
    return res;
  }, (err) => caches.open(BOARD).then((c) => c.match(req, { ignoreVary: true })).then((hit) => {
    if (!hit) throw err;
    return hit.text().then((text) => {
      const note = '<p class="asof">As of ' + when(Number(hit.headers.get(FETCHED))) +
                   ': the server is out of reach, these are the scores as they were then.</p>';
      const headers = new Headers(hit.headers);
      headers.delete(FETCHED);
      return new Response(text.replace('</header>', '</header>\n' + note), { status: 200, headers });
    });
  }));
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES))
                    // The top of the leaderboard, for a first look with no network; not a reason to fail.
                    .then(() => fetch('leaderboard').then((res) => res.ok && keep(new Request('leaderboard'), res)).catch(() => {}))
                    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('clutch-') && k !== CACHE && k !== BOARD)
                                                  .map((k) => caches.delete(k))))
                    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.startsWith('/Shellquake/')) return;
  if (url.pathname === '/leaderboard') return event.respondWith(leaderboard(req));
  event.respondWith(caches.open(CACHE).then((c) => c.match(req, { ignoreSearch: true }).then((hit) => {
    if (hit) return hit;
    return fetch(req).then((res) => {
      if (res.ok) c.put(req, res.clone());
      return res;
    });
  })));
});
