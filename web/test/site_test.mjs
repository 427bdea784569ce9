// The site folder without a browser: tools/web-site.py puts the page
// together, keeps the folder to the site alone, and leaves alone a folder
// that is not one of its sites.
//
//   node test/site_test.mjs
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrovex-site-test-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

function assemble(site, files) {
  return spawnSync('python3', [path.join(root, 'tools/web-site.py'), site, ...files], { encoding: 'utf8' });
}

test('the site: each file under its content\'s name, its gzip copy, the app manifest, site.json; stale files go',
     () => {
  const sources = path.join(scratch, 'sources');
  fs.mkdirSync(sources);
  const page = path.join(sources, 'index.html');
  const program = path.join(sources, 'quadrovex.wasm');
  const worker = path.join(sources, 'service-worker.js');
  const icon = path.join(sources, 'icon-192.png');
  fs.writeFileSync(page, '<!doctype html>\n<link rel="manifest" href="app.webmanifest">\n' +
                         '<script src="quadrovex.wasm"></script>\n'.repeat(50));
  fs.writeFileSync(program, Buffer.alloc(5000, 7));
  fs.writeFileSync(worker, '// worker\n');
  fs.writeFileSync(icon, 'not really a PNG');
  const site = path.join(scratch, 'site');
  const built = () => {
    const result = assemble(site, [page, program, worker, icon]);
    assert.equal(result.status, 0, result.stderr);
    return JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8'));
  };
  const first = built();
  const listed = first.files;
  assert.deepEqual(Object.keys(listed).sort(),
                   ['app.webmanifest', 'icon-192.png', 'index.html', 'quadrovex.wasm', 'service-worker.js']);
  assert.equal(listed['index.html'].name, 'index.html');
  assert.equal(listed['service-worker.js'].name, 'service-worker.js', 'the worker keeps its address');
  const wasm = listed['quadrovex.wasm'].name;
  assert.match(wasm, /^quadrovex\.[0-9a-f]{10}\.wasm$/);
  assert.equal(listed['quadrovex.wasm'].bytes, 5000);
  const packed = fs.readFileSync(path.join(site, `${wasm}.gz`));
  assert.equal(listed['quadrovex.wasm'].gzip, packed.length);
  assert.ok(zlib.gunzipSync(packed).equals(fs.readFileSync(program)));
  if (listed['quadrovex.wasm'].br !== undefined) {
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(site, `${wasm}.br`))).equals(fs.readFileSync(program)));
  }
  const index = fs.readFileSync(path.join(site, 'index.html'), 'utf8');
  assert.ok(index.includes(`<script src="${wasm}">`) && !index.includes('"quadrovex.wasm"'), 'the page names the hashed file');
  assert.ok(index.includes(`href="${listed['app.webmanifest'].name}"`));
  const manifest = JSON.parse(fs.readFileSync(path.join(site, listed['app.webmanifest'].name), 'utf8'));
  assert.deepEqual(manifest.icons, [{ src: listed['icon-192.png'].name, sizes: '192x192', type: 'image/png',
                                      purpose: 'any' }]);
  assert.equal(manifest.start_url, './');
  assert.match(first.build, /^[0-9a-f]{12}$/);
  assert.equal(built().build, first.build, 'the same files, the same build');

  fs.mkdirSync(path.join(site, '.cmake'));
  fs.writeFileSync(path.join(site, 'old.js'), 'stale');
  fs.writeFileSync(program, Buffer.alloc(5000, 8));
  const second = built();
  assert.notEqual(second.build, first.build, 'a file changed, a new build');
  assert.notEqual(second.files['quadrovex.wasm'].name, wasm);
  const expected = Object.values(second.files).flatMap(({ name }) => [name, `${name}.gz`, `${name}.br`]);
  assert.deepEqual(fs.readdirSync(site).filter((name) => !expected.includes(name)), ['site.json'],
                   'nothing but the site: the last build\'s files and the stale ones went');
});

test('a folder with other things in it and no site.json is left as it is', () => {
  const home = path.join(scratch, 'home');
  fs.mkdirSync(home);
  fs.writeFileSync(path.join(home, 'letter.txt'), 'keep me');
  const page = path.join(scratch, 'index.html');
  fs.writeFileSync(page, '<!doctype html>\n');
  const result = assemble(home, [page]);
  assert.equal(result.status, 1);
  assert.match(result.stderr, /not a site folder/);
  assert.deepEqual(fs.readdirSync(home), ['letter.txt']);
});
