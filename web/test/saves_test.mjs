// Saves in the page: F2 keeps the game as it stands in the browser's
// storage, the last 10, each a journal that replays natively to the screen
// and the tones the page had; Download save gives it as the window names
// its saves; F4 loads the newest, paused at its instant, and Load file a
// journal the native program made; damaged ones are refused as the native
// reader refuses them, the game left as it was. Continue: a game left
// unfinished by a reload or a closed tab is offered on the next visit.
// Each test has a browser context of its own, for storage of its own. Run
// by browser_test.mjs.
import {
  assert, assertSamePicture, canvasPicture, closePage, decodePng, fs, holdUntil, machineMs, machineRuns, native,
  newContext, openPage, path, paused, programLooks, runEnd, runHeadless, scratch, setHidden, shipEnd, spawnSync, test,
  until
} from './page_harness.mjs';
import { cutAt, endOf, newestSave, saveWithF2 } from './page_saves.mjs';

const saveName = /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d+m\d\d\.\d\.qvxj$/;
const statusHas = (page, pattern) => async () => pattern.test(await page.textContent('#status'));
const loadedAt = (page) => async () => (await paused(page)) && /^Loaded \d+:\d\d\.\d \u00b7 Pause goes on$/.test(
  await page.textContent('#note'));

// Ten saves kept from before, the newest damaged as a window's can be.
function seedSaves() {
  const journal = 'QVXJ 1\nclock 9\nkey 2 zz 39\n';
  const saves = Array.from({ length: 10 }, (_, i) => ({
    savedAt: `2026-01-${String(i + 1).padStart(2, '0')}T00:00:00Z`, instantMs: i, journal }));
  localStorage.setItem('quadrovex-saves', JSON.stringify(saves));
}

async function startGame(page) {
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.click('#screen');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
}

test('F2 saves a journal that replays natively to the page\'s screen and tones; F4 loads it, paused there',
     async () => {
  const own = await newContext();
  await own.addInitScript(seedSaves);
  const opened = await openPage('?clock=0&tones=1', { on: own });
  const { page } = opened;
  await startGame(page);
  await page.keyboard.press('F4');
  await until('the damaged save refused', statusHas(page, /Not loaded: \d{4}-\d\d-\d\d_\d\d-\d\d-00_0m00\.0\.qvxj:3: /));
  await machineRuns(page, 500, 'the game going on after the refusal');
  assert.equal(await paused(page), false, 'the refusal leaves the game going');

  await holdUntil(page, ['Space', 'ArrowRight'], 'the ship moved right, firing', (end) => end > 160);
  await page.keyboard.press('Pause');
  await until('the pause', () => paused(page));
  const save = await saveWithF2(page, 'the save');
  assert.match(await page.textContent('#status'), /Saved \d+:\d\d\.\d/);
  const saved = await canvasPicture(page);
  const saves = await page.evaluate(() => QuadrovexSaves.all());
  assert.equal(saves.length, 10, 'the last 10 kept');
  assert.equal(saves[0].savedAt, '2026-01-02T00:00:00Z', 'the oldest let go');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-save')]);
  assert.match(download.suggestedFilename(), saveName);
  const file = path.join(scratch, download.suggestedFilename());
  await download.saveAs(file);
  assert.equal(fs.readFileSync(file, 'latin1'), save.journal, 'the download is the save');
  const replayed = runHeadless({ journal: { name: 'page.qvxj', text: fs.readFileSync(file) }, snapshot: 'end',
                                 tones: true });
  assert.equal(replayed.status, 0, replayed.errors);
  assertSamePicture(replayed.picture, saved, 'the page\'s save replayed natively, at its end');

  await page.keyboard.press('Pause');
  await until('the game to go on', async () => !(await paused(page)));
  await holdUntil(page, ['ArrowLeft'], 'the ship moved left', (end) => end < 100);
  await page.click('#load');
  await until('the load', loadedAt(page));
  await programLooks(page, 1, 'the paused program');
  assert.equal(Math.round((await machineMs(page)) * 1000), endOf(save.journal).timeUs, 'paused at the save\'s instant');
  assertSamePicture(await canvasPicture(page), saved, 'the screen of the save');

  // The page's tones, to the end of the game, begin with the native
  // replay's of the save, and go on from its instant.
  await page.keyboard.press('Pause');
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);
  assert.equal(end.exitStatus, 0, end.message);
  assert.ok(replayed.tones.split('\n').length > 3, `tones before the save: ${replayed.tones}`);
  assert.ok(end.tones.startsWith(replayed.tones), 'the page\'s speaker log begins with the save\'s');
  const after = end.tones.slice(replayed.tones.length).split('\n').filter((line) => line !== '');
  assert.ok(after.every((line) => Number(line.split(' ')[0]) >= endOf(save.journal).timeUs), after.join(', '));
  await closePage(opened);
  await own.close();
});

// A run the native program cut at 4 s, its journal chosen with Load file:
// the page loads the native run's course, paused on its last screen. The
// damaged ones are refused by name and line, the paused game left as it
// was.
test('Load file: a journal the native program made loads, paused on its last screen; damaged ones are refused',
     async () => {
  const folder = fs.mkdtempSync(path.join(scratch, 'native-save-'));
  fs.writeFileSync(path.join(folder, 'keys.txt'), '500 tap space\n1500 down right\n2500 up right\n');
  const cut = spawnSync(native, ['--headless', '--clock', '5', '--keys', 'keys.txt', '--until', '4000', '--record',
                                 'native.qvxj', '--snapshot', 'end:end.png'], { cwd: folder, encoding: 'latin1' });
  assert.equal(cut.status, 3, cut.stderr);
  const journal = fs.readFileSync(path.join(folder, 'native.qvxj'));
  const own = await newContext();
  const opened = await openPage('?clock=0', { on: own });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  const choose = async (name, buffer) => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#load-file')]);
    await chooser.setFiles({ name, mimeType: 'application/octet-stream', buffer });
  };
  await choose('native.qvxj', journal);
  await until('the load', loadedAt(page));
  await programLooks(page, 1, 'the paused program');
  assert.equal(await machineMs(page), 4000, 'paused where the native run was cut');
  const loaded = await canvasPicture(page);
  assertSamePicture(loaded, decodePng(fs.readFileSync(path.join(folder, 'end.png'))), 'the native run\'s last screen');

  const text = journal.toString('latin1');
  for (const [name, damaged] of [
    ['short.qvxj', text.slice(0, -12)],
    ['changed.qvxj', text.replace('clock 5', 'clock 6')],
    ['notes.qvxj', 'shopping list\n'],
  ]) {
    const refused = runHeadless({ journal: { name, text: Buffer.from(damaged, 'latin1') } });
    assert.equal(refused.status, 2, `${name}: ${refused.errors}`);
    await choose(name, Buffer.from(damaged, 'latin1'));
    const said = `Not loaded: ${refused.errors.trim()}`;
    await until(`${name} refused as the native reader refuses it (${said})`,
                async () => (await page.textContent('#status')).endsWith(said));
    await programLooks(page, 1, `${name}: the program after the refusal`);
    assert.ok(await paused(page), `${name}: the game stays paused`);
    assert.equal(await machineMs(page), 4000, `${name}: at the same instant`);
    assertSamePicture(await canvasPicture(page), loaded, `${name}: on the same screen`);
    await page.evaluate(() => QuadrovexPage.say(''));
  }
  await closePage(opened);
  await own.close();
});

// The course kept when the page goes, as the page will load it: natively,
// its last screen.
function nativeEnd(course) {
  const replayed = runHeadless({ journal: { name: 'continue.qvxj', text: Buffer.from(course.journal, 'latin1') },
                                 snapshot: 'end' });
  assert.equal(replayed.status, 0, replayed.errors);
  return replayed.picture;
}

async function continued(page, course, what) {
  await until(`${what}: the game loaded`, loadedAt(page));
  await programLooks(page, 1, `${what}: the paused program`);
  assert.equal(Math.round((await machineMs(page)) * 1000), endOf(course.journal).timeUs, `${what}: at its end`);
  assertSamePicture(await canvasPicture(page), nativeEnd(course), `${what}: the screen it was left on`);
}

const keptCourse = (page) => page.evaluate(() => QuadrovexSaves.course());

test('Continue: a game left by a reload or a closed tab goes on from where it was left; a finished one is gone',
     async () => {
  const own = await newContext();
  let opened = await openPage('?clock=0', { on: own });
  let { page } = opened;
  await startGame(page);
  assert.equal(await page.isVisible('#continue'), false, 'nothing to continue on a first visit');
  await holdUntil(page, ['ArrowRight'], 'the ship moved right', (end) => end > 160);
  await setHidden(page, true);
  const hidden = await until('the game kept when the page was hidden', () => keptCourse(page));
  await setHidden(page, false);
  await machineRuns(page, 500, 'play after the page was shown again');
  await page.reload();
  await until('Continue offered after the reload', () => page.isVisible('#continue'));
  const reloaded = await keptCourse(page);
  assert.ok(endOf(reloaded.journal).timeUs > endOf(hidden.journal).timeUs, 'kept again as the page went');
  assert.match(await page.textContent('#continue'), /^Continue \d+:\d\d\.\d$/);
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.keyboard.press('KeyC');
  await continued(page, reloaded, 'Continue by C after the reload');
  assert.equal(await page.isVisible('#continue'), false, 'Continue taken');

  await page.keyboard.press('Pause');
  await until('the game to go on', async () => !(await paused(page)));
  await holdUntil(page, ['ArrowLeft'], 'the ship moved left', (end) => end < 100);
  await closePage(opened);
  opened = await openPage('?clock=0', { on: own });
  ({ page } = opened);
  await until('Continue offered in a new tab', () => page.isVisible('#continue'));
  const closed = await keptCourse(page);
  assert.ok(endOf(closed.journal).timeUs > endOf(reloaded.journal).timeUs, 'kept as the tab closed');
  // The new tab's own game, not played yet, leaves the kept one alone.
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await setHidden(page, true);
  await setHidden(page, false);
  await programLooks(page, 2, 'the new tab hidden and shown');
  assert.deepEqual(await keptCourse(page), closed, 'a game not played yet is not kept');
  await page.click('#continue');
  await continued(page, closed, 'Continue by its button in a new tab');

  await page.keyboard.press('Pause');
  await page.keyboard.press('KeyQ');
  assert.equal((await runEnd(page, 30000)).exitStatus, 0);
  assert.equal(await keptCourse(page), null, 'a finished game leaves nothing to continue');
  await page.reload();
  await until('the story after the end', async () => (await canvasPicture(page)).width === 720);
  assert.equal(await page.isVisible('#continue'), false, 'no Continue after a finished game');
  await closePage(opened);
  await own.close();
});
