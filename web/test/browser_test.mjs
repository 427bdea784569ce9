// The page in a real browser: Playwright driving the system's Chromium,
// headless, against the page served by tools/web-serve.sh. The native
// headless runner is the reference: a scripted run gives the same report
// line, the same screen at the same virtual instant and the same speaker
// samples in the browser as headless. The page is reached as
// http://127.0.0.1 (a secure context, as the browser treats its own
// machine) and as http://quadrovex.test, a name mapped onto 127.0.0.1: an
// address like any other on the network, where the browser keeps back what
// it keeps for secure contexts.
//
//   node test/browser_test.mjs --output DIR --native PATH_TO_QUADROVEX \
//       [--example-site SITE --example-native PATH_TO_PALETTE]
// (DIR is tools/web-build.sh's: the page in DIR/site, its build tree in DIR/cmake;
// SITE the page of the palette demo built against the kit for the browser)
import {
  assert, assertSamePicture, browser, canvasPicture, closePage, context, countAudioResumes, crc32, decodePng, fs,
  get, holdUntil, journalDeliveries, keepAudioContexts, keyQuery, machineMs, machineRuns, native, newContext,
  nextFrames, onTop, openPage, options, origin, otherName, otherOrigin, ownOrigins, path, paused,
  pictureFromDataUrl, programLooks, recordAudio, recordPlayedAudio, recordTakenKeys, runEnd, runHeadless,
  samePicture, scratch, setHidden, shipEnd, shotInFlight, site, startServer, sweepingGame, takenKeys, test, until,
  zlib
} from './page_harness.mjs';
import './app_test.mjs';
import './rewind_test.mjs';
import './saves_test.mjs';
import './screen_test.mjs';

test('the page loads from 127.0.0.1 alone, shows the story at 4:3 and logs no error', async () => {
  const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  assert.equal(story.status, 3, 'headless stops in getch on the story');
  const opened = await openPage('?clock=0');
  const { page } = opened;
  await until('the story on the canvas', async () => samePicture(await canvasPicture(page), story.picture));
  const box = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `the screen is ${box.width} x ${box.height}`);
  await page.click('#fullscreen');
  await until('fullscreen', () => page.evaluate(() => document.fullscreenElement?.id === 'player'));
  const full = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(full.width / full.height - 4 / 3) < 0.01, `fullscreen: ${full.width} x ${full.height}`);
  assert.ok(await onTop(page, '#fullscreen'), 'the Fullscreen button is there to press in fullscreen');
  await page.click('#fullscreen');
  await until('fullscreen to end', () => page.evaluate(() => document.fullscreenElement === null));
  await closePage(opened);
});

test('keys start the game and move the ship; q ends it on the final text screen', async () => {
  const opened = await openPage('', { init: [countAudioResumes] });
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
  await machineRuns(page, 300, 'both arrows down');
  const held = await shipEnd(page);
  await machineRuns(page, 500, 'both arrows held');
  assert.equal(await shipEnd(page), held, 'both arrows held: the ship stands still');
  for (const key of ['ArrowLeft', 'ArrowRight']) {
    await page.keyboard.up(key);
  }
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);
  assert.equal(end.exitStatus, 0);
  assert.match(end.output, /^Score = \[ 0 \], Your Damage = \[ \d+ \]\n$/);
  // The run's real-time figures: its presents counted; the browser's process is not the page's to see.
  assert.equal(end.stats.front_end, 'page');
  assert.ok(end.stats.present.count > 0 && end.stats.present.lateness_ms.p99 !== null, JSON.stringify(end.stats));
  assert.equal(end.stats.cpu.process_share, null);
  const finalScreen = await canvasPicture(page);
  assert.equal(finalScreen.width, 720, 'back in text mode');
  await until('the sound to stop after the end', () => page.evaluate(() => window.quadrovex.audio.state === 'suspended'),
              5000);
  assert.ok(samePicture(await canvasPicture(page), finalScreen), 'the final text screen stays');
  // The page takes a key in its handler, before the press returns.
  await page.evaluate(() => { window.audioResumes = 0; });
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => window.audioResumes), 0, 'a key after the end wakes nothing');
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

test('a program of the kit built for the browser runs on its page as it runs headless',
     { skip: options['example-site'] === undefined && 'no --example-site' }, async () => {
  let exampleServer;
  const exampleOrigin = await startServer(options['example-site'], (child) => { exampleServer = child; });
  ownOrigins.push(exampleOrigin);
  try {
    const keys = '700 tap space\n2000 tap q\n';
    const clock = 0;
    const snapshot = 1500;  // the cycle again after Space's fades
    const headless = runHeadless({ clock, keys, snapshot, program: path.resolve(options['example-native']) });
    assert.equal(headless.status, 0, headless.errors);
    const opened = await openPage(keyQuery({ fast: 1, clock, keys, snapshot }), { at: exampleOrigin });
    const end = await runEnd(opened.page, 60000);
    assert.equal(end.exitStatus, 0, end.message);
    assert.equal(end.output, headless.output);
    assert.equal(await opened.page.title(), 'Palette');
    assertSamePicture(pictureFromDataUrl(end.snapshot), headless.picture, 'the palette demo at 1500 ms');
    await closePage(opened);
  } finally {
    exampleServer.kill();
  }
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

// From 127.0.0.1 the audio worklet plays the sound; from another address
// (no secure context, no worklets) a ScriptProcessorNode does. Either way
// the program renders at the context's rate and the sound is the headless
// sound, sample for sample.
for (const { where, at, player } of [
  { where: '127.0.0.1', at: () => origin, player: 'worklet' },
  { where: 'another address', at: () => otherOrigin, player: 'script-processor' },
]) {
  test(`a scripted game in real time keeps the headless screen and speaker samples (from ${where})`, async () => {
    const keys = '1000 tap space\n3500 down right\n4000 up right\n4500 tap space\n5000 tap space\n6500 tap q\n';
    const snapshot = 4600;
    const headless = runHeadless({ clock: 0, keys, snapshot, wav: true });
    const opened = await openPage(keyQuery({ clock: 0, keys, snapshot }), { at: at(), init: [recordAudio] });
    const { page } = opened;
    await page.click('#screen');  // browsers start audio on a gesture
    const end = await runEnd(page, 60000);
    assert.equal(end.exitStatus, 0, end.message);
    assert.equal(end.output, headless.output);
    assertSamePicture(pictureFromDataUrl(end.snapshot), headless.picture, `the play screen at ${snapshot} ms`);

    assert.equal(end.audio.path, player);
    assert.equal(end.audio.rateHz, 48000);
    assert.equal(await page.textContent('#status'), player === 'worklet' ? '' :
      'Sound through a ScriptProcessorNode: no audio worklets outside a secure context', 'what the sound plays through');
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
}

// The volume and the mute are what is played, on either player: silence
// muted, the game's samples at volume V times V / 50.
for (const { where, at, player } of [
  { where: '127.0.0.1', at: () => origin, player: 'worklet' },
  { where: 'another address', at: () => otherOrigin, player: 'script-processor' },
]) {
  test(`what is played follows the volume and the mute (from ${where})`, async () => {
    const keys = '1000 tap space\n1500 tap space\n2000 tap space\n2500 tap space\n3000 tap q\n';
    for (const [setting, presses, gain] of [
      ['muted', ['F9'], 0], ['at volume 30', ['F7', 'F7'], 0.6], ['at volume 100', Array(5).fill('F8'), 2],
    ]) {
      const fresh = await newContext();  // the defaults, remembered nowhere yet
      const opened = await openPage(keyQuery({ clock: 0, keys }), { at: at(), on: fresh,
                                                                   init: [recordAudio, recordPlayedAudio] });
      const { page } = opened;
      for (const key of presses) {
        await page.keyboard.press(key);
      }
      await page.click('#screen');
      const end = await runEnd(page, 60000);
      assert.equal(end.exitStatus, 0, end.message);
      assert.equal(end.audio.path, player);
      await until(`${setting}: what was queued to play out`,
                  () => page.evaluate(() => window.quadrovex.audio.state === 'suspended'));
      const peaks = await page.evaluate(() => {
        const peak = (blocks) => blocks.reduce((most, block) => block.reduce((m, v) => Math.max(m, Math.abs(v)), most), 0);
        return { posted: peak(window.postedAudio), played: peak(window.playedAudio), blocks: window.playedAudio.length };
      });
      assert.ok(peaks.posted > 0 && peaks.blocks > 0, `${setting}: the game sounded, and was played: ${JSON.stringify(peaks)}`);
      assert.ok(Math.abs(peaks.played - gain * peaks.posted) < 1e-4,
                `${setting}: the loudest sample played is ${peaks.played}, of ${peaks.posted} posted`);
      await closePage(opened);
      await fresh.close();
    }
  });
}

test('from another address the first key and the first click count, and the sound keeps the rate', async () => {
  const opened = await openPage('', { at: otherOrigin, init: [keepAudioContexts] });
  const { page } = opened;
  assert.equal(await page.evaluate(() => isSecureContext), false, 'not a secure context');
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.click('#fullscreen');
  await until('the first click to go fullscreen', () => page.evaluate(() => document.fullscreenElement !== null));
  await page.click('#fullscreen');
  await until('fullscreen to end', () => page.evaluate(() => document.fullscreenElement === null));
  await page.keyboard.press('Space');
  await until('the first key to leave the story', () => shipEnd(page));
  const audio = await page.evaluate(() => window.quadrovex.audio);
  assert.equal(audio.path, 'script-processor');
  assert.match(audio.note, /secure context/);
  // The ScriptProcessorNode takes frames as the context plays them, by the
  // context's own clock, and the program keeps its queue short.
  const taken = () => page.evaluate(() => [window.audioContexts[0].currentTime, window.quadrovex.audio.consumedFrames]);
  const before = await taken();
  const queued = [];
  for (let i = 0; i < 20; ++i) {
    const from = (await taken())[1];
    await until('the ScriptProcessorNode to take 2400 frames more',
                async () => (await taken())[1] >= from + 2400, 10000);
    queued.push(await page.evaluate(() => window.quadrovex.audio.queuedFrames));
  }
  const later = await taken();
  const rateHz = (later[1] - before[1]) / (later[0] - before[0]);
  assert.ok(Math.abs(rateHz - 48000) < 2400, `frames taken at ${rateHz.toFixed(0)} a second of the context's clock`);
  assert.ok(queued.every((frames) => frames >= 0 && frames <= 4800 + 2048), `frames queued: ${queued}`);
  await page.keyboard.press('KeyQ');
  assert.equal((await runEnd(page, 30000)).exitStatus, 0);
  await closePage(opened);
});

test('without Web Audio the page plays silent, says why in its status line, and keeps the first key', async () => {
  const opened = await openPage('', { init: [() => { delete window.AudioContext; delete window.webkitAudioContext; }] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.keyboard.press('Space');
  await until('the first key to leave the story', () => shipEnd(page));
  assert.equal(await page.textContent('#status'), 'No sound: this browser has no Web Audio');
  assert.ok((await page.locator('#status').boundingBox()).height < 30, 'one line');
  await closePage(opened);
});

test('a phone: a tap starts, the pads move and fire at once, and the page fits either way up', async () => {
  const phone = await newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const opened = await openPage('', { on: phone, init: [recordTakenKeys] });
  const { page } = opened;
  const session = await phone.newCDPSession(page);
  // A notch and a home bar, as the browser reports them to the page.
  let insets = { top: 47, bottom: 34, left: 0, right: 0 };
  const setInsets = async (sides) => {
    insets = sides;
    await session.send('Emulation.setSafeAreaInsetsOverride', { insets });
    await nextFrames(page);
  };
  await setInsets(insets);
  const fits = async (what) => {
    const layout = await page.evaluate(() => ({
      scroll: [document.documentElement.scrollWidth - innerWidth, document.documentElement.scrollHeight - innerHeight],
      touchAction: getComputedStyle(document.body).touchAction,
      screen: document.getElementById('screen').getBoundingClientRect().toJSON(),
    }));
    assert.deepEqual(layout.scroll, [0, 0], `${what}: nothing to scroll`);
    assert.equal(layout.touchAction, 'none', `${what}: no panning or zooming`);
    assert.ok(Math.abs(layout.screen.width / layout.screen.height - 4 / 3) < 0.01, `${what}: the screen at 4:3`);
    for (const control of ['left', 'right', 'fire', 'faster', 'slower', 'quit']) {
      assert.ok(await onTop(page, `[data-key="${control}"]`), `${what}: ${control} within reach`);
      const box = await page.locator(`[data-key="${control}"]`).boundingBox();
      const apart = box.y >= layout.screen.bottom || box.x >= layout.screen.right || box.x + box.width <= layout.screen.x;
      assert.ok(apart, `${what}: ${control} beside the screen, not on it`);
    }
    for (const control of ['#mute', '#volume-up', '#whole-pixels', '#fullscreen', '#pause', '#rewind', '#save', '#load',
                           '#replay']) {
      assert.ok(await onTop(page, control), `${what}: ${control} within reach`);
    }
    // Every target a fingertip wide, 8 px from the next, inside the safe area.
    const targets = await page.evaluate(() => [...document.querySelectorAll('button')]
      .filter((button) => button.offsetParent !== null)
      .map((button) => ({ name: button.getAttribute('aria-label') ?? button.id ?? button.textContent,
                          box: button.getBoundingClientRect().toJSON() })));
    const { width, height } = page.viewportSize();
    for (const [i, { name, box }] of targets.entries()) {
      assert.ok(box.width >= 48 && box.height >= 48, `${what}: ${name} is ${box.width} x ${box.height}`);
      assert.ok(box.left >= insets.left && box.top >= insets.top && box.right <= width - insets.right &&
                box.bottom <= height - insets.bottom, `${what}: ${name} at ${JSON.stringify(box)} is outside the safe area`);
      for (const { name: otherName, box: other } of targets.slice(i + 1)) {
        const apart = Math.max(other.left - box.right, box.left - other.right, other.top - box.bottom,
                               box.top - other.bottom);
        assert.ok(apart >= 7.99, `${what}: ${name} and ${otherName} are ${apart} px apart`);
      }
    }
  };
  // The canvas is placed once the program runs: its first frame is the story.
  await until('the story', () => page.evaluate(() => window.quadrovex.firstFrameMs !== null));
  await fits('portrait');
  assert.equal(await page.textContent('#note'), 'Tap the screen to begin', 'the page\'s hint on the story');
  await page.tap('#screen');
  const start = await until('a tap to leave the story', () => shipEnd(page));
  assert.equal(await page.isVisible('#note'), false, 'the hint goes with the first tap');

  // Two fingers: one on Right, one on Fire.
  const centre = async (control) => {
    const box = await page.locator(`[data-key="${control}"]`).boundingBox();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  };
  const right = { ...(await centre('right')), id: 1 };
  const fire = { ...(await centre('fire')), id: 2 };
  const takenBefore = (await takenKeys(page)).length;
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [right] });
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [right, fire] });
  await until('the ship to move right while firing',
              async () => (await shipEnd(page)) > start + 4 && (await shotInFlight(page)));
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  const taken = await until('both fingers\' presses and releases to reach the program', async () => {
    const keys = await takenKeys(page);
    return keys.length >= takenBefore + 4 && keys;
  });
  assert.deepEqual(taken.slice(takenBefore).sort(), ['34d', '239', '14d', '39'].sort(), `taken: ${taken}`);

  await page.setViewportSize({ width: 844, height: 390 });
  await setInsets({ top: 0, bottom: 21, left: 47, right: 47 });
  await fits('landscape');
  await page.setViewportSize({ width: 320, height: 568 });
  await setInsets({ top: 20, bottom: 0, left: 0, right: 0 });
  await fits('320 px wide');
  await page.setViewportSize({ width: 844, height: 390 });
  await nextFrames(page);
  // Quit asks again; another pad in between takes the question back.
  const taps = await takenKeys(page);
  await page.tap('[data-key="quit"]');
  assert.equal(await page.textContent('[data-key="quit"]'), 'Quit?');
  await page.tap('[data-key="slower"]');
  assert.equal(await page.textContent('[data-key="quit"]'), 'Quit');
  await page.tap('[data-key="quit"]');
  await programLooks(page, 1, 'the first tap on Quit');
  assert.deepEqual((await takenKeys(page)).slice(taps.length), ['20c', 'c'], 'only slower reached the game');
  await page.tap('[data-key="quit"]');
  assert.equal((await runEnd(page, 30000)).exitStatus, 0, 'Quit pressed again ends the game');
  await closePage(opened);
  await phone.close();
});

test('sound, volume and whole pixels: buttons and keys, remembered, and never keys of the PC', async () => {
  const opened = await openPage('', { init: [recordTakenKeys] });
  const { page } = opened;
  const shown = () => page.evaluate(() => ({
    mute: document.getElementById('mute').getAttribute('aria-pressed'),
    volume: document.getElementById('volume').textContent,
    wholePixels: document.getElementById('whole-pixels').getAttribute('aria-pressed'),
  }));
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  assert.deepEqual(await shown(), { mute: 'false', volume: '50', wholePixels: 'false' }, 'the defaults');
  await page.keyboard.press('F9');
  await page.keyboard.press('F8');
  await page.keyboard.press('F8');
  await page.keyboard.press('F7');
  await page.click('#volume-down');
  await page.click('#whole-pixels');
  assert.deepEqual(await shown(), { mute: 'true', volume: '50', wholePixels: 'true' });
  await page.click('#mute');
  await page.click('#volume-up');
  assert.deepEqual(await shown(), { mute: 'false', volume: '60', wholePixels: 'true' });
  await programLooks(page, 3, 'the keys and clicks');
  assert.equal((await canvasPicture(page)).width, 720, 'the story waits on: no key reached the PC');
  assert.deepEqual(await page.evaluate(() => window.takenKeys), []);
  // Whole pixels: the 720 x 400 text screen once over; 320 x 200 three times.
  const box = await page.locator('#screen').boundingBox();
  assert.deepEqual([box.width, box.height], [720, 400], 'the text screen in whole pixels');

  await page.keyboard.press('F9');
  await page.reload();
  await until('the story again', async () => (await canvasPicture(page)).width === 720);
  assert.deepEqual(await shown(), { mute: 'true', volume: '60', wholePixels: 'true' }, 'remembered');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  const play = await page.locator('#screen').boundingBox();
  assert.deepEqual([play.width, play.height], [960, 600], 'the play screen in whole pixels');
  // Whole numbers that keep 4:3 within 1 % win over larger ones, as in the window.
  await page.setViewportSize({ width: 2560, height: 1560 });
  await nextFrames(page);
  const large = await page.locator('#screen').boundingBox();
  assert.deepEqual([large.width, large.height], [1600, 1200], 'the play screen at 4:3 in whole pixels');
  const gain = () => page.evaluate(() => window.quadrovex.audio.gain);
  await until('the sound to start muted', async () => (await gain()) === 0);
  await page.keyboard.press('F9');
  await until('the sound at volume 60', async () => Math.abs((await gain()) - 1.2) < 0.01);
  await closePage(opened);
});

test('the page\'s own words and keys: Paused over the picture, Enter plays again, Tab to named buttons, no menu',
     async () => {
  const opened = await openPage('?clock=0', { init: [recordTakenKeys] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  assert.equal(await page.isVisible('#note'), false, 'no hint without a touch screen');
  // Every button named for a screen reader: its text, or a label where it
  // shows a symbol.
  const names = await page.evaluate(() => [...document.querySelectorAll('button')].map(
    (button) => button.getAttribute('aria-label') ?? button.textContent.trim()));
  assert.ok(names.every((name) => /\w\w/.test(name)), `the buttons' names: ${names}`);
  const menus = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return canvas.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  });
  assert.equal(menus, false, 'the screen\'s context menu is blocked');

  // Tab moves the focus along the buttons, with a ring, and never reaches
  // the game; Enter presses the focused button.
  let focused = null;
  for (let i = 0; i < 10 && focused !== 'pause'; ++i) {
    await page.keyboard.press('Tab');
    focused = await page.evaluate(() => document.activeElement?.id);
  }
  assert.equal(focused, 'pause', 'Tab reached the Pause button');
  const ring = await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle);
  assert.notEqual(ring, 'none', 'a visible focus ring');
  await page.keyboard.press('Space');  // the focused button's, not the game's
  await page.keyboard.press('Enter');
  await programLooks(page, 2, 'Tab, Space and Enter');
  assert.deepEqual(await takenKeys(page), ['400', '400'], 'Pause and on again, by the focused button: nothing of ' +
                   'Tab nor of the keys that pressed it reached the game');
  assert.equal((await canvasPicture(page)).width, 720, 'the story waits on');

  await page.click('#screen');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  await page.keyboard.press('Pause');
  await until('the pause', () => paused(page));
  assert.equal(await page.textContent('#note'), 'Paused', 'Paused over the picture');
  assert.ok(await page.evaluate(() => {
    const note = document.getElementById('note').getBoundingClientRect();
    const screen = document.getElementById('screen').getBoundingClientRect();
    return note.left >= screen.left && note.right <= screen.right && note.top >= screen.top &&
           note.bottom <= screen.bottom;
  }), 'the note lies on the picture');
  await page.keyboard.press('Pause');
  await until('the game to go on', async () => !(await paused(page)));
  assert.equal(await page.isVisible('#note'), false);
  await page.keyboard.press('KeyQ');
  await runEnd(page, 30000);
  assert.equal(await page.textContent('#note'), 'Enter plays again', 'the end screen\'s note');
  await closePage(opened);
});

test('without the Fullscreen API the player takes the whole window, the bar down to its way back', async () => {
  const phone = await newContext({
    viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true,
  });
  const opened = await openPage('?clock=0', { on: phone, init: [() => {
    Object.defineProperty(Document.prototype, 'fullscreenEnabled', { get: () => false });
  }] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  const screenHeight = async () => (await page.locator('#screen').boundingBox()).height;
  const before = await screenHeight();
  await page.tap('#fullscreen');
  assert.equal(await page.getAttribute('#fullscreen', 'aria-pressed'), 'true');
  await nextFrames(page);
  assert.ok(await screenHeight() > before, 'the picture grows');
  assert.equal(await page.isVisible('#pause'), false, 'the bar keeps only its way back');
  assert.ok(await onTop(page, '#fullscreen'));
  await page.tap('#fullscreen');
  await nextFrames(page);
  assert.equal(await screenHeight(), before, 'and back');
  await closePage(opened);
  await phone.close();
});

test('the screen as PNG files, as it is and as shown, and a recording of the play with its sound', async () => {
  const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  const opened = await openPage('?clock=0');
  const { page } = opened;
  await until('the story', async () => samePicture(await canvasPicture(page), story.picture));
  const downloads = [];
  page.on('download', (download) => downloads.push(download));
  await page.click('#screenshot');
  await until('both screenshots', () => downloads.length >= 2);
  const [raw, scaled] = downloads.splice(0);
  const stem = /^(quadrovex-\d{8}-\d{6})\.png$/.exec(raw.suggestedFilename())?.[1];
  assert.ok(stem, raw.suggestedFilename());
  assert.equal(scaled.suggestedFilename(), `${stem}-scaled.png`);
  const picture = async (download) => {
    const file = path.join(scratch, download.suggestedFilename());
    await download.saveAs(file);
    return decodePng(fs.readFileSync(file));
  };
  const screen = await picture(raw);
  assertSamePicture(screen, story.picture, 'the screenshot');
  const shown = await picture(scaled);
  const box = await page.locator('#screen').boundingBox();
  assert.deepEqual([shown.width, shown.height], [Math.round(box.width), Math.round(box.height)], 'as shown');
  // Each pixel shown is one of the screen's, at its place: enlarged, never
  // blended.
  for (let y = 0; y < shown.height; y += 7) {
    for (let x = 0; x < shown.width; x += 5) {
      const at = (y * shown.width + x) * 3;
      const fromX = Math.floor(((x + 0.5) * screen.width) / shown.width);
      const fromY = Math.floor(((y + 0.5) * screen.height) / shown.height);
      const near = [-1, 0, 1].flatMap((dy) => [-1, 0, 1].map((dx) => [fromX + dx, fromY + dy]))
        .filter(([sx, sy]) => sx >= 0 && sy >= 0 && sx < screen.width && sy < screen.height)
        .some(([sx, sy]) => screen.rgb.compare(shown.rgb, at, at + 3, (sy * screen.width + sx) * 3,
                                               (sy * screen.width + sx) * 3 + 3) === 0);
      assert.ok(near, `the pixel shown at ${x}, ${y} is none of the screen's there`);
    }
  }

  await page.click('#screen');  // the sound starts
  await page.click('#record');
  assert.equal(await page.getAttribute('#record', 'aria-pressed'), 'true');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  await machineRuns(page, 1500, 'the play recorded');
  await page.click('#record');
  const video = await until('the recording', () => downloads[0]);
  assert.match(video.suggestedFilename(), /^quadrovex-\d{8}-\d{6}\.webm$/);
  const file = path.join(scratch, video.suggestedFilename());
  await video.saveAs(file);
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(0, 4).toString('hex'), '1a45dfa3', 'a WebM file');
  assert.ok(/V_VP[89]/.test(bytes.toString('latin1')), 'with its picture');
  assert.ok(bytes.includes('A_OPUS'), 'and its sound');
  await closePage(opened);
});

// PageDown (or keypad 3 without Num Lock) sends 0 and then 0x51, its scan
// code, which the game reads as "Q": it quits, as it did.
test('PageDown and keypad 3 quit the game', async () => {
  for (const [key, code, sent] of [['PageDown', 'PageDown', 'e0 51'], ['PageDown', 'Numpad3', '51']]) {
    const opened = await openPage('?clock=0');
    const { page } = opened;
    await until('the story', async () => (await canvasPicture(page)).width === 720);
    await page.keyboard.press('Space');
    await until('the play screen', () => shipEnd(page));
    await page.evaluate(({ key, code }) => {
      for (const type of ['keydown', 'keyup']) {
        window.dispatchEvent(new KeyboardEvent(type, { key, code, bubbles: true, cancelable: true }));
      }
    }, { key, code });
    const end = await runEnd(page, 30000);
    assert.equal(end.exitStatus, 0, `${code}: ${end.message}`);
    assert.match(end.output, /^Score = \[ 0 \]/, code);
    assert.ok(journalDeliveries(end.journal).includes(sent), `${code}: ${end.journal}`);
    await closePage(opened);
  }
});

test('keyboards that are not US: the game\'s characters by their symbol, the arrows by their place', async () => {
  const opened = await openPage('', { init: [recordTakenKeys] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  const type = (key, code, shiftKey = false) => page.evaluate(({ key, code, shiftKey }) => {
    for (const type of ['keydown', 'keyup']) {
      window.dispatchEvent(new KeyboardEvent(type, { key, code, shiftKey, bubbles: true, cancelable: true }));
    }
  }, { key, code, shiftKey });
  await type(' ', 'Space');
  await until('the play screen', () => shipEnd(page));
  await page.evaluate(() => { window.takenKeys.length = 0; });
  // German: "+" unshifted on the key right of "ü", "ß" where the US "-" is;
  // French: "a" where the US "q" is, and an arrow where it always is.
  await type('+', 'BracketRight');
  await type('ß', 'Minus');
  await type('a', 'KeyQ');
  await type('ArrowLeft', 'ArrowLeft');
  await programLooks(page, 1, 'the keys typed');
  assert.deepEqual(await takenKeys(page), ['22a', '20d', '2a', 'd', '21e', '1e', '34b', '14b']);
  assert.equal(await page.evaluate(() => window.quadrovex.done), false, 'the French "a" does not quit');
  await type('q', 'KeyA');
  const end = await runEnd(page, 30000);
  assert.equal(end.exitStatus, 0, 'the French "q" quits');
  await closePage(opened);
});

test('a game controller: the south button and the stick, with its dead zone', async () => {
  const opened = await openPage('', { init: [recordTakenKeys, () => {
    window.pad = {
      index: 0, id: 'test pad', connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })),
    };
    Object.defineProperty(navigator, 'getGamepads', { value: () => [window.pad, null, null, null] });
  }] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  const set = (change, value) => page.evaluate(change, value);
  await set(() => window.dispatchEvent(new Event('gamepadconnected')));
  await set(() => { window.pad.buttons[0].pressed = true; });
  await until('the south button\'s press to reach the program', async () => (await takenKeys(page)).includes('239'));
  await set(() => { window.pad.buttons[0].pressed = false; });
  await until('the south button to leave the story', () => shipEnd(page));
  for (const [x, wanted] of [[0.6, ['34d']], [0.4, []], [0.3, ['14d']], [-0.45, []], [-0.55, ['34b']], [0, ['14b']]]) {
    await page.evaluate(() => { window.takenKeys.length = 0; });
    await set((x) => { window.pad.axes[0] = x; }, x);
    await nextFrames(page);  // the page has looked at the pad
    await programLooks(page, 1, `the stick at ${x}`);
    assert.deepEqual(await takenKeys(page), wanted, `the stick at ${x}`);
  }
  await closePage(opened);
});

// A scripted run goes by the virtual clock, which stands while the page is
// hidden however often the program looks at the page meanwhile.
for (const sound of [true, false]) {
  test(`a hidden page is paused ${sound ? 'with' : 'without'} sound: virtual time stands, and the game goes as unseen`,
       async () => {
    const keys = '1000 tap space\n1500 down right\n2200 up right\n2500 tap space\n4500 tap q\n';
    const snapshot = 3000;
    const headless = runHeadless({ clock: 0, keys, snapshot, tones: true });
    const opened = await openPage(keyQuery({ clock: 0, keys, snapshot, tones: 1 }));
    const { page } = opened;
    if (sound) {
      await page.click('#screen');
    }
    await until('the play screen', () => shipEnd(page));
    await setHidden(page, true);
    await until('the pause', () => paused(page));
    const sounding = () => page.evaluate(() => [window.quadrovex.audio.state, window.quadrovex.audio.consumedFrames]);
    if (sound) {
      await until('the sound to stand', async () => (await sounding())[0] === 'suspended');
    }
    const before = { picture: await canvasPicture(page), sound: await sounding(), machineMs: await machineMs(page) };
    await programLooks(page, 100, 'the hidden page');
    assert.equal(await machineMs(page), before.machineMs, 'the virtual clock stood');
    assert.equal(await page.evaluate(() => window.quadrovex.snapshot), null, 'no snapshot while hidden');
    assertSamePicture(await canvasPicture(page), before.picture, 'the screen while hidden');
    assert.deepEqual(await sounding(), before.sound, 'the sound while hidden');
    assert.equal(await page.textContent('#status'), 'Paused while the page is hidden');
    await setHidden(page, false);
    await until('the game to go on', async () => !(await paused(page)));
    if (sound) {
      await until('the sound to go on', async () => (await sounding())[0] === 'running');
    }
    const end = await runEnd(page, 30000);
    assert.equal(end.exitStatus, 0, end.message);
    assert.equal(end.output, headless.output);
    assertSamePicture(pictureFromDataUrl(end.snapshot), headless.picture, `the play screen at ${snapshot} ms`);
    assert.equal(end.tones, headless.tones, 'the speaker log');
    await closePage(opened);
  });
}

test('Pause by its key and its button: the game stands, keys pressed meanwhile are dropped, a key let go is let go',
     async () => {
  const opened = await openPage('?clock=0');
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.keyboard.press('Space');
  const start = await until('the play screen', () => shipEnd(page));
  await page.keyboard.down('ArrowRight');
  await until('Right to move the ship', async () => (await shipEnd(page)) > start + 4);
  await page.keyboard.press('Pause');
  await until('the pause', () => paused(page));
  const stood = await canvasPicture(page);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.press('Space');
  await programLooks(page, 10, 'the keys pressed while paused');
  assertSamePicture(await canvasPicture(page), stood, 'the paused screen');
  assert.equal(await page.textContent('#status'), 'Paused (Pause goes on)');
  assert.equal(await page.getAttribute('#pause', 'aria-pressed'), 'true');
  await page.click('#pause');
  await until('the game to go on', async () => !(await paused(page)));
  const resumed = await shipEnd(page);
  await machineRuns(page, 500, 'the game going on');
  assert.equal(await shipEnd(page), resumed, 'Right let go while paused is up in the game: the ship stands');
  await page.click('#pause');
  await until('the button to pause', () => paused(page));
  await page.keyboard.press('Pause');
  await until('the key to go on', async () => !(await paused(page)));
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);
  assert.equal(end.exitStatus, 0);
  // The story's space bar, Right down and up, q: nothing of Pause, nor the
  // space bar pressed while paused.
  assert.deepEqual(journalDeliveries(end.journal), ['39', 'b9', 'e0 4d', 'e0 cd', '10', '90']);
  assert.equal(await page.isDisabled('#pause'), true, 'no Pause after the end');
  await closePage(opened);
});

test('Play again: a new game from power-on in the same page, on the clock of its start; its sound stops after it',
     async () => {
  const story = runHeadless({ clock: 0, keys: '', snapshot: 'end' });
  const opened = await openPage('?clock=0');
  const { page } = opened;
  const state = () => page.evaluate(() => ({ runs: window.quadrovex.runs, audio: window.quadrovex.audio.state }));
  const playOnce = async () => {
    await until('the story', async () => samePicture(await canvasPicture(page), story.picture));
    await page.keyboard.press('Space');
    await until('the play screen', () => shipEnd(page));
    await page.keyboard.press('KeyQ');
    const end = await runEnd(page, 30000);
    assert.equal(end.exitStatus, 0);
    assert.match(end.output, /^Score = \[ 0 \], Your Damage = \[ \d+ \]\n$/, 'the output of this game alone');
    await until('the sound to stop after the end', async () => (await state()).audio === 'suspended');
    assert.ok(await page.isVisible('#play-again') && await page.isVisible('#download'));
    return end;
  };
  const first = await playOnce();
  assert.match(first.journal, /^QVXJ 1\nclock 0\n/);

  await page.keyboard.press('Enter');
  await until('a second game with its sound', async () => {
    const now = await state();
    return now.runs === 2 && now.audio === 'running';
  });
  assert.equal(await page.isVisible('#play-again'), false);
  const second = await playOnce();
  assert.equal(second.runs, 2);
  const clock = Number(/^QVXJ 1\nclock (\d+)\n/.exec(second.journal)?.[1]);
  assert.ok(Math.abs(clock - Date.now() / 1000) < 120, `the second game's clock: ${clock}`);

  await page.click('#play-again');
  await until('a third game', async () => (await state()).runs === 3);
  await until('its story', async () => samePicture(await canvasPicture(page), story.picture));
  await closePage(opened);
});

test('a game recorded in the page replays natively and in the page with the same tones, whatever is typed meanwhile',
     async () => {
  const asked = Date.now();
  const opened = await openPage('?tones=1');
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.keyboard.press('Space');
  const start = await until('the play screen', () => shipEnd(page));
  for (const turn of [['ArrowRight', (end) => end > start + 20], ['ArrowLeft', (end) => end < start]]) {
    await page.keyboard.press('Space');
    await holdUntil(page, [turn[0]], `${turn[0]} to move the ship`, turn[1]);
  }
  await page.keyboard.press('KeyQ');
  const played = await runEnd(page, 30000);
  assert.equal(played.exitStatus, 0);

  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  // Named after the local time the game started: after the page was asked
  // for, before the download.
  const named = /^quadrovex-(\d{4})(\d\d)(\d\d)-(\d\d)(\d\d)(\d\d)\.qvxj$/.exec(download.suggestedFilename());
  assert.ok(named, download.suggestedFilename());
  const [year, month, day, hours, minutes, seconds] = named.slice(1).map(Number);
  const startedMs = new Date(year, month - 1, day, hours, minutes, seconds).getTime();
  assert.ok(startedMs >= Math.floor(asked / 1000) * 1000 && startedMs <= Date.now(),
            `${download.suggestedFilename()}: not between ${new Date(asked)} and now`);
  const file = path.join(scratch, 'played.qvxj');
  await download.saveAs(file);
  const journal = fs.readFileSync(file, 'utf8');
  assert.equal(journal, played.journal);
  assert.ok(journalDeliveries(journal).length >= 10, `the keys typed: ${journal}`);

  const native = runHeadless({ journal: { name: 'played.qvxj', text: journal }, tones: true });
  assert.equal(native.status, 0, native.errors);
  assert.equal(native.output, played.output);
  assert.equal(native.tones, played.tones, 'the native replay\'s speaker log');

  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#replay')]);
  await chooser.setFiles(file);
  await until('the replay', () => page.evaluate(() => window.quadrovex.runs === 2));
  assert.equal(await page.textContent('#status'), 'Replay of played.qvxj: the journal plays, your keys reach nothing');
  await until('the replay to leave the story', () => shipEnd(page));
  for (const key of ['KeyQ', 'ArrowLeft', 'Space']) {
    await page.keyboard.press(key);
  }
  const replayed = await runEnd(page, 60000);
  assert.equal(replayed.kind, 'replay');
  assert.equal(replayed.exitStatus, 0, replayed.message);
  assert.equal(replayed.output, played.output);
  assert.equal(replayed.tones, played.tones, 'the page\'s replay\'s speaker log');
  assert.equal(replayed.journal, null, 'a replay records nothing');
  await closePage(opened);
});

test('a journal the program cannot replay is refused as the native program refuses it; the game goes on', async () => {
  const opened = await openPage('');
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  for (const [name, text] of [
    ['notes.qvxj', 'shopping list\n'],
    ['changed.qvxj', 'QVXJ 1\nclock 0\nexit 171 7295000 0\ncrc32 00000000\n'],
    // Whole, but with an argument for the game, which takes none.
    ['argued.qvxj', 'QVXJ 1\nclock 0\narg demo.pcx\nexit 171 7295000 0\ncrc32 906dc143\n'],
  ]) {
    const native = runHeadless({ journal: { name, text } });
    assert.equal(native.status, 2);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#replay')]);
    await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(text) });
    const refusal = await until(`${name} to be refused`, () => page.evaluate(
      (name) => window.quadrovex.refusal?.startsWith(name + ':') && window.quadrovex.refusal, name));
    assert.equal(native.errors, `${refusal}\n`);
    assert.equal(await page.textContent('#status'), 'Not replayed: ' + refusal);
  }
  assert.equal(await page.evaluate(() => window.quadrovex.runs), 1, 'the game went on');
  await page.keyboard.press('Space');
  await until('its play screen', () => shipEnd(page));
  await closePage(opened);
});

// A journal's text is bytes: its stop message may hold anything but a
// line feed, and is shown as the native program prints it.
test('journals whose stop message holds control bytes, an override or a byte that is not UTF-8 replay as natively',
     async () => {
  const opened = await openPage('');
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  for (const [name, message, said] of [
    ['override.qvxj', Buffer.from('gone \x1b[31m red \u202etxt.exe\x07', 'utf8'),
     'gone \\x1b[31m red \\xe2\\x80\\xaetxt.exe\\x07'],
    ['latin1.qvxj', Buffer.from('caf\xe9 \x9b2J', 'latin1'), 'caf\\xe9 \\x9b2J'],
  ]) {
    const lines = Buffer.concat([Buffer.from('QVXJ 1\nclock 0\nstop 2 0 3 '), message, Buffer.from('\n')]);
    const bytes = Buffer.concat([lines, Buffer.from(`crc32 ${crc32(lines)}\n`)]);
    const native = runHeadless({ journal: { name, text: bytes } });
    assert.equal(native.status, 3, native.errors);
    assert.equal(native.errors, `quadrovex: ${said}\n`, `${name}: the native message`);

    const runs = await page.evaluate(() => window.quadrovex.runs);
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#replay')]);
    await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer: bytes });
    await until(`${name} to replay or be refused`, () => page.evaluate(
      (runs) => window.quadrovex.runs > runs || window.quadrovex.refusal !== null, runs), 10000);
    assert.equal(await page.evaluate(() => window.quadrovex.refusal), null, `${name} is whole`);
    const end = await runEnd(page, 30000);
    assert.equal(end.exitStatus, 3, name);
    assert.equal(end.message, said, name);
    assert.equal(await page.textContent('#status'), said, `${name}: the status line`);
  }
  await closePage(opened);
});

test('loading: progress until the first frame; a file that fails, or the page opened from disk, says what to do',
     async () => {
  const sizes = JSON.parse(fs.readFileSync(path.join(site, 'site.json'), 'utf8')).files;
  const served = (name) => sizes[name].name;
  const total = Math.round((sizes['quadrovex.wasm'].bytes + sizes['quadrovex.js'].bytes) / 1024);
  const opened = await openPage('?clock=0', { init: [() => {
    window.overlayTexts = [];
    new MutationObserver(() => {
      const text = document.getElementById('overlay-text')?.textContent;
      if (text && window.overlayTexts.at(-1) !== text) {
        window.overlayTexts.push(text);
      }
    }).observe(document, { subtree: true, childList: true, characterData: true });
  }] });
  const { page } = opened;
  const encodings = {};
  page.on('response', (response) => { encodings[path.basename(response.url())] = response.headers()['content-encoding']; });
  await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null);
  const texts = await page.evaluate(() => window.overlayTexts);
  assert.ok(texts.includes(`Loading: ${total} KB of ${total} KB`), `the overlay said: ${texts}`);
  assert.ok(texts.some((text) => /^Loading: \d+ KB of \d+ KB$/.test(text)));
  assert.equal(await page.isVisible('#overlay'), false, 'the overlay goes with the first frame');
  await page.reload();
  await page.waitForFunction(() => window.quadrovex.firstFrameMs !== null);
  assert.match(encodings[served('quadrovex.wasm')] ?? '', /^(br|gzip)$/, 'the program travels compressed');
  await closePage(opened);

  for (const [file, status] of [['quadrovex.wasm', 404], ['quadrovex.js', 500]]) {
    const failing = await context.newPage();
    await failing.route(`**/${served(file)}`, (route) => route.fulfill({ status, body: 'no' }));
    await failing.goto(`${origin}/`);
    await failing.waitForFunction(() => window.quadrovex.loadError !== null);
    const shown = await failing.textContent('#overlay');
    assert.match(shown, new RegExp(`Could not load ${file.replace('.', '\\.')}: the server answered ${status}`));
    assert.match(shown, /tools\/web-serve\.sh/);
    assert.ok(await failing.isVisible('#overlay'));
    await failing.close();
  }

  // From disk, in a context of its own: the page's server is not there.
  const disk = await browser.newContext();
  const fromDisk = await disk.newPage();
  await fromDisk.addInitScript(keepAudioContexts);
  await fromDisk.goto('file://' + path.join(site, 'index.html'));
  await fromDisk.waitForFunction(() => window.quadrovex.loadError !== null);
  assert.match(await fromDisk.textContent('#overlay'), /opened from a file.*tools\/web-serve\.sh/);
  assert.deepEqual(await fromDisk.evaluate(() => [...document.querySelectorAll('button')].filter((b) => !b.disabled)
    .map((b) => b.id || b.textContent)), [], 'no button works from disk');
  await fromDisk.keyboard.press('Space');
  await fromDisk.mouse.click(10, 10);
  assert.equal(await fromDisk.evaluate(() => window.audioContexts.length), 0, 'no key starts the sound');
  await disk.close();
});

test('web-serve serves the site alone, compressed where the request allows it', async () => {
  const file = (name) => fs.readFileSync(path.join(site, name));
  const wasmName = JSON.parse(file('site.json')).files['quadrovex.wasm'].name;
  const index = await get('/');
  assert.equal(index.status, 200);
  assert.equal(index.headers['content-type'], 'text/html; charset=utf-8');
  assert.ok(index.body.equals(file('index.html')));
  for (const [accept, encoding, unpack] of [
    ['', undefined, (body) => body],
    ['gzip, deflate', 'gzip', zlib.gunzipSync],
    ['gzip;q=0, br', 'br', zlib.brotliDecompressSync],
    ['br;q=0, gzip;q=0.5', 'gzip', zlib.gunzipSync],
  ]) {
    const wasm = await get(`/${wasmName}`, { 'Accept-Encoding': accept });
    assert.equal(wasm.status, 200);
    assert.equal(wasm.headers['content-type'], 'application/wasm');
    assert.equal(wasm.headers['content-encoding'], encoding, `Accept-Encoding: ${accept}`);
    assert.ok(unpack(wasm.body).equals(file(wasmName)), `the program, for Accept-Encoding: ${accept}`);
  }
  for (const refused of ['/cmake/CMakeCache.txt', '/../cmake/CMakeCache.txt', '/%2e%2e/cmake/CMakeCache.txt',
                         '/.cmake/CMakeCache.txt', '/site/', '/index.html/', `/${wasmName}.gz`, '//etc/passwd',
                         '/quadrovex.wasm']) {
    assert.equal((await get(refused)).status, 404, refused);
  }
  // Nothing in the site folder but the site.
  const listed = Object.values(JSON.parse(file('site.json')).files).map(({ name }) => name);
  const expected = new Set(['site.json', ...listed.flatMap((name) => [name, `${name}.gz`, `${name}.br`])]);
  assert.deepEqual(fs.readdirSync(site).filter((name) => !expected.has(name)), []);
  // The build tree is no site.
  let refusedServer;
  await assert.rejects(startServer(options.output, (child) => { refusedServer = child; }),
                       (error) => error.code === 1 && /no page in/.test(error.seen));
  refusedServer.kill();
});
