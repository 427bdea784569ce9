// Going back in the page, as in the window: Backspace and the Rewind
// button rewind 5 seconds of play and pause there, Backspace never
// reaching the game, and the page stands on exactly the screen the run
// showed at that instant. Run by browser_test.mjs.
import {
  assert, assertSamePicture, canvasPicture, closePage, holdUntil, machineMs, machineRuns, openPage, paused, programLooks,
  recordTakenKeys, runEnd, runHeadless, shipEnd, takenKeys, test, until
} from './page_harness.mjs';
import { cutAt, endOf, saveWithF2 } from './page_saves.mjs';

const rewoundNote = /^Rewound to \d+:\d\d\.\d \u00b7 Pause goes on \u00b7 Backspace goes further back$/;

// Until the page stands paused after a rewind, the program looking at the
// page's events there.
async function rewound(page, what) {
  await until(what, async () => (await paused(page)) && rewoundNote.test(await page.textContent('#note')));
  await programLooks(page, 1, `${what}: the paused program`);
}

// The instant a rewind lands on is the start of a host call, in
// microseconds: the page's save there names it exactly (its stop record),
// and the course before the rewind, cut at that very point, replays
// natively to the screen the run showed there.
async function rewindFrom(page, press, what) {
  const course = await saveWithF2(page, `${what}: the course before`);
  const fromUs = Math.round((await machineMs(page)) * 1000);
  await press();
  await rewound(page, what);
  const landed = endOf((await saveWithF2(page, `${what}: where it landed`)).journal);
  assert.equal(Math.round((await machineMs(page)) * 1000), landed.timeUs, `${what}: the page's clock stands there`);
  assert.ok(landed.timeUs <= fromUs - 5e6 && landed.timeUs > fromUs - 5.5e6,
            `${what}: from ${fromUs} us to ${landed.timeUs} us`);
  const native = runHeadless({ journal: { name: 'course.qvxj', text: cutAt(course.journal, landed) }, snapshot: 'end' });
  assert.equal(native.status, 0, native.errors);
  const picture = await canvasPicture(page);
  assertSamePicture(picture, native.picture, `${what}: the screen at ${landed.timeUs} us`);
  return { landed, picture };
}

test('Backspace and Rewind go back 5 seconds onto the screen the run showed at that instant, and pause', async () => {
  const opened = await openPage('?clock=0', { init: [recordTakenKeys] });
  const { page } = opened;
  await page.click('#screen');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  await holdUntil(page, ['ArrowRight'], 'the ship moved right', (end) => end > 160);
  await machineRuns(page, 6000, 'play after the move');
  await holdUntil(page, ['ArrowLeft'], 'the ship moved left', (end) => end < 120);
  await page.keyboard.press('Pause');
  await until('the pause', () => paused(page));

  await rewindFrom(page, () => page.keyboard.press('Backspace'), 'the rewind by Backspace');
  const taken = await takenKeys(page);
  assert.ok(taken.includes('800'), `the rewind taken: ${taken}`);
  assert.ok(!taken.some((event) => (parseInt(event, 16) & 0xFF) === 0x0E), `Backspace never reached the game: ${taken}`);
  await rewindFrom(page, () => page.click('#rewind'), 'the rewind by the button, further back');

  // On from there, and back again into what was played after the rewind.
  await page.click('#pause');
  await until('the game to go on', async () => !(await paused(page)));
  assert.equal(await page.isVisible('#note'), false, 'the note goes with the pause');
  await holdUntil(page, ['ArrowRight'], 'the ship moved right again', (end) => end > 160);
  await machineRuns(page, 5500, 'play after the rewinds');
  await page.keyboard.press('Pause');
  await until('the pause after the rewinds', () => paused(page));
  const last = await rewindFrom(page, () => page.keyboard.press('Backspace'), 'the rewind after playing on');

  await page.keyboard.press('Pause');
  await until('the game to go on again', async () => !(await paused(page)));
  await programLooks(page, 2, 'play after the pause');
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);
  // The journal is the course finally played: up to the last rewind's
  // instant it shows what the page showed there.
  const native = runHeadless({ journal: { name: 'played.qvxj', text: cutAt(end.journal, last.landed) }, snapshot: 'end' });
  assertSamePicture(last.picture, native.picture, 'the course finally played, at the last rewind');
  await closePage(opened);
});
