// The page's service worker: after one visit the page starts with no
// network at all. It keeps the whole site of one build (site.json's list,
// tools/web-site.py) in a cache named after that build, which the page
// gives as ?build= when it registers the worker; a page of a new build
// registers it anew, and the new worker fills its own cache, takes over
// and deletes the old one.
//
// The page's address is asked of the server first, and served from the
// cache only when the network fails, so that a new build is seen on the
// next visit; site.json likewise. Every other file carries its content's
// hash in its name and never changes: the cache serves it.
'use strict';

const build = new URL(self.location.href).searchParams.get('build') ?? '';
const cachePrefix = `quadrovex ${self.registration.scope} `;
const cacheName = cachePrefix + build;
const pageAddress = new URL('./', self.registration.scope).href;
const siteList = new URL('site.json', self.registration.scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const response = await fetch(siteList, { cache: 'no-cache' });
    if (!response.ok) {
      throw new Error(`site.json: ${response.status}`);
    }
    const site = await response.clone().json();
    if (site.build !== build) {
      throw new Error(`the server has build ${site.build} now, not ${build}`);
    }
    const cache = await caches.open(cacheName);
    const names = Object.values(site.files).map(({ name }) => name).filter((name) => name !== 'index.html');
    await cache.addAll([pageAddress, ...names.map((name) => new URL(name, self.registration.scope).href)]);
    await cache.put(siteList, response);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(cachePrefix) && name !== cacheName) {
        await caches.delete(name);
      }
    }
    await self.clients.claim();
  })());
});

async function networkFirst(request, kept) {
  try {
    return await fetch(request);
  } catch (error) {
    const cached = await caches.match(kept, { cacheName });
    if (cached === undefined) {
      throw error;
    }
    return cached;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) {
    return;
  }
  if (request.mode === 'navigate') {
    event.respondWith(networkFirst(request, pageAddress));
  } else if (url.origin + url.pathname === siteList) {
    event.respondWith(networkFirst(request, siteList));
  } else {
    event.respondWith(caches.match(request, { cacheName }).then((cached) => cached ?? fetch(request)));
  }
});
