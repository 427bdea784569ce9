// A run's .webm and .mp4 in the system's Chromium, seeked as a viewer seeks
// them: a small page with a <video>, served over HTTP with byte ranges, is
// sent to instants at the edges and inside the run's still stretches (the
// story screen, the play screen before the first wave, the end screen and
// the run's last frame), in both directions. What the video then shows,
// read back through a canvas, must be the headless runner's snapshot of
// that instant and not the picture before or after it.
//
//   node test/video_seek_test.mjs --native PATH_TO_QUADROVEX
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

import { chromium } from 'playwright-core';

import { chromiumOptions } from './chromium.mjs';
import { decodePng } from './png.mjs';

const { values: options } = parseArgs({ options: { native: { type: 'string' } } });
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quadrovex-video-seek-'));
after(() => fs.rmSync(scratch, { recursive: true, force: true }));

// The story screen for 3 s, the still play screen before the first wave,
// some play, then the end screen.
const keys = '3000 tap Enter\n6500 tap Space\n6700 down Left\n7200 up Left\n8000 tap Q\n';
const frameRateHz = 70;
const stillUs = 500_000;  // a stretch this long without a new frame is still
// A browser's wait for its video: generous for a loaded two-core machine.
const patienceMs = 60_000;

function run(program, args) {
  const result = spawnSync(program, args, { cwd: scratch, encoding: 'utf8' });
  if (result.error) {
    throw result.error;
  }
  assert.equal(result.status, 0, `${path.basename(program)} ${args.join(' ')}: ${result.stderr}`);
  return result.stdout;
}

function headless(extra) {
  fs.writeFileSync(path.join(scratch, 'keys.txt'), keys);
  return run(options.native, ['--headless', '--clock', '1700000000', '--keys', 'keys.txt', ...extra]);
}

// The instant at which 70 Hz frame k begins, in microseconds: that of the
// display's k-th refresh.
const frameInstantUs = (k) => Math.ceil((k * 1_000_000) / frameRateHz);

// The video's frames as 70 Hz frame numbers, from their timestamps.
function frameNumbers(video) {
  const text = run('ffprobe', ['-v', 'error', '-select_streams', 'v', '-show_entries', 'packet=pts_time', '-of',
                               'csv=p=0', video]);
  const times = text.trim().split('\n').map(Number).sort((a, b) => a - b);
  return times.map((seconds) => {
    const k = Math.round(seconds * frameRateHz);
    assert.ok(Math.abs(seconds - k / frameRateHz) <= 0.0005, `a frame at ${seconds} s is off the 70 Hz clock`);
    return k;
  });
}

// Where to seek, in seconds, what the video must show there (the
// snapshot's instant in whole milliseconds) and the neighbouring picture
// it must not show.
function seekTargets(frames) {
  const targets = [];
  const ms = (k) => Math.ceil(frameInstantUs(k) / 1000);  // the first whole ms of frame k
  for (let i = 0; i + 1 < frames.length; ++i) {
    const [start, next] = [frames[i], frames[i + 1]];
    if (frameInstantUs(next) - frameInstantUs(start) < stillUs) {
      continue;
    }
    const closing = i + 2 === frames.length;  // the last picture, once more in the run's last frame
    const startMs = ms(start);
    const endMs = ms(next) - 1;
    const what = `the still from ${startMs} ms`;
    // The picture before the still, or after the first.
    const beforeMs = i > 0 ? ms(frames[i - 1]) : ms(next);
    targets.push({ what: `${what}, its first instant`, seekS: startMs / 1000, shownMs: startMs, notMs: beforeMs });
    const middleMs = Math.floor((startMs + endMs) / 2);
    targets.push({ what: `${what}, its middle`, seekS: middleMs / 1000, shownMs: middleMs, notMs: beforeMs });
    // Half a millisecond back: the container's milliseconds may round the
    // next frame's start down onto endMs. The screen may already have
    // changed then (the display shows it at its next refresh): the frame
    // is the screen at its start.
    targets.push({ what: `${what}, its last instant`, seekS: (endMs - 0.5) / 1000, shownMs: startMs,
                   notMs: closing ? beforeMs : ms(next) });
    if (closing) {
      targets.push({ what: `${what}, the run's last frame`, seekS: ms(next) / 1000, shownMs: ms(next),
                     notMs: beforeMs });
    } else {
      targets.push({ what: `${what}, the frame after it`, seekS: ms(next) / 1000, shownMs: ms(next),
                     notMs: startMs });
    }
  }
  return targets;
}

// The weights of the source pixels under each of count target pixels
// along one axis: how much of the target pixel each covers.
function coverage(from, count) {
  const rows = [];
  for (let t = 0; t < count; ++t) {
    const begin = (t * from) / count;
    const end = ((t + 1) * from) / count;
    const row = [];
    for (let s = Math.floor(begin); s < end; ++s) {
      row.push([s, (Math.min(end, s + 1) - Math.max(begin, s)) / (end - begin)]);
    }
    rows.push(row);
  }
  return rows;
}

// A picture at another size as the video is made from it: each pixel the
// average of the pixels under it, weighted by how much of it each covers.
function resized(picture, width, height) {
  const across = coverage(picture.width, width);
  const down = coverage(picture.height, height);
  const rows = new Float64Array(picture.height * width * 3);
  for (let y = 0; y < picture.height; ++y) {
    for (let x = 0; x < width; ++x) {
      for (const [s, weight] of across[x]) {
        for (let c = 0; c < 3; ++c) {
          rows[(y * width + x) * 3 + c] += weight * picture.rgb[(y * picture.width + s) * 3 + c];
        }
      }
    }
  }
  const rgb = new Float64Array(width * height * 3);
  for (let y = 0; y < height; ++y) {
    for (const [s, weight] of down[y]) {
      for (let i = 0; i < width * 3; ++i) {
        rgb[y * width * 3 + i] += weight * rows[s * width * 3 + i];
      }
    }
  }
  return rgb;
}

// Where the shown picture lies between the two candidates: 1 at the
// expected one, 0 at the other, by the brightness (BT.709's luma, which the
// video keeps at full resolution) summed over the pixels where they differ.
// The step from one to the other can be slight (a step of a palette fade),
// below what a lossy codec keeps of a single pixel, but not of a thousand.
function nearness(shown, expected, other) {
  const luma = (p, i) => 0.2126 * p[i] + 0.7152 * p[i + 1] + 0.0722 * p[i + 2];
  let toShown = 0;
  let toExpected = 0;
  for (let i = 0; i < shown.length; i += 3) {
    const step = luma(expected, i) - luma(other, i);
    if (Math.abs(step) >= 1) {
      const sign = Math.sign(step);
      toShown += sign * (luma(shown, i) - luma(other, i));
      toExpected += sign * step;
    }
  }
  return toExpected > 0 ? toShown / toExpected : NaN;
}

function serve(files) {
  const server = http.createServer((request, response) => {
    const file = files[request.url];
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers.range ?? '');
    const first = range ? Number(range[1]) : 0;
    const last = range && range[2] ? Math.min(Number(range[2]), file.bytes.length - 1) : file.bytes.length - 1;
    const headers = { 'Content-Type': file.type, 'Accept-Ranges': 'bytes', 'Content-Length': last - first + 1 };
    if (range) {
      headers['Content-Range'] = `bytes ${first}-${last}/${file.bytes.length}`;
    }
    response.writeHead(range ? 206 : 200, headers).end(file.bytes.subarray(first, last + 1));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Seeks the page's video to each target in turn and reads back the shown
// picture.
async function shownPictures(page, targets) {
  return page.evaluate(async ({ seeks, patienceMs }) => {
    const video = document.querySelector('video');
    const waitFor = (event, what) => new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the video never reported ${event} ${what}`)), patienceMs);
      video.addEventListener(event, () => { clearTimeout(timer); resolve(); }, { once: true });
      video.addEventListener('error', () => reject(new Error(`the video failed: ${video.error?.message}`)),
                             { once: true });
    });
    if (video.readyState < HTMLMediaElement.HAVE_CURRENT_DATA) {
      await waitFor('loadeddata', 'after it was loaded');
    }
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth;
    canvas.height = video.videoHeight;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    const pictures = [];
    for (const seekS of seeks) {
      const seeked = waitFor('seeked', `after a seek to ${seekS} s`);
      video.currentTime = seekS;
      await seeked;
      context.drawImage(video, 0, 0);
      const rgba = context.getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < rgba.length; i += 4) {
        text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
      }
      pictures.push(btoa(text));
    }
    return { width: canvas.width, height: canvas.height, pictures };
  }, { seeks: targets.map((target) => target.seekS), patienceMs });
}

for (const { file, type } of [{ file: 'game.webm', type: 'video/webm' }, { file: 'game.mp4', type: 'video/mp4' }]) {
  test(`seeking ${file} in Chromium shows the frame of that instant at and inside still stretches`, async () => {
    headless(['--video', file]);
    const forward = seekTargets(frameNumbers(path.join(scratch, file)));
    assert.ok(forward.length >= 12, `three still stretches and the end screen were expected, not ${forward.length / 4}`);
    const instants = [...new Set(forward.flatMap((target) => [target.shownMs, target.notMs]))];
    headless(instants.flatMap((ms) => ['--snapshot', `${ms}:at-${ms}.png`]));

    const server = await serve({
      '/': { type: 'text/html', bytes: Buffer.from(`<!doctype html><video muted preload="auto" src="${file}"></video>`) },
      [`/${file}`]: { type, bytes: fs.readFileSync(path.join(scratch, file)) },
    });
    const browser = await chromium.launch(chromiumOptions());
    try {
      const page = await browser.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/`);
      // Forward, then back: each seek comes from another part of the video.
      const targets = [...forward, ...[...forward].reverse()];
      const shown = await shownPictures(page, targets);
      const snapshot = new Map(instants.map((ms) => {
        const picture = decodePng(fs.readFileSync(path.join(scratch, `at-${ms}.png`)));
        return [ms, resized(picture, shown.width, shown.height)];
      }));
      const wrong = [];
      targets.forEach((target, i) => {
        const at = nearness(Buffer.from(shown.pictures[i], 'base64'), snapshot.get(target.shownMs),
                            snapshot.get(target.notMs));
        assert.ok(!Number.isNaN(at), `${target.what}: the pictures at ${target.shownMs} and ${target.notMs} ms are `
                                     + 'the same');
        if (at < 0.5) {
          wrong.push(`${target.what} (a seek to ${target.seekS} s): nearer the picture at ${target.notMs} ms than `
                     + `that at ${target.shownMs} ms (${at.toFixed(2)} of the way)`);
        }
      });
      assert.deepEqual(wrong, [], 'the video showed another frame');
    } finally {
      await browser.close();
      server.close();
    }
  });
}
