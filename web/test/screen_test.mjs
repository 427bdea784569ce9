// The ways the page draws its canvas, in a real browser: WebGL and the 2D
// canvas show the same pixels, which are the native runner's, and a page
// in a browser without WebGL draws on the 2D canvas. Run by
// browser_test.mjs.
import {
  assert, assertSamePicture, canvasPicture, closePage, decodePng, fs, keyQuery, native, openPage, path, runEnd,
  runHeadless, scratch, spawnSync, test
} from './page_harness.mjs';

// A browser without WebGL, as the page sees one.
function noWebgl() {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return /webgl/.test(kind) ? null : getContext.call(this, kind, ...rest);
  };
}

// The native runner's screen memory and DAC at a moment of play, and its
// pictures of that moment and of the story before it.
function nativeScreens() {
  const folder = fs.mkdtempSync(path.join(scratch, 'screens-'));
  fs.writeFileSync(path.join(folder, 'keys'), '1000 tap space\n');
  const result = spawnSync(native, ['--headless', '--clock', '0', '--keys', 'keys', '--vram', '3000:play.vram',
                                    '--snapshot', '3000:play.png', '--snapshot', '500:story.png'],
                           { cwd: folder, encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
  const vram = fs.readFileSync(path.join(folder, 'play.vram'));
  const picture = (name) => decodePng(fs.readFileSync(path.join(folder, name)));
  return { pixels: vram.subarray(0, 64000), dac: vram.subarray(64000), play: picture('play.png'),
           story: picture('story.png') };
}

// 6-bit DAC entries as the 8-bit colours the page is given.
function coloursOf(dac) {
  return Buffer.from(dac.map((value) => (value << 2) | (value >> 4)));
}

function indexedPicture(pixels, colours) {
  const rgb = Buffer.alloc(pixels.length * 3);
  pixels.forEach((index, at) => colours.copy(rgb, at * 3, index * 3, index * 3 + 3));
  return { width: 320, height: 200, rgb };
}

test('WebGL shows what the 2D canvas shows, the native runner\'s pixels: play, a fade, the text screen', async () => {
  const screens = nativeScreens();
  assert.ok(new Set(screens.pixels).size > 8, 'the moment of play has a picture with colours to look up');
  const colours = coloursOf(screens.dac);
  assertSamePicture(indexedPicture(screens.pixels, colours), screens.play, 'the indices through the colours');
  // Half way through a fade to black, the screen as it was.
  const fadedColours = coloursOf(screens.dac.map((value) => value >> 1));
  const opened = await openPage(keyQuery({ fast: 1, clock: 0 }));
  const { page } = opened;
  // Both ways are given the same parts of one memory, as the program gives
  // them: offsets, 0 for a part as it was.
  await page.evaluate(({ pixels, colours, story }) => {
    const heap = new Uint8Array(16 + 64000 + 768 + story.length);
    heap.set(pixels, 16);
    heap.set(colours, 16 + 64000);
    heap.set(story, 16 + 64000 + 768);
    const screens = ['webgl', '2d'].map((way) => {
      const canvas = document.createElement('canvas');
      canvas.id = `drawn-${way}`;
      document.body.append(canvas);
      return new QuadrovexScreen.Screen(canvas, () => {}, way);
    });
    window.drawnBoth = { heap, screens };
  }, { pixels: [...screens.pixels], colours: [...colours], story: [...screens.story.rgb] });
  assert.deepEqual(await page.evaluate(() => window.drawnBoth.screens.map((screen) => screen.kind)), ['webgl', '2d']);
  const shown = async (what, expected) => {
    for (const way of ['webgl', '2d']) {
      assertSamePicture(await canvasPicture(page, `#drawn-${way}`), expected, `${what}, drawn with ${way}`);
    }
  };
  await page.evaluate(() => window.drawnBoth.screens.forEach((screen) => screen.showIndexed(window.drawnBoth.heap,
                                                                                              16, 16 + 64000)));
  await shown('the moment of play', screens.play);
  await page.evaluate((faded) => {
    window.drawnBoth.heap.set(faded, 16 + 64000);
    window.drawnBoth.screens.forEach((screen) => screen.showIndexed(window.drawnBoth.heap, 0, 16 + 64000));
  }, [...fadedColours]);
  await shown('the fade, its colours alone changed', indexedPicture(screens.pixels, fadedColours));
  await page.evaluate(() => window.drawnBoth.screens.forEach((screen) => screen.show(window.drawnBoth.heap,
                                                                                       16 + 64000 + 768, 720, 400)));
  await shown('the text screen', screens.story);
  await closePage(opened);
});

for (const { way, query, init, drawing } of [
  { way: 'as the page chooses', query: {}, init: [], drawing: null },
  { way: 'with WebGL asked for', query: { drawing: 'webgl' }, init: [], drawing: 'webgl' },
  { way: 'in a browser without WebGL', query: { drawing: 'webgl' }, init: [noWebgl], drawing: '2d' },
]) {
  test(`a fast run ends on the native runner's screen, drawn ${way}`, async () => {
    const keys = '1000 tap space\n';
    const headless = runHeadless({ clock: 0, keys, snapshot: 'end' });
    const opened = await openPage(keyQuery({ fast: 1, clock: 0, keys, ...query }), { init });
    const end = await runEnd(opened.page, 60000);
    assert.equal(end.exitStatus, headless.status, end.message);
    if (drawing !== null) {
      assert.equal(await opened.page.evaluate(() => window.quadrovex.drawing), drawing);
    }
    assertSamePicture(await canvasPicture(opened.page), headless.picture, 'the final screen');
    await closePage(opened);
  });
}
