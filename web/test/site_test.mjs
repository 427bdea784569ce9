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

test('the site: each file, its gzip copy and site.json with the sizes; stale files go', () => {
  const sources = path.join(scratch, 'sources');
  fs.mkdirSync(sources);
  const page = path.join(sources, 'index.html');
  const program = path.join(sources, 'quadrovex.wasm');
  fs.writeFileSync(page, '<!doctype html>\n'.repeat(50));
  fs.writeFileSync(program, Buffer.alloc(5000, 7));
  const site = path.join(scratch, 'site');
  assert.equal(assemble(site, [page, program]).status, 0);
  const listed = JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')).files;
  assert.deepEqual(Object.keys(listed).sort(), ['index.html', 'quadrovex.wasm']);
  assert.equal(listed['quadrovex.wasm'].bytes, 5000);
  const packed = fs.readFileSync(path.join(site, 'quadrovex.wasm.gz'));
  assert.equal(listed['quadrovex.wasm'].gzip, packed.length);
  assert.ok(zlib.gunzipSync(packed).equals(fs.readFileSync(program)));
  if (listed['quadrovex.wasm'].br !== undefined) {
    assert.ok(zlib.brotliDecompressSync(fs.readFileSync(path.join(site, 'quadrovex.wasm.br')))
      .equals(fs.readFileSync(program)));
  }

  fs.mkdirSync(path.join(site, '.cmake'));
  fs.writeFileSync(path.join(site, 'old.js'), 'stale');
  assert.equal(assemble(site, [page]).status, 0);
  const left = fs.readdirSync(site).sort();
  assert.deepEqual(left.filter((name) => !name.endsWith('.br')), ['index.html', 'index.html.gz', 'site.json']);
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
