// The page as an app in a real browser: installable, offline after one
// visit, a new build picked up, caching that a server can use, and the
// page on Debian's nginx. Run by browser_test.mjs.
import {
  assert, browser, browserOptions, canvasPicture, chromium, closePage, foreignRequests, fs, get, net, openPage,
  options, ownOrigins, path, root, runEnd, runHeadless, samePicture, scratch, shipEnd, site, spawn, spawnSync,
  startServer, test, until, zlib
} from './page_harness.mjs';

// The page as an app, on a site of its own in the scratch folder (so that
// a new build of it can be made), in a browser with a profile of its own
// as a player's is (a browser's private contexts install no apps) that
// lets the service worker in; nothing is routed there, so what leaves is
// only looked at.
async function appContext() {
  const created = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(scratch, 'profile-')), {
    ...browserOptions, viewport: { width: 1024, height: 800 }, serviceWorkers: 'allow',
  });
  created.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith('blob:') && !ownOrigins.some((own) => url.startsWith(own + '/'))) {
      foreignRequests.push(url);
    }
  });
  return created;
}

// The site again from the page's own files, the program's and one of its
// scripts changed (a new build), into folder.
function buildSite(folder, changedScript) {
  const sources = fs.mkdtempSync(path.join(scratch, 'sources-'));
  // The page's own files as the built site names them (not the manifest
  // it makes, nor the program's).
  const pageFiles = Object.keys(JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')).files)
    .filter((name) => name !== 'app.webmanifest' && !name.startsWith('quadrovex.'));
  for (const name of pageFiles) {
    fs.copyFileSync(path.join(root, 'host/web', name), path.join(sources, name));
  }
  fs.appendFileSync(path.join(sources, 'quadrovex-page.js'), changedScript);
  const program = path.join(path.resolve(options.output), 'cmake/program');
  const result = spawnSync('python3', [path.join(root, 'tools/web-site.py'), '--program', 'quadrovex', '--title',
                                       'Quadrovex', folder, ...pageFiles.map((name) => path.join(sources, name)),
                                       path.join(program, 'quadrovex.js'), path.join(program, 'quadrovex.wasm')],
                           { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  return JSON.parse(fs.readFileSync(path.join(folder, 'site.json'), 'utf8'));
}

// The caches and the worker of the page's origin, as the page sees them.
function offlineState(page) {
  return page.evaluate(async () => ({
    caches: await caches.keys(),
    worker: navigator.serviceWorker.controller?.scriptURL ?? null,
  }));
}

test('after one visit the page starts with no network, installable; a new build replaces the old on the next visit',
     async () => {
  const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  const appSite = path.join(scratch, 'app-site');
  const first = buildSite(appSite, '');
  const requests = [];
  let appServer;
  const appOrigin = await startServer(appSite, (child) => { appServer = child; }, { requests });
  ownOrigins.push(appOrigin);
  const visits = await appContext();
  const visit = async (what) => {
    const opened = await openPage('?clock=0', { at: appOrigin, on: visits });
    await until(`${what}: the story`, async () => samePicture(await canvasPicture(opened.page), story.picture));
    return opened;
  };
  try {
    const opened = await visit('the first visit');
    const { page } = opened;
    const cacheOf = (build) => `quadrovex ${appOrigin}/ ${build}`;
    await until('the worker to keep the site and take the page over', async () => {
      const state = await offlineState(page);
      return state.worker?.endsWith(`/service-worker.js?build=${first.build}`) &&
             state.caches.includes(cacheOf(first.build));
    });
    const session = await visits.newCDPSession(page);
    const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], 'Chromium\'s installability check');
    const manifest = await session.send('Page.getAppManifest');
    assert.deepEqual(manifest.errors, [], 'the manifest\'s errors');
    assert.ok(manifest.url.endsWith(first.files['app.webmanifest'].name), manifest.url);
    await closePage(opened);

    // A second visit asks the server for the page's address, site.json and
    // the worker (answered 304): the rest comes from the worker's cache.
    requests.length = 0;
    await closePage(await visit('the second visit'));
    const asked = requests.map((line) => /"GET (\S+) /.exec(line)?.[1]);
    const expected = ['/?clock=0', '/site.json', `/service-worker.js?build=${first.build}`];
    assert.ok(asked.length > 0 && asked.every((url) => expected.includes(url)), `the second visit asked for ${asked}`);

    // A new build: the next visit shows it and its worker replaces the old
    // cache with its own.
    const second = buildSite(appSite, '\n// the next build\n');
    assert.notEqual(second.build, first.build);
    const updated = await visit('the visit after the new build');
    await until('the new worker to keep the new build in place of the old', async () => {
      const state = await offlineState(updated.page);
      return state.worker?.endsWith(`?build=${second.build}`) &&
             JSON.stringify(state.caches) === JSON.stringify([cacheOf(second.build)]);
    });
    const script = await updated.page.evaluate(() => document.querySelector('script[src^="quadrovex-page."]').src);
    assert.ok(script.endsWith(second.files['quadrovex-page.js'].name), script);
    await closePage(updated);

    // No network at all: no server, and the browser offline.
    appServer.kill();
    await new Promise((resolve) => appServer.once('exit', resolve));
    await visits.setOffline(true);
    const offline = await visit('the visit with no network');
    await offline.page.keyboard.press('Space');
    await until('the play screen offline', () => shipEnd(offline.page));
    await offline.page.keyboard.press('KeyQ');
    assert.equal((await runEnd(offline.page, 30000)).exitStatus, 0);
    await closePage(offline);
  } finally {
    await visits.close();
    appServer.kill();
  }
});

test('without a service worker a second visit asks only for the page and site.json, and gets 304', async () => {
  const requests = [];
  let cacheServer;
  const cacheOrigin = await startServer(site, (child) => { cacheServer = child; }, { requests });
  ownOrigins.push(cacheOrigin);
  // No routes, which would turn the browser's cache off.
  const visits = await browser.newContext({ serviceWorkers: 'block' });
  try {
    for (const visit of ['first', 'second']) {
      requests.length = 0;
      const page = await visits.newPage();
      await page.goto(`${cacheOrigin}/?clock=0`);
      await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null);
      await page.close();
      if (visit === 'second') {
        const asked = requests.map((line) => /"GET (\S+) \S+" (\d+)/.exec(line)?.slice(1).join(' '));
        assert.deepEqual(asked.sort(), ['/?clock=0 304', '/site.json 304'], 'the second visit');
      }
    }
  } finally {
    await visits.close();
    cacheServer.kill();
  }
});

// Debian's nginx, where it is installed (in /usr/sbin, which a user's PATH
// may lack).
function nginxPath() {
  for (const candidate of [...(process.env.PATH ?? '').split(path.delimiter), '/usr/sbin'].map(
    (dir) => path.join(dir, 'nginx'))) {
    if (fs.existsSync(candidate)) {
      return candidate;
    }
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// nginx on a free port of 127.0.0.1 with tools/web-nginx.conf over the
// site, in the foreground as this user, every file of its own in folder;
// resolves to its origin once it answers.
async function startNginx(nginx, folder, started) {
  const port = await freePort();
  const config = path.join(folder, 'nginx.conf');
  fs.writeFileSync(config, `daemon off;
master_process off;
pid ${folder}/nginx.pid;
error_log ${folder}/error.log;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  access_log ${folder}/access.log;
  client_body_temp_path ${folder}/body;
  proxy_temp_path ${folder}/proxy;
  fastcgi_temp_path ${folder}/fastcgi;
  uwsgi_temp_path ${folder}/uwsgi;
  scgi_temp_path ${folder}/scgi;
  server {
    listen 127.0.0.1:${port};
    root ${fs.realpathSync(site)};
    include ${path.join(root, 'tools/web-nginx.conf')};
  }
}
`);
  const child = spawn(nginx, ['-p', folder, '-e', path.join(folder, 'error.log'), '-c', config],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  started(child);
  let ended = null;
  child.on('exit', (code) => { ended = code; });
  const at = `http://127.0.0.1:${port}`;
  await until('nginx to answer', async () => {
    if (ended !== null) {
      throw new Error(`nginx ended with ${ended}: ${fs.readFileSync(path.join(folder, 'error.log'), 'utf8')}`);
    }
    return (await get('/', {}, at).catch(() => null))?.status === 200;
  });
  return at;
}

test('the page served by Debian\'s nginx with tools/web-nginx.conf plays, with the headers it needs',
     { skip: nginxPath() === null && !process.env.CI && 'nginx is not installed' }, async () => {
  const nginx = nginxPath();
  assert.ok(nginx, 'nginx is not installed (apt-get install nginx)');
  let nginxServer;
  const nginxOrigin = await startNginx(nginx, fs.mkdtempSync(path.join(scratch, 'nginx-')),
                                       (child) => { nginxServer = child; });
  ownOrigins.push(nginxOrigin);
  try {
    const files = JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')).files;
    const wasm = files['quadrovex.wasm'].name;
    const program = fs.readFileSync(path.join(site, wasm));
    // The gzip copy, to a browser that would take Brotli too (the rules
    // leave the Brotli copies alone), after the page's address was asked
    // for as a browser asks.
    await get('/?clock=0', { 'Accept-Encoding': 'gzip, deflate, br' }, nginxOrigin);
    for (const [accept, encoding, unpack] of [
      ['gzip, deflate, br', 'gzip', zlib.gunzipSync], ['gzip', 'gzip', zlib.gunzipSync], ['', undefined, (b) => b],
    ]) {
      const answer = await get(`/${wasm}`, { 'Accept-Encoding': accept }, nginxOrigin);
      assert.equal(answer.status, 200, accept);
      assert.equal(answer.headers['content-type'], 'application/wasm');
      assert.equal(answer.headers['content-encoding'], encoding, `Accept-Encoding: ${accept}`);
      assert.equal(answer.headers['cache-control'], 'public, max-age=31536000, immutable');
      assert.ok(unpack(answer.body).equals(program), `the program, for Accept-Encoding: ${accept}`);
    }
    const manifest = await get(`/${files['app.webmanifest'].name}`, {}, nginxOrigin);
    assert.equal(manifest.headers['content-type'], 'application/manifest+json');
    for (const name of ['/', '/site.json', '/service-worker.js']) {
      const first = await get(name, { 'Accept-Encoding': 'gzip' }, nginxOrigin);
      assert.equal(first.status, 200, name);
      assert.equal(first.headers['cache-control'], 'no-cache', name);
      const again = await get(name, { 'Accept-Encoding': 'gzip', 'If-None-Match': first.headers.etag }, nginxOrigin);
      assert.equal(again.status, 304, `${name} asked again`);
    }

    const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
    const opened = await openPage('?clock=0', { at: nginxOrigin });
    const { page } = opened;
    await until('the story from nginx', async () => samePicture(await canvasPicture(page), story.picture));
    await page.keyboard.press('Space');
    await until('the play screen', () => shipEnd(page));
    await page.keyboard.press('KeyQ');
    assert.equal((await runEnd(page, 30000)).exitStatus, 0);
    await closePage(opened);
  } finally {
    nginxServer?.kill();
  }
});
