// Measures the browser page and writes its section of docs/PERFORMANCE.md
// (between the page-report markers; the rest of the file is
// tools/perf-report.py's and stays as it is):
//
//   tools/web-build.sh && (cd web && npm ci && node page-report.mjs)
//   node page-report.mjs [--output BUILD_WEB_DIR] [--doc FILE] [--loads N] [--play-seconds S] [--native QUADROVEX]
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
//
// The CPU while playing is the share of one core the browser's processes
// take, from /proc, over a fixed stretch of a paced game: the long game's
// keys (bench_game_script) typed by the page's key script, the sound
// started by a click as a player's first click starts it. The page's
// renderer, the GPU process and the whole browser are given for the way
// the page chooses to draw, for WebGL asked for, and for a browser without
// WebGL. The window's figure beside them is read from the same file (the
// part tools/perf-report.py writes).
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
    'play-seconds': { type: 'string', default: '60' },
  },
});
const site = path.join(options.output, 'site');
const loads = Number(options.loads);
const playSeconds = Number(options['play-seconds']);
// The stretch of play starts here on the machine's clock, well into the
// game (its first frame of play is at 4.4 s).
const playFromMs = 10000;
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
      for (const name of ['show', 'showIndexed']) {
        const show = QuadrovexPage[name];
        QuadrovexPage[name] = (...picture) => {
          show(...picture);
          if (window.rewindKeyAt !== null) {
            window.rewindTimes.push(performance.now() - window.rewindKeyAt);
            window.rewindKeyAt = null;
          }
        };
      }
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

// The browser's processes, below this one: pid to its CPU time in clock
// ticks and its kind (the --type= of its command line, 'browser' for the
// first).
const ticksPerSecond = Number(spawnSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).stdout.trim());

function browserProcesses() {
  const found = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) {
      continue;
    }
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      // Chromium's children rewrite their command line as one string.
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split(/[\0 ]/);
      found.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]), command });
    } catch (error) {
      // Gone between the listing and the read.
    }
  }
  const browsers = new Map();
  const within = (pid) => {
    for (let at = found.get(pid); at !== undefined; at = found.get(at.parent)) {
      if (at.parent === process.pid) {
        return path.basename(at.command[0]).startsWith('chrom');
      }
    }
    return false;
  };
  for (const [pid, { ticks, command }] of found) {
    if (within(pid)) {
      const kind = command.find((argument) => argument.startsWith('--type='))?.slice(7) ?? 'browser';
      browsers.set(pid, { ticks, kind, command, threads: threadTicks(pid) });
    }
  }
  return browsers;
}

// A process's threads by name (those of a name together, the first
// thread as main): their CPU time in clock ticks.
function threadTicks(pid) {
  const threads = new Map();
  for (const task of fs.readdirSync(`/proc/${pid}/task`)) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/task/${task}/stat`, 'utf8');
      const name = task === String(pid) ? 'main' : stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      threads.set(name, (threads.get(name) ?? 0) + Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // Ended between the listing and the read.
    }
  }
  return threads;
}

// Shares of one core from two samples taken wallS apart: the busiest
// renderer (the page's), the GPU process and the whole browser, and the
// threads that took the most of it, by process kind and name.
function cpuShares(before, after, wallS) {
  const share = (ticks) => ticks / ticksPerSecond / wallS;
  const used = (pid) => after.get(pid).ticks - (before.get(pid)?.ticks ?? 0);
  const pids = [...after.keys()];
  const renderers = pids.filter((pid) => after.get(pid).kind === 'renderer').sort((a, b) => used(b) - used(a));
  const gpu = pids.filter((pid) => after.get(pid).kind === 'gpu-process').reduce((sum, pid) => sum + used(pid), 0);
  const whole = pids.reduce((sum, pid) => sum + used(pid), 0);
  const threads = new Map();
  for (const [pid, { kind, threads: named }] of after) {
    const owner = kind !== 'renderer' ? kind : pid === renderers[0] ? 'renderer' : 'other renderer';
    for (const [name, ticks] of named) {
      const key = `${owner}: ${name}`;
      threads.set(key, (threads.get(key) ?? 0) + ticks - (before.get(pid)?.threads.get(name) ?? 0));
    }
  }
  const busiest = [...threads].filter(([, ticks]) => share(ticks) >= 0.002).sort((a, b) => b[1] - a[1]).slice(0, 8)
    .map(([name, ticks]) => `${name} ${percent(share(ticks))}`);
  return { renderer: share(renderers.length > 0 ? used(renderers[0]) : 0), gpu: share(gpu), whole: share(whole),
           busiest };
}

// The page plays the long game in real time; the CPU of the browser's
// processes over playSeconds from playFromMs, the page's address carrying
// the parameters given. With noWebgl the page finds no WebGL, as in a
// browser without it. Nothing polls the page meanwhile: a wait of the
// report's own would make the renderer work.
async function measurePlay(browser, origin, gameKeys, parameters, noWebgl) {
  const context = await browser.newContext({ viewport: { width: 1024, height: 800 }, serviceWorkers: 'block' });
  const page = await context.newPage();
  if (noWebgl) {
    await page.addInitScript(() => {
      const getContext = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
      };
    });
  }
  const query = new URLSearchParams({ clock: '1000000000', keys: gameKeys, ...parameters }).toString();
  await page.goto(`${origin}/?${query}`);
  await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null || window.quadrovex.loadError !== null,
                             null, { timeout: 60000, polling: 500 });
  await page.mouse.click(512, 300);  // on the picture: starts the sound, as a player's click does
  await page.waitForFunction((from) => window.quadrovex.machineMs >= from, playFromMs,
                             { timeout: 60000, polling: 1000 });
  const before = browserProcesses();
  const startedMs = performance.now();
  const machineBefore = await page.evaluate(() => window.quadrovex.machineMs);
  await new Promise((resolve) => setTimeout(resolve, playSeconds * 1000));
  const after = browserProcesses();
  const wallS = (performance.now() - startedMs) / 1000;
  const state = await page.evaluate(() => ({
    machineMs: window.quadrovex.machineMs, done: window.quadrovex.done, audio: window.quadrovex.audio.state,
    drawing: window.quadrovex.drawing,
    gl: (() => {
      const gl = document.createElement('canvas').getContext('webgl');
      const names = gl?.getExtension('WEBGL_debug_renderer_info');
      return gl === null ? 'none' : gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER);
    })(),
  }));
  const headless = [...after.values()].find(({ kind }) => kind === 'browser')?.command
    .find((argument) => argument.startsWith('--headless')) ?? 'not headless';
  await context.close();
  if (state.done) {
    throw new Error('the game ended within the stretch measured');
  }
  const shares = cpuShares(before, after, wallS);
  log(`playing, ${state.drawing}: renderer ${percent(shares.renderer)}, GPU ${percent(shares.gpu)}, ` +
      `browser ${percent(shares.whole)} (${((state.machineMs - machineBefore) / 1000).toFixed(1)} s of play, ` +
      `sound ${state.audio})`);
  return { ...shares, ...state, headless, playedS: (state.machineMs - machineBefore) / 1000 };
}

function gameKeys() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrovex-page-report-'));
  try {
    const file = path.join(folder, 'game.keys');
    const made = spawnSync(options['game-script'], [file], { encoding: 'utf8' });
    if (made.error || made.status !== 0) {
      throw new Error(`${options['game-script']} made no key script (${made.error?.message ?? made.stderr}); ` +
                      'build it with -DQUADROVEX_BENCH=ON or name it with --game-script');
    }
    return fs.readFileSync(file, 'utf8');
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function percent(share) {
  return `${(share * 100).toFixed(2)} %`;
}

function kb(bytes) {
  return `${(bytes / 1024).toFixed(1)} KB`;
}

function ms(value) {
  return `${Math.round(value)} ms`;
}

function section(files, timings, rewound, plays, chromiumVersion) {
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
    '',
    `CPU while playing, as a share of one core: ${playSeconds} s of the long game in real time from its ` +
    `${playFromMs / 1000} s on, the sound playing, in a fresh context each way the page draws. Chromium runs ` +
    `headless (\`${plays[0].headless}\`, its own headless mode, no X server) with \`--disable-gpu\`; its WebGL is ` +
    `${plays[0].gl}, and the GPU process composites on the CPU too: as on a machine with no GPU. The page's ` +
    'renderer is the busiest renderer process; the whole browser is every process of it.',
    '',
    '| Drawn with | The page\'s renderer (goal ≤ 3 %) | GPU process | The whole browser (goal ≤ 5 %) | |',
    '|---|---|---|---|---|',
    ...plays.map((play) => `| ${play.what} (${play.drawing}) | ${percent(play.renderer)} | ${percent(play.gpu)} | ` +
                           `${percent(play.whole)} | ${play.renderer <= 0.03 && play.whole <= 0.05 ? 'met'
                             : '**missed**'} |`),
    `| the window, for comparison (the table above) | ${windowCpu()} | | | |`,
    '',
    `Where the CPU went as the page chooses, by thread (a share of one core each): ${plays[0].busiest.join(', ')}.`,
    ...(plays.every((play) => play.renderer <= 0.03 && play.whole <= 0.05) ? [] : [
      '',
      'The goals are missed on this machine, where nothing draws on a GPU. What the page does for them: it draws ' +
      'only a frame that changed, from the screen\'s indices and colours, allocating nothing; a wait with less ' +
      'than a millisecond left ends at once, where yielding to the browser until the wall got there made some ' +
      '850 yields a second while playing (now about 80 wake-ups a second). What is left is the browser\'s own ' +
      'work for each frame (the renderer\'s main and compositor threads, the GPU process\'s compositor), the ' +
      'audio threads that play the speaker, and the browser\'s polling of game controllers. WebGL, tried, is the ' +
      'dearer way here: SwiftShader runs its shader and the compositing on the CPU, so the page chooses the 2D ' +
      'canvas, as the window chooses its software renderer over an OpenGL drawn on the CPU; with a GPU, WebGL\'s ' +
      'lookups and uploads leave the CPU.',
    ]),
    end,
  ];
  return lines.join('\n') + '\n';
}

// The window's CPU while playing, as tools/perf-report.py wrote it.
function windowCpu() {
  const doc = fs.existsSync(options.doc) ? fs.readFileSync(options.doc, 'utf8') : '';
  const row = doc.split('\n').find((line) => line.startsWith('| CPU playing in the window, renderer chosen by cost'));
  return row?.split('|')[3].trim() ?? 'not measured';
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
  const keys = gameKeys();
  const { child, origin } = await startServer();
  const plays = [];
  try {
    for (const [what, parameters, noWebgl] of [
      ['as the page chooses', {}, false],
      ['WebGL asked for (`?drawing=webgl`)', { drawing: 'webgl' }, false],
      ['a browser without WebGL', {}, true],
    ]) {
      plays.push({ what, ...await measurePlay(browser, origin, keys, parameters, noWebgl) });
    }
  } finally {
    child.kill();
  }
  writeSection(section(files, timings, await rewinds(browser), plays, browser.version()));
  log(`wrote ${options.doc}`);
} finally {
  await browser.close();
}
