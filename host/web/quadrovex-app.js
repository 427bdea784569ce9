// The page as an app: the site's files by the names they are served under
// (tools/web-site.py gives each but index.html its content's hash), and the
// service worker (service-worker.js), registered for the build the site is
// of, so that after one visit the page starts with no network. Where the
// browser has no service workers (plain http from another machine, a page
// opened from a file) the page works as a plain page.
'use strict';

const QuadrovexApp = (() => {
  // site.json, or nothing (a site without it, a page opened from a file):
  // the files then go by their own names.
  const site = (async () => {
    if (location.protocol === 'file:') {
      return {};
    }
    try {
      const response = await fetch('site.json');
      return response.ok ? await response.json() : {};
    } catch (error) {
      return {};
    }
  })();

  // The name a file of the page is served under.
  async function served(name) {
    return (await site).files?.[name]?.name ?? name;
  }

  async function keepOffline() {
    const { build } = await site;
    if (!('serviceWorker' in navigator) || build === undefined) {
      return;
    }
    try {
      await navigator.serviceWorker.register(`service-worker.js?build=${encodeURIComponent(build)}`);
    } catch (error) {
      // Refused (a private window, a browser set so): the page works online.
    }
  }

  return { site, served, keepOffline };
})();
