// Saves in the page: F2 keeps the game as it stands in the browser's
// storage, the last 10, each a journal that replays natively to the screen
// the page showed; F4 loads the newest, paused at its instant, a damaged
// one refused while the game goes on, and a journal of the native program
// loads as well. Run by browser_test.mjs.
import {
  assert, assertSamePicture, canvasPicture, closePage, decodePng, fs, holdUntil, machineMs, machineRuns, native,
  openPage, path, paused, programLooks, runHeadless, scratch, shipEnd, spawnSync, test, until
} from './page_harness.mjs';

// Ten saves kept from before, the newest damaged as a window's can be.
function seedSaves() {
  const journal = 'QVXJ 1\nclock 9\nkey 2 zz 39\n';
  const saves = Array.from({ length: 10 }, (_, i) => ({ savedAt: `2026-01-0${i}T00:00:00Z`, instantMs: i, journal }));
  localStorage.setItem('quadrovex-saves', JSON.stringify(saves));
}

const statusHas = (page, pattern) => async () => pattern.test(await page.textContent('#status'));

test('F2 saves into the browser a journal that replays natively; F4 loads the newest, paused there', async () => {
  const opened = await openPage('?clock=0', { init: [seedSaves] });
  const { page } = opened;
  await page.click('#screen');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  await page.keyboard.press('F4');
  await until('the damaged save refused', statusHas(page, /Not loaded: save:\d+: /));
  await machineRuns(page, 500, 'the game going on after the refusal');

  await holdUntil(page, ['ArrowRight'], 'the ship moved right', (end) => end > 160);
  await page.keyboard.press('Pause');
  await until('the pause', () => paused(page));
  await page.keyboard.press('F2');
  await until('the save', statusHas(page, /Saved \d+:\d\d\.\d/));
  const saved = await canvasPicture(page);
  const saves = await page.evaluate(() => QuadrovexSaves.all());
  assert.equal(saves.length, 10, 'the last 10 kept');
  const newest = saves[9];
  assert.notEqual(newest.journal, saves[8].journal, 'the newest is the one just made');
  const headless = runHeadless({ journal: { name: 'page.qvxj', text: Buffer.from(newest.journal, 'latin1') },
                                 snapshot: 'end' });
  assert.equal(headless.status, 0, headless.errors);
  assertSamePicture(headless.picture, saved, 'the page\'s save replayed natively, at its end');

  await page.keyboard.press('Pause');
  await until('the game to go on', async () => !(await paused(page)));
  await holdUntil(page, ['ArrowLeft'], 'the ship moved left', (end) => end < 100);
  await page.click('#load');
  await until('the load', async () => (await paused(page)) &&
              /^Loaded \d+:\d\d\.\d \u00b7 Pause goes on$/.test(await page.textContent('#note')));
  await programLooks(page, 1, 'the paused program');
  assert.equal(await machineMs(page), newest.instantMs, 'paused at the save\'s instant');
  assertSamePicture(await canvasPicture(page), saved, 'the screen of the save');
  await closePage(opened);
});

// A run the native program cut at 4 s, its journal kept as a save: the
// page loads the native run's course, paused on its last screen.
test('a journal the native program made loads in the page, paused on the screen it ended on', async () => {
  const folder = fs.mkdtempSync(path.join(scratch, 'native-save-'));
  fs.writeFileSync(path.join(folder, 'keys.txt'), '500 tap space\n1500 down right\n2500 up right\n');
  const cut = spawnSync(native, ['--headless', '--clock', '5', '--keys', 'keys.txt', '--until', '4000', '--record',
                                 'native.qvxj', '--snapshot', 'end:end.png'], { cwd: folder, encoding: 'latin1' });
  assert.equal(cut.status, 3, cut.stderr);
  const journal = fs.readFileSync(path.join(folder, 'native.qvxj')).toString('latin1');
  const saves = JSON.stringify([{ savedAt: new Date().toISOString(), instantMs: 4000, journal }]);
  const opened = await openPage('?clock=0', { init: [`localStorage.setItem('quadrovex-saves', ${JSON.stringify(saves)});`] });
  const { page } = opened;
  await until('the story', async () => (await canvasPicture(page)).width === 720);
  await page.click('#screen');
  await page.keyboard.press('F4');
  await until('the load', async () => (await paused(page)) && /^Loaded /.test(await page.textContent('#note')))
  await programLooks(page, 1, 'the paused program');
  assert.equal(await machineMs(page), 4000, 'paused where the native run was cut');
  assertSamePicture(await canvasPicture(page), decodePng(fs.readFileSync(path.join(folder, 'end.png'))),
                    'the native run\'s last screen');
  await closePage(opened);
});
