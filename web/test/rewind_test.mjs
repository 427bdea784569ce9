// Going back in the page, as in the window: Backspace and the Rewind
// button rewind 5 seconds of play and pause there, Backspace never
// reaching the game. Run by browser_test.mjs.
import {
  assert, assertSamePicture, canvasPicture, closePage, holdUntil, machineMs, machineRuns, openPage, paused, programLooks,
  recordTakenKeys, runEnd, runHeadless, shipEnd, takenKeys, test, until
} from './page_harness.mjs';

const rewoundNote = /^Rewound to \d+:\d\d\.\d \u00b7 Pause goes on \u00b7 Backspace goes further back$/;

// Until the page stands paused after a rewind; returns the machine's clock
// there, as the program tells it at its next look at the page's events.
async function rewound(page, what) {
  await until(what, async () => (await paused(page)) && rewoundNote.test(await page.textContent('#note')));
  await programLooks(page, 1, `${what}: the paused program`);
  return machineMs(page);
}

test('Backspace and Rewind go back 5 seconds onto the screen the game showed there, and pause', async () => {
  const opened = await openPage('?clock=0', { init: [recordTakenKeys] });
  const { page } = opened;
  await page.click('#screen');
  await page.keyboard.press('Space');
  await until('the play screen', () => shipEnd(page));
  await holdUntil(page, ['ArrowRight'], 'the ship moved right', (end) => end > 160);
  await machineRuns(page, 6000, 'play after the move');
  const before = await machineMs(page);
  await page.keyboard.press('Backspace');
  const first = await rewound(page, 'the rewind by Backspace');
  assert.ok(first <= before - 5000 && first > before - 5500, `rewound from ${before} ms to ${first} ms`);
  const taken = await takenKeys(page);
  assert.ok(taken.includes('800'), `the rewind taken: ${taken}`);
  assert.ok(!taken.some((event) => (parseInt(event, 16) & 0xFF) === 0x0E), `Backspace never reached the game: ${taken}`);

  await page.click('#rewind');
  const second = await rewound(page, 'the rewind by the button, further back');
  assert.ok(second < first && second >= first - 5500, `rewound again from ${first} ms to ${second} ms`);
  const secondPicture = await canvasPicture(page);
  await page.click('#pause');
  await until('the game to go on', async () => !(await paused(page)));
  assert.equal(await page.isVisible('#note'), false, 'the note goes with the pause');
  await programLooks(page, 2, 'play after the pause');
  await page.keyboard.press('KeyQ');
  const end = await runEnd(page, 30000);

  // The journal is the course finally played, the same as the first up
  // to the second rewind's instant: headless shows there what the page
  // showed.
  const journal = { name: 'rewound.qvxj', text: end.journal };
  assertSamePicture(secondPicture, runHeadless({ journal, snapshot: Math.ceil(second) }).picture,
                    `the screen at ${second} ms`);
  await closePage(opened);
});
