// The service worker: keeps the game in a cache so that it starts, and plays, with its server
// out of reach. The game's files are answered from the cache first; the score protocol and
// the leaderboard page always go to the network (the game itself plays offline without them).
'use strict';
const CACHE = 'clutch-@VERSION@';
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                    .then((keys) => Promise.all(keys.filter((k) => k.startsWith('clutch-') && k !== CACHE)
                                                  .map((k) => caches.delete(k))))
                    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  const url = new URL(req.url);
  if (req.method !== 'GET' || url.origin !== self.location.origin) return;
  if (url.pathname.startsWith('/Shellquake/') || url.pathname.startsWith('/leaderboard')) return;
  event.respondWith(caches.open(CACHE).then((c) => c.match(req, { ignoreSearch: true }).then((hit) => {
    if (hit) return hit;
    return fetch(req).then((res) => {
      if (res.ok) c.put(req, res.clone());
      return res;
    });
  })));
});
