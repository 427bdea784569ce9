// The page of a program of one's own, built with emcmake against the
// installed kit for the browser, plays as the program's native build runs
// headless on the same keys: the same standard output and exit status,
// and at the same virtual instant the screen its --vram wrote, each pixel
// through the DAC.
//
//   node test/kit_page_test.mjs --output DIR --vram SCREEN --stdout OUTPUT
// (the page in DIR/site; SCREEN the native run's --vram 500:SCREEN on the
// keys "1000 tap space", OUTPUT what it printed)
import {
  assert, assertSamePicture, closePage, fs, keyQuery, openPage, options, pictureFromDataUrl, runEnd, test
} from './page_harness.mjs';

// Screen bytes, then the DAC's 256 six-bit entries, as --vram writes them;
// as RGB, each six-bit level widened as the screen's pictures widen it.
function pictureOfVram(bytes) {
  assert.equal(bytes.length, 320 * 200 + 768, 'the --vram file is a mode-13h screen and its DAC');
  const dac = bytes.subarray(320 * 200);
  const widen = (level) => (level << 2) | (level >> 4);
  const rgb = Buffer.alloc(320 * 200 * 3);
  for (let i = 0; i < 320 * 200; ++i) {
    for (let channel = 0; channel < 3; ++channel) {
      rgb[i * 3 + channel] = widen(dac[bytes[i] * 3 + channel] & 63);
    }
  }
  return { width: 320, height: 200, rgb };
}

test('the page of a program built against the installed kit draws what its native build draws', async () => {
  const expected = pictureOfVram(fs.readFileSync(options.vram));
  const opened = await openPage(keyQuery({ fast: 1, clock: 0, keys: '1000 tap space\n', snapshot: 500 }));
  const end = await runEnd(opened.page, 60000);
  assert.equal(end.exitStatus, 0, end.message);
  assert.equal(end.output, fs.readFileSync(options.stdout, 'latin1'));
  assert.equal(await opened.page.title(), 'Pattern');
  assertSamePicture(pictureFromDataUrl(end.snapshot), expected, 'the pattern at 500 ms');
  await closePage(opened);
});
