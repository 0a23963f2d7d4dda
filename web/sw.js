// Keyfall's service worker: every file of one build is kept in a cache named after the build's version, so the game
// starts and plays offline after one visit. A new build installs its own cache whole, then takes over and deletes
// the older ones: a page never mixes the files of two builds. The build writes the version and the file list.
const VERSION = '@VERSION@';
const FILES = @FILES@;
const CACHE = 'keyfall-' + VERSION;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((n) => n.startsWith('keyfall-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// A media element asks for byte ranges: answered from the kept copy as the server would (206 and Content-Range).
async function ranged(request, response) {
  const m = /^bytes=(\d*)-(\d*)$/.exec(request.headers.get('range') || '');
  if (!m) return response;
  const body = await response.arrayBuffer();
  const size = body.byteLength;
  let start = m[1] === '' ? Math.max(0, size - Number(m[2])) : Number(m[1]);
  let end = m[1] !== '' && m[2] !== '' ? Math.min(size - 1, Number(m[2])) : size - 1;
  if (start >= size || start > end) {
    return new Response(null, {status: 416, headers: {'Content-Range': `bytes */${size}`}});
  }
  return new Response(body.slice(start, end + 1), {
    status: 206,
    headers: {'Content-Type': response.headers.get('Content-Type') || 'application/octet-stream',
              'Content-Range': `bytes ${start}-${end}/${size}`, 'Content-Length': String(end - start + 1),
              'Accept-Ranges': 'bytes'},
  });
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    // The page with any address options is the one page. A file of the build comes from the cache; anything else
    // (an automation script) from the network, its last answer kept for offline use.
    const key = request.mode === 'navigate' ? new URL('./', self.registration.scope).href : request;
    const kept = await cache.match(key, {ignoreSearch: request.mode === 'navigate'});
    if (kept) return request.headers.has('range') ? ranged(request, kept) : kept;
    try {
      const answer = await fetch(request);
      if (answer.ok && !request.headers.has('range')) cache.put(request, answer.clone());
      return answer;
    } catch (e) {
      const last = await cache.match(request);
      if (last) return last;
      throw e;
    }
  })());
});
