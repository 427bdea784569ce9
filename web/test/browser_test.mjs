// The page in a real browser: Playwright driving the system's Chromium,
// headless, against the page served on 127.0.0.1 by tools/web-serve.sh. The
// native headless runner is the reference: a scripted run gives the same
// report line, the same screen at the same virtual instant and the same
// speaker samples in the browser as headless.
//
//   node test/browser_test.mjs --site DIR --native PATH_TO_QUADROVEX
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { decodePng } from './png.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const { values: options } = parseArgs({
  options: {
    site: { type: 'string', default: path.join(root, 'build-web') },
    native: { type: 'string', default: path.join(root, 'build/quadrovex') },
  },
});

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrovex-web-test-'));
const playRow = 134;  // the ship's row on the play screen

let server;
let origin;
let context;
const foreignRequests = [];

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (fs.existsSync(candidate)) {
      return candidate;
    }
  }
  throw new Error(`${name} is not on PATH`);
}

function startServer() {
  return new Promise((resolve, reject) => {
    server = spawn(path.join(root, 'tools/web-serve.sh'), ['0', options.site], { stdio: ['ignore', 'pipe', 'pipe'] });
    let seen = '';
    server.stderr.on('data', (chunk) => { seen += chunk; });  // its request log, and why it failed
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const port = /127\.0\.0\.1 port (\d+)/.exec(seen);
      if (port) {
        resolve(`http://127.0.0.1:${port[1]}`);
      }
    });
    server.on('exit', (code) => reject(new Error(`tools/web-serve.sh ended with ${code}: ${seen}`)));
  });
}

before(async () => {
  origin = await startServer();
  context = await chromium.launchPersistentContext(fs.mkdtempSync(path.join(scratch, 'profile-')), {
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: process.getuid?.() !== 0,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run'],
    viewport: { width: 1024, height: 800 },
  });
  // Everything the page asks for must come from the page's own server.
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + '/')) {
      route.continue();
    } else {
      foreignRequests.push(url);
      route.abort();
    }
  });
});

after(async () => {
  await context?.close();
  server?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page of its own for each test, with the console errors it logs.
async function openPage(query, { recordAudio = false } = {}) {
  const page = await context.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  if (recordAudio) {
    // What the page hands to the audio thread, before it is transferred.
    await page.addInitScript(() => {
      window.postedAudio = [];
      const post = MessagePort.prototype.postMessage;
      MessagePort.prototype.postMessage = function (message, transfer) {
        if (message instanceof Float32Array) {
          window.postedAudio.push(message.slice());
        }
        return post.call(this, message, transfer);
      };
    });
  }
  await page.goto(`${origin}/${query}`);
  return { page, errors };
}

async function closePage({ page, errors }) {
  await page.close();
  assert.deepEqual(errors, [], 'console errors');
  assert.deepEqual(foreignRequests, [], 'requests that left 127.0.0.1');
}

function keyQuery(parameters) {
  return '?' + new URLSearchParams(parameters).toString();
}

// The native headless runner; files it writes are read back decoded.
function runHeadless({ clock, keys, snapshot, wav }) {
  const keysFile = path.join(scratch, `keys-${process.hrtime.bigint()}.txt`);
  fs.writeFileSync(keysFile, keys);
  const pngFile = keysFile.replace('.txt', '.png');
  const wavFile = keysFile.replace('.txt', '.wav');
  const args = ['--headless', '--clock', String(clock), '--keys', keysFile];
  if (snapshot !== undefined) {
    args.push('--snapshot', `${snapshot}:${pngFile}`);
  }
  if (wav) {
    args.push('--wav', wavFile);
  }
  const result = spawnSync(options.native, args, { encoding: 'latin1' });
  if (result.error) {
    throw result.error;
  }
  return {
    status: result.status,
    output: result.stdout,
    errors: result.stderr.replaceAll(keysFile, 'keys'),
    picture: fs.existsSync(pngFile) ? decodePng(fs.readFileSync(pngFile)) : null,
    samples: wav ? wavSamples(fs.readFileSync(wavFile)) : null,
  };
}

function wavSamples(bytes) {
  for (let at = 12; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + length));
    }
    at += 8 + length + (length & 1);
  }
  throw new Error('no data chunk in the WAV file');
}

// What the canvas shows now, as RGB.
async function canvasPicture(page) {
  const { width, height, rgb } = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  });
  return { width, height, rgb: Buffer.from(rgb, 'base64') };
}

function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && a.rgb.equals(b.rgb);
}

function differingPixels(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return `${a.width} x ${a.height} against ${b.width} x ${b.height}`;
  }
  let count = 0;
  for (let i = 0; i < a.rgb.length; i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) {
      ++count;
    }
  }
  return `${count} pixels differ`;
}

function assertSamePicture(actual, expected, what) {
  assert.ok(samePicture(actual, expected), `${what}: ${differingPixels(actual, expected)}`);
}

async function until(what, probe, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) {
      return value;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out waiting for ${what}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function runEnd(page, timeoutMs) {
  await page.waitForFunction(() => window.quadrovex.done, null, { timeout: timeoutMs });
  return page.evaluate(() => window.quadrovex);
}

function pictureFromDataUrl(url) {
  assert.match(url ?? '', /^data:image\/png;base64,/, 'the snapshot');
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// The rightmost lit pixel of the ship's row inside the playfield: the
// ship's bright end.
async function shipEnd(page) {
  const picture = await canvasPicture(page);
  if (picture.width !== 320) {
    return null;
  }
  for (let x = 198; x > 1; --x) {
    const at = (playRow * 320 + x) * 3;
    if (picture.rgb[at] + picture.rgb[at + 1] + picture.rgb[at + 2] > 0) {
      return x;
    }
  }
  return null;
}

// Holds the keys until moved(ship's end) holds, then lets go; returns where
// the ship came to rest.
async function holdUntil(page, keys, what, moved) {
  for (const key of keys) {
    await page.keyboard.down(key);
  }
  await until(what, async () => moved(await shipEnd(page)), 5000);
  for (const key of keys) {
    await page.keyboard.up(key);
  }
  await page.waitForTimeout(200);
  return shipEnd(page);
}

// A long game: the ship sweeps the playfield firing, the speed keys are
// pressed, "t" ends the first phase and "q" the second.
function sweepingGame() {
  const lines = ['100 tap space', '2000 down right'];
  let direction = 'right';
  let turned = 2000;
  let t = 2000;
  for (; t < 60000; t += 300) {
    lines.push(`${t} tap space`);
    if (t - turned >= 1500) {
      lines.push(`${t + 5} up ${direction}`);
      direction = direction === 'right' ? 'left' : 'right';
      lines.push(`${t + 6} down ${direction}`);
      turned = t;
    }
  }
  lines.push(`${t} up ${direction}`, '10010 down lshift', '10020 tap equals', '10030 up lshift', '15010 tap minus');
  lines.push(`${t + 10} tap t`, `${t + 5000} tap q`);
  return lines.sort((a, b) => parseInt(a, 10) - parseInt(b, 10)).join('\n') + '\n';
}

test('the page loads from 127.0.0.1 alone, shows the story at 4:3 and logs no error', async () => {
  const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  assert.equal(story.status, 3, 'headless stops in getch on the story');
  const opened = await openPage('?clock=0');
  const { page } = opened;
  await until('the story on the canvas', async () => samePicture(await canvasPicture(page), story.picture));
  const box = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `the screen is ${box.width} x ${box.height}`);
  await page.click('#fullscreen');
  await until('fullscreen', () => page.evaluate(() => document.fullscreenElement?.id === 'monitor'));
  const full = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(full.width / full.height - 4 / 3) < 0.01, `fullscreen: ${full.width} x ${full.height}`);
  await closePage(opened);
});

test('keys start the game and move the ship; q ends it on the final text screen', async () => {
  const opened = await openPage('');
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.keyboard.press('Space');
  const start = await until('the ship on the play screen', () => shipEnd(page));
  const right = await holdUntil(page, ['ArrowRight'], 'Right to move the ship', (end) => end > start + 4);
  const left = await holdUntil(page, ['ArrowLeft'], 'Left to move the ship', (end) => end < right - 4);
  assert.ok(left < right, 'Left moved the ship back');
  for (const key of ['ArrowLeft', 'ArrowRight']) {
    await page.keyboard.down(key);
  }
  // Measured once both keys are down: a frame may fall between the two presses.
  await page.waitForTimeout(300);
  const held = await shipEnd(page);
  await page.waitForTimeout(500);
  assert.equal(await shipEnd(page), held, 'both arrows held: the ship stands still');
  for (const key of ['ArrowLeft', 'ArrowRight']) {
    await page.keyboard.up(key);
  }
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);
  assert.equal(end.exitStatus, 0);
  assert.match(end.output, /^Score = \[ 0 \], Your Damage = \[ \d+ \]\n$/);
  const finalScreen = await canvasPicture(page);
  assert.equal(finalScreen.width, 720, 'back in text mode');
  await page.waitForTimeout(500);
  assert.ok(samePicture(await canvasPicture(page), finalScreen), 'the final text screen stays');
  await closePage(opened);
});

test('a scripted game run fast gives the headless report line and play screen', async () => {
  const keys = sweepingGame();
  const clock = 1234567;
  const snapshot = 30000;
  const headless = runHeadless({ clock, keys, snapshot });
  assert.equal(headless.status, 0);
  const opened = await openPage(keyQuery({ fast: 1, clock, keys, snapshot }));
  const end = await runEnd(opened.page, 180000);
  assert.equal(end.exitStatus, 0, end.message);
  assert.equal(end.output, headless.output);
  assert.equal(headless.picture.width, 320, 'the snapshot shows the play screen');
  assertSamePicture(pictureFromDataUrl(end.snapshot), headless.picture, 'the play screen at 30000 ms');
  await closePage(opened);
});

test('a bad key script is reported as headless reports it, and nothing runs', async () => {
  const keys = '100 tap space\n50 tap q\n';
  const headless = runHeadless({ clock: 0, keys });
  assert.equal(headless.status, 2);
  const opened = await openPage(keyQuery({ fast: 1, keys }));
  const end = await runEnd(opened.page, 10000);
  assert.equal(end.exitStatus, 2);
  assert.equal(end.output, '');
  assert.match(end.message, /^keys:2: ./);
  assert.ok(headless.errors.includes(end.message), `headless said: ${headless.errors}`);
  assert.equal(await opened.page.textContent('#status'), end.message);
  await closePage(opened);
});

test('a fast run that runs out of keys stops where headless stops', async () => {
  const headless = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  const never = runHeadless({ clock: 0, keys: '', snapshot: 50 });
  assert.equal(never.picture, null, 'headless never reaches 50 ms');
  const opened = await openPage(keyQuery({ fast: 1, clock: 0, snapshot: 50 }));
  const end = await runEnd(opened.page, 10000);
  assert.equal(end.exitStatus, headless.status);
  assert.ok(end.message !== '' && headless.errors.includes(end.message), `headless said: ${headless.errors}`);
  assert.equal(end.snapshot, null, 'no snapshot of an instant the run never reached');
  assertSamePicture(await canvasPicture(opened.page), headless.picture, 'the screen the run stopped on');
  await closePage(opened);
});

test('a scripted game in real time keeps the headless screen and speaker samples', async () => {
  const keys = '1000 tap space\n3500 down right\n4000 up right\n4500 tap space\n5000 tap space\n6500 tap q\n';
  const snapshot = 4600;
  const headless = runHeadless({ clock: 0, keys, snapshot, wav: true });
  const opened = await openPage(keyQuery({ clock: 0, keys, snapshot }), { recordAudio: true });
  const { page } = opened;
  await page.click('#screen');  // browsers start audio on a gesture
  const end = await runEnd(page, 60000);
  assert.equal(end.exitStatus, 0, end.message);
  assert.equal(end.output, headless.output);
  assertSamePicture(pictureFromDataUrl(end.snapshot), headless.picture, `the play screen at ${snapshot} ms`);

  assert.equal(await page.evaluate(() => QuadrovexPage.audioRate()), 48000);
  const posted = await page.evaluate(() => {
    const [cushion, ...blocks] = window.postedAudio;
    const samples = [];
    for (const block of blocks) {
      for (const value of block) {
        samples.push(Math.round(value * 32768));
      }
    }
    return { cushionSilent: cushion.every((value) => value === 0), samples };
  });
  assert.ok(posted.cushionSilent, 'the audio starts with silence');
  // The page's sound starts at the click; from there on it is the headless
  // sound, sample for sample.
  const heard = posted.samples;
  const firstTone = (samples) => samples.findIndex((value) => value !== 0);
  const start = firstTone(headless.samples) - firstTone(heard);
  assert.ok(firstTone(heard) >= 0 && start >= 0, 'the audio ran before the first tone');
  assert.ok(start + heard.length <= headless.samples.length, 'no sound beyond the run');
  const mismatch = heard.findIndex((value, i) => value !== headless.samples[start + i]);
  assert.equal(mismatch, -1, `the page's sample ${mismatch} differs from the headless one`);
  assert.ok(start + heard.length > headless.samples.length - 4800, 'the sound plays to the end of the run');
  await closePage(opened);
});
