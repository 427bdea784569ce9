// What the page's browser tests share: the page served by
// tools/web-serve.sh, Playwright driving the system's Chromium headless,
// the native headless runner as the reference, and the waits, probes and
// recorders of the page the tests use (browser_test.mjs, app_test.mjs).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

import { chromiumOptions } from './chromium.mjs';
import { decodePng } from './png.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const { values: options } = parseArgs({
  options: {
    output: { type: 'string', default: path.join(root, 'build-web') },
    native: { type: 'string', default: path.join(root, 'build/quadrovex') },
    'example-site': { type: 'string' },
    'example-native': { type: 'string' },
    'vram': { type: 'string' },
    'stdout': { type: 'string' },
  },
});

export const site = path.join(path.resolve(options.output), 'site');
export const native = path.resolve(options.native);

export const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrovex-web-test-'));
export const playRow = 134;  // the ship's row on the play screen
export const otherName = 'quadrovex.test';

export let server;
export let origin;       // http://127.0.0.1:PORT
export let otherOrigin;  // http://quadrovex.test:PORT, the same server
export let browser;
export let browserOptions;
export let context;
export const foreignRequests = [];
export const ownOrigins = [];  // the page's server's, under both names, and any other the test starts

// tools/web-serve.sh on a free port (or the one given); resolves to its
// origin, or rejects with what it said when it ended instead. Its request
// log goes line by line into requests.
export function startServer(dir, started = (child) => { server = child; }, { port = 0, requests = [] } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(path.join(root, 'tools/web-serve.sh'), [String(port), dir],
                        { stdio: ['ignore', 'pipe', 'pipe'] });
    started(child);
    let seen = '';
    let logged = '';
    child.stderr.on('data', (chunk) => {  // its request log, and why it failed
      seen += chunk;
      logged += chunk;
      const lines = logged.split('\n');
      logged = lines.pop();
      requests.push(...lines);
    });
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const port = /127\.0\.0\.1 port (\d+)/.exec(seen);
      if (port) {
        resolve(`http://127.0.0.1:${port[1]}`);
      }
    });
    child.on('exit', (code) => reject(Object.assign(new Error(`tools/web-serve.sh ended with ${code}: ${seen}`),
                                                    { code, seen })));
  });
}

// A browser context: the desktop one, or an emulated phone. Everything the
// page asks for must come from the page's own server. The page's service
// worker is kept out (it would answer what the test routes); the app's
// tests have contexts of their own.
export async function newContext(settings = { viewport: { width: 1024, height: 800 } }) {
  const created = await browser.newContext({ serviceWorkers: 'block', ...settings });
  await created.route('**/*', (route) => {
    const url = route.request().url();
    if (ownOrigins.some((own) => url.startsWith(own + '/'))) {
      route.continue();
    } else {
      foreignRequests.push(url);
      route.abort();
    }
  });
  return created;
}

before(async () => {
  origin = await startServer(site);
  otherOrigin = origin.replace('127.0.0.1', otherName);
  ownOrigins.push(origin, otherOrigin);
  browserOptions = chromiumOptions([`--host-resolver-rules=MAP ${otherName} 127.0.0.1`]);
  browser = await chromium.launch(browserOptions);
  context = await newContext();
});

after(async () => {
  await browser?.close();
  server?.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// What the page hands to its sound, block by block, before the audio
// thread takes it: the worklet's messages, or the queue of the
// ScriptProcessorNode on the page's own thread.
export function recordAudio() {
  window.postedAudio = [];
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (message, transfer) {
    if (message instanceof Float32Array) {
      window.postedAudio.push(message.slice());
    }
    return post.call(this, message, transfer);
  };
  window.addEventListener('DOMContentLoaded', () => {
    const push = SpeakerQueue.prototype.push;
    SpeakerQueue.prototype.push = function (block) {
      window.postedAudio.push(block.slice());
      return push.call(this, block);
    };
  });
}

// The page's audio contexts, as it makes them.
export function keepAudioContexts() {
  window.audioContexts = [];
  const Made = window.AudioContext;
  window.AudioContext = class extends Made {
    constructor(...options) {
      super(...options);
      window.audioContexts.push(this);
    }
  };
}

// How often the page asks its audio to go on.
export function countAudioResumes() {
  window.audioResumes = 0;
  const resume = AudioContext.prototype.resume;
  AudioContext.prototype.resume = function () {
    ++window.audioResumes;
    return resume.call(this);
  };
}

// What the page's sound graph plays: whatever reaches the destination,
// taken as it arrives there (after the volume), block by block.
export function recordPlayedAudio() {
  window.playedAudio = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      const tap = this.context.createScriptProcessor(1024, 1, 1);
      tap.onaudioprocess = (event) => window.playedAudio.push(event.inputBuffer.getChannelData(0).slice());
      connect.call(this, tap);
      connect.call(tap, target);  // pulled by the destination; it plays silence
    }
    return connect.call(this, target, ...rest);
  };
}

// Every event the program takes from the page, as the page queues them:
// keys, and Pause as 0x400.
export function recordTakenKeys() {
  window.takenKeys = [];
  window.addEventListener('DOMContentLoaded', () => {
    const next = QuadrovexPage.nextEvent;
    QuadrovexPage.nextEvent = () => {
      const event = next();
      if (event >= 0) {
        window.takenKeys.push(event);
      }
      return event;
    };
  });
}

// A page of its own for each test, with the console errors it logs.
export async function openPage(query, { at = origin, on = context, init = [] } = {}) {
  const page = await on.newPage();
  const errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') {
      errors.push(message.text());
    }
  });
  page.on('pageerror', (error) => errors.push(error.message));
  for (const script of init) {
    await page.addInitScript(script);
  }
  await page.goto(`${at}/${query}`);
  return { page, errors };
}

export async function closePage({ page, errors }) {
  await page.close();
  assert.deepEqual(errors, [], 'console errors');
  assert.deepEqual(foreignRequests, [], 'requests that left the page\'s server');
}

export function keyQuery(parameters) {
  return '?' + new URLSearchParams(parameters).toString();
}

// The native headless runner (the game's, or another program's), on a key
// script or replaying a journal (named journal as given, in a folder of its
// own); files it writes are read back decoded.
export function runHeadless({ clock, keys, journal, snapshot, wav, tones, program = native }) {
  const folder = fs.mkdtempSync(path.join(scratch, 'headless-'));
  const keysFile = path.join(folder, 'keys.txt');
  const pngFile = path.join(folder, 'snapshot.png');
  const wavFile = path.join(folder, 'sound.wav');
  const tonesFile = path.join(folder, 'tones.txt');
  const args = ['--headless'];
  if (journal !== undefined) {
    fs.writeFileSync(path.join(folder, journal.name), journal.text);
    args.push('--replay', journal.name);
  } else {
    fs.writeFileSync(keysFile, keys);
    args.push('--clock', String(clock), '--keys', keysFile);
  }
  if (snapshot !== undefined) {
    args.push('--snapshot', `${snapshot}:${pngFile}`);
  }
  if (wav) {
    args.push('--wav', wavFile);
  }
  if (tones) {
    args.push('--tones', tonesFile);
  }
  const result = spawnSync(program, args, { encoding: 'latin1', cwd: folder });
  if (result.error) {
    throw result.error;
  }
  return {
    status: result.status,
    output: result.stdout,
    errors: result.stderr.replaceAll(keysFile, 'keys'),
    picture: fs.existsSync(pngFile) ? decodePng(fs.readFileSync(pngFile)) : null,
    samples: wav ? wavSamples(fs.readFileSync(wavFile)) : null,
    tones: tones && fs.existsSync(tonesFile) ? fs.readFileSync(tonesFile, 'utf8') : null,
  };
}

export function wavSamples(bytes) {
  for (let at = 12; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') {
      return new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + length));
    }
    at += 8 + length + (length & 1);
  }
  throw new Error('no data chunk in the WAV file');
}

// What the canvas shows now, as RGB, read back through a 2D canvas of its
// own, whichever way the page draws it.
export async function canvasPicture(page, selector = '#screen') {
  const { width, height, rgb } = await page.evaluate((shown) => {
    const canvas = document.querySelector(shown);
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const drawing = copy.getContext('2d');
    drawing.drawImage(canvas, 0, 0);
    const rgba = drawing.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) {
      text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    }
    return { width: canvas.width, height: canvas.height, rgb: btoa(text) };
  }, selector);
  return { width, height, rgb: Buffer.from(rgb, 'base64') };
}

export function samePicture(a, b) {
  return a.width === b.width && a.height === b.height && a.rgb.equals(b.rgb);
}

export function differingPixels(a, b) {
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

export function assertSamePicture(actual, expected, what) {
  assert.ok(samePicture(actual, expected), `${what}: ${differingPixels(actual, expected)}`);
}

export async function until(what, probe, timeoutMs = 20000) {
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

// The run's progress as the page tells it: waits on what the program has
// done, never on a span of time.
export function machineMs(page) {
  return page.evaluate(() => window.quadrovex.machineMs);
}

// Until the machine's clock has gone on by ms from now: the program has
// taken what was typed so far and run that long with it.
export async function machineRuns(page, ms, what) {
  const from = await machineMs(page);
  await until(`${what}: the machine's clock ${ms} ms on from ${from} ms`, async () => (await machineMs(page)) >= from + ms,
              30000);
}

// Until the program has taken the page's events count times more (it does
// while paused too, its clock standing).
export async function programLooks(page, count, what) {
  const from = await page.evaluate(() => window.quadrovex.looks);
  await until(`${what}: the program to take the page's events ${count} times more`,
              () => page.evaluate((at) => window.quadrovex.looks >= at, from + count), 30000);
}

// Until the browser has drawn two more frames: layout, resize observers and
// the page's looks at the game controllers have run since.
export function nextFrames(page) {
  return page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

export async function runEnd(page, timeoutMs) {
  await page.waitForFunction(() => window.quadrovex.done, null, { timeout: timeoutMs });
  return page.evaluate(() => window.quadrovex);
}

export function pictureFromDataUrl(url) {
  assert.match(url ?? '', /^data:image\/png;base64,/, 'the snapshot');
  return decodePng(Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
}

// The rightmost lit pixel of the ship's row inside the playfield: the
// ship's bright end.
export async function shipEnd(page) {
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
export async function holdUntil(page, keys, what, moved) {
  for (const key of keys) {
    await page.keyboard.down(key);
  }
  await until(what, async () => moved(await shipEnd(page)));
  for (const key of keys) {
    await page.keyboard.up(key);
  }
  await machineRuns(page, 200, 'the keys let go');
  return shipEnd(page);
}

// Whether the element is on the screen and the one a press at its centre
// reaches.
export async function onTop(page, selector) {
  return page.evaluate((selector) => {
    const element = document.querySelector(selector);
    const box = element.getBoundingClientRect();
    const x = box.left + box.width / 2;
    const y = box.top + box.height / 2;
    const inside = box.width > 0 && box.left >= 0 && box.top >= 0 && box.right <= innerWidth + 0.5 &&
                   box.bottom <= innerHeight + 0.5;
    return inside && element.contains(document.elementFromPoint(x, y));
  }, selector);
}

// Whether a shot is in flight: a lit pixel of the playfield between the
// boxes at the top and the ship.
export async function shotInFlight(page) {
  const picture = await canvasPicture(page);
  if (picture.width !== 320) {
    return false;
  }
  for (let y = 60; y < playRow - 2; ++y) {
    for (let x = 2; x < 199; ++x) {
      const at = (y * 320 + x) * 3;
      if (picture.rgb[at] + picture.rgb[at + 1] + picture.rgb[at + 2] > 0) {
        return true;
      }
    }
  }
  return false;
}

export async function takenKeys(page) {
  return page.evaluate(() => window.takenKeys.map((key) => key.toString(16)));
}

// A long game: the ship sweeps the playfield firing, the speed keys are
// pressed, "t" ends the first phase and "q" the second.
export function sweepingGame() {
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

// The page hidden or shown again, as the browser tells it (a test browser's
// page is never out of sight of its own accord).
export async function setHidden(page, hidden) {
  await page.evaluate((hidden) => {
    Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
}

export function paused(page) {
  return page.evaluate(() => window.quadrovex.paused);
}

// The bytes of each delivery a journal records.
export function journalDeliveries(journal) {
  return journal.split('\n').filter((line) => line.startsWith('key ')).map((line) => line.split(' ').slice(3).join(' '));
}

// The CRC-32 of zlib and PNG, which a journal's last line carries (node 18
// has no zlib.crc32).
export function crc32(bytes) {
  let crc = 0xffffffff;
  for (const byte of bytes) {
    crc ^= byte;
    for (let bit = 0; bit < 8; ++bit) {
      crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
    }
  }
  return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

// A request as it leaves the wire, path untouched.
export function get(urlPath, headers = {}, at = origin) {
  return new Promise((resolve, reject) => {
    const { hostname, port } = new URL(at);
    const request = http.request({ hostname, port, path: urlPath, headers }, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers,
                                         body: Buffer.concat(chunks) }));
    });
    request.on('error', reject);
    request.end();
  });
}

export {
  after, assert, before, chromium, decodePng, fs, http, net, os, path, spawn, spawnSync, test, zlib
};
