// Measures the browser page and writes its section of docs/PERFORMANCE.md
// (between the page-report markers; the rest of the file is
// tools/perf-report.py's and stays as it is):
//
//   tools/web-build.sh && (cd web && npm ci && node page-report.mjs)
//   node page-report.mjs [--output BUILD_WEB_DIR] [--doc FILE] [--loads N] [--native QUADROVEX]
//       [--game-script BENCH_GAME_SCRIPT]   (defaults: build/quadrovex, and
//       build-perf/bench/bench_game_script, which tools/perf-report.py builds)
//
// The sizes are the site's files as tools/web-site.py wrote them, raw,
// gzip and Brotli. The time to first frame is the page's own clock from
// the start of navigation to the first picture on the canvas (the story
// screen), in the system's Chromium, headless: the median of N loads,
// served by tools/web-serve.py on this machine, and again over an emulated
// link (Chromium's network emulation) with and without compression (the
// server told which precompressed copies it may serve). The rewinds are
// the long game of bench_game_script recorded by the native program and
// loaded in the page, then Backspace again and again (rewinds below).
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    output: { type: 'string', default: path.join(root, 'build-web') },
    doc: { type: 'string', default: path.join(root, 'docs/PERFORMANCE.md') },
    loads: { type: 'string', default: '9' },
    native: { type: 'string', default: path.join(root, 'build/quadrovex') },
    'game-script': { type: 'string', default: path.join(root, 'build-perf/bench/bench_game_script') },
  },
});
const site = path.join(options.output, 'site');
const loads = Number(options.loads);
const begin = '<!-- page-report begin -->';
const end = '<!-- page-report end -->';
// The emulated link: 10 Mbit/s down, 2 up, 40 ms of round trip.
const link = { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 2e6 / 8 };

function log(text) {
  console.error(`page-report: ${text}`);
}

// tools/web-serve.py on a free port, serving the precompressed copies
// named (all of them by default).
function startServer(encodings = null) {
  return new Promise((resolve, reject) => {
    const args = [path.join(root, 'tools/web-serve.py'), '--port', '0', site];
    if (encodings !== null) {
      args.push('--encodings', encodings);
    }
    const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'ignore'] });
    child.stdout.on('data', (chunk) => {
      const port = /127\.0\.0\.1 port (\d+)/.exec(chunk);
      if (port) {
        resolve({ child, origin: `http://127.0.0.1:${port[1]}` });
      }
    });
    child.on('exit', (code) => reject(new Error(`tools/web-serve.py ended with ${code}`)));
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// One load in a fresh context (nothing cached): the first frame's instant
// and the bytes that came over the wire for the program's two files.
async function load(browser, origin, emulateLink) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 }, serviceWorkers: 'block' });
  const page = await context.newPage();
  if (emulateLink) {
    const session = await context.newCDPSession(page);
    await session.send('Network.enable');
    await session.send('Network.emulateNetworkConditions', link);
  }
  let encoding = 'identity';
  page.on('response', (response) => {
    if (/^\/quadrovex\.[0-9a-f]+\.wasm$/.test(new URL(response.url()).pathname)) {
      encoding = response.headers()['content-encoding'] ?? 'identity';
    }
  });
  await page.goto(`${origin}/?clock=0`);
  await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null || window.quadrovex.loadError !== null,
                             null, { timeout: 60000 });
  const { firstFrameMs, loadError } = await page.evaluate(() => window.quadrovex);
  await context.close();
  if (loadError !== null) {
    throw new Error(loadError);
  }
  return { firstFrameMs, encoding };
}

async function measure(browser, what, encodings, emulateLink) {
  const { child, origin } = await startServer(encodings);
  try {
    const times = [];
    let encoding;
    for (let i = 0; i < loads; ++i) {
      const result = await load(browser, origin, emulateLink);
      times.push(result.firstFrameMs);
      encoding = result.encoding;
    }
    log(`${what}: median ${median(times).toFixed(0)} ms (${encoding})`);
    return { median: median(times), low: Math.min(...times), high: Math.max(...times), encoding };
  } finally {
    child.kill();
  }
}

// Rewinds in the page: the long game (the autopilot's, bench_game_script)
// recorded natively, cut 4 s before its end, loaded with Load file and so
// paused there; then Backspace, again at each landing, each timed from the
// key's event to the first picture of the rewound instant on the canvas
// (the program powers on, replays the course without pacing, draws). The
// cost of a replay grows with its course: the figure for 10 minutes of
// play is the median cost of a second replayed, times 600.
const rewindCount = 15;
const refreshMs = 1000 / 70;

async function rewinds(browser) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'page-report-'));
  const { child, origin } = await startServer();
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 }, serviceWorkers: 'block' });
  try {
    const keys = path.join(folder, 'game.keys');
    const script = spawnSync(options['game-script'], [keys], { encoding: 'utf8' });
    const endUs = Number(/^end_us (\d+)$/m.exec(script.stdout)?.[1]);
    if (script.status !== 0 || !(endUs > 0)) {
      throw new Error(`${options['game-script']} failed: ${script.stderr}`);
    }
    const journal = path.join(folder, 'game.qvxj');
    const cutMs = Math.floor(endUs / 1000) - 4000;
    const cut = spawnSync(options.native, ['--headless', '--clock', '1000000000', '--keys', keys, '--until',
                                           String(cutMs), '--record', journal], { encoding: 'utf8' });
    if (cut.status !== 3) {
      throw new Error(`the native run cut at ${cutMs} ms ended with ${cut.status}: ${cut.stderr}`);
    }
    const page = await context.newPage();
    await page.addInitScript(() => {
      window.rewindKeyAt = null;
      window.rewindTimes = [];
      window.addEventListener('keydown', (event) => {
        if (event.code === 'Backspace') {
          window.rewindKeyAt = event.timeStamp;
        }
      }, true);
    });
    await page.goto(`${origin}/?clock=0`);
    await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null, null, { timeout: 60000 });
    await page.evaluate(() => {
      const show = QuadrovexPage.show;
      QuadrovexPage.show = (...picture) => {
        show(...picture);
        if (window.rewindKeyAt !== null) {
          window.rewindTimes.push(performance.now() - window.rewindKeyAt);
          window.rewindKeyAt = null;
        }
      };
    });
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#load-file')]);
    await chooser.setFiles(journal);
    const note = (pattern) => page.waitForFunction((source) => window.quadrovex.paused &&
      new RegExp(source).test(document.getElementById('note').textContent), pattern.source, { timeout: 60000 });
    await note(/^Loaded /);
    const measured = [];
    for (let i = 0; i < rewindCount; ++i) {
      await page.keyboard.press('Backspace');
      await page.waitForFunction((count) => window.rewindTimes.length > count, i, { timeout: 60000 });
      await note(/^Rewound to /);
      const [minutes, seconds] = /^Rewound to (\d+):(\d\d\.\d)/.exec(await page.textContent('#note')).slice(1);
      measured.push({ ms: (await page.evaluate(() => window.rewindTimes.at(-1))), playedS: minutes * 60 + +seconds });
    }
    const perSecond = median(measured.map(({ ms, playedS }) => ms / playedS));
    const times = measured.map(({ ms }) => ms);
    log(`rewinds: ${(perSecond * 600).toFixed(1)} ms for 10 minutes of play`);
    return { tenMinutesMs: perSecond * 600, medianMs: median(times), highMs: Math.max(...times),
             playedS: cutMs / 1000 };
  } finally {
    await context.close();
    child.kill();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function kb(bytes) {
  return `${(bytes / 1024).toFixed(1)} KB`;
}

function ms(value) {
  return `${Math.round(value)} ms`;
}

function section(files, timings, rewound, chromiumVersion) {
  const names = Object.keys(files).sort((a, b) => files[b].bytes - files[a].bytes);
  const total = (key) => names.reduce((sum, name) => sum + (files[name][key] ?? files[name].bytes), 0);
  const lines = [
    begin,
    '## The browser page',
    '',
    `Generated by \`web/page-report.mjs\` on ${new Date().toISOString().slice(0, 10)}; do not edit by hand. ` +
    'Rerun it after `tools/web-build.sh`: `(cd web && npm ci && node page-report.mjs)`; the rest of this file is ' +
    '`tools/perf-report.py`\'s, and each script keeps the other\'s part.',
    '',
    `Chromium ${chromiumVersion}, headless, on the machine above (${os.cpus().length} logical CPUs, load average ` +
    `${loadAtStart.toFixed(1)} when the run began); the site as \`tools/web-build.sh\` builds it (\`build-web/site\`).`,
    '',
    '| File | Raw | gzip | Brotli |',
    '|---|---|---|---|',
    ...names.map((name) => `| \`${name}\` | ${kb(files[name].bytes)} | ${kb(files[name].gzip)} | ` +
                           `${files[name].br === undefined ? 'none' : kb(files[name].br)} |`),
    `| the whole page | ${kb(total('bytes'))} | ${kb(total('gzip'))} | ${kb(total('br'))} |`,
    '',
    `Time to first frame, from the start of navigation to the story screen on the canvas, median of ${loads} ` +
    'loads, each in a fresh browser context (nothing cached):',
    '',
    '| Served | Program sent as | Median | Fastest, slowest |',
    '|---|---|---|---|',
    ...timings.map(({ what, result }) => `| ${what} | ${result.encoding} | ${ms(result.median)} | ` +
                                         `${ms(result.low)}, ${ms(result.high)} |`),
    '',
    `The emulated link is Chromium's network emulation at ${link.downloadThroughput * 8 / 1e6} Mbit/s down, ` +
    `${link.latency} ms of latency. On this machine the time is the page's own work: the program compiled and ` +
    'started, the story drawn; over the link the transfer adds to it, and compression takes most of it away. ' +
    'Browsers ask for Brotli only from secure origins (https, or the page\'s own machine); from another address ' +
    'over plain http they take the gzip copy.',
    '',
    '| Figure | Goal | Measured | |',
    '|---|---|---|---|',
    `| Rewind in the page: Backspace to the first picture of the rewound instant, 10 minutes of play | ` +
    `≤ ${(2 * refreshMs).toFixed(1)} ms (two refreshes) | ${rewound.tenMinutesMs.toFixed(1)} ms (the long game cut ` +
    `at ${rewound.playedS.toFixed(0)} s: ${rewound.medianMs.toFixed(1)} ms median, ${rewound.highMs.toFixed(1)} ms ` +
    `at most, of ${rewindCount}) | ${rewound.tenMinutesMs <= 2 * refreshMs ? 'met' : '**missed**'} |`,
    '',
    'The rewinds: the long game of `bench_game_script` recorded by the native program, cut 4 s before its end, ' +
    'loaded with Load file and so paused there, then Backspace at each landing, each timed from the key\'s event ' +
    'to the first picture of the rewound instant on the canvas: power-on, the course replayed without pacing, the ' +
    'picture drawn. The figure for 10 minutes is the median cost of a second replayed, times 600.',
    end,
  ];
  return lines.join('\n') + '\n';
}

function writeSection(text) {
  const doc = fs.existsSync(options.doc) ? fs.readFileSync(options.doc, 'utf8') : '';
  const from = doc.indexOf(begin);
  const to = doc.indexOf(end, from);
  const updated = from >= 0 && to >= 0 ? doc.slice(0, from) + text.trimEnd() + doc.slice(to + end.length)
                                       : doc + (doc.endsWith('\n') || doc === '' ? '\n' : '\n\n') + text;
  fs.writeFileSync(options.doc, updated);
}

const files = JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')).files;
const loadAtStart = os.loadavg()[0];
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  chromiumSandbox: process.getuid?.() !== 0,
  args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run'],
});
try {
  const timings = [];
  for (const [what, encodings, emulateLink] of [
    ['this machine (127.0.0.1)', null, false],
    ['emulated link', null, true],
    ['emulated link, gzip copies only', 'gzip', true],
    ['emulated link, no compression', '', true],
  ]) {
    timings.push({ what, result: await measure(browser, what, encodings, emulateLink) });
  }
  writeSection(section(files, timings, await rewinds(browser), browser.version()));
  log(`wrote ${options.doc}`);
} finally {
  await browser.close();
}
