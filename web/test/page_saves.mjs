// What the tests of the page's rewinds and saves share: the page's saves
// as the browser keeps them, made and waited for, and journals cut at an
// instant of their course.
import { crc32, until } from './page_harness.mjs';

// The newest of the page's saves, or null.
export function newestSave(page) {
  return page.evaluate(() => QuadrovexSaves.all().at(-1) ?? null);
}

// F2: until the page keeps a new save; returns it.
export async function saveWithF2(page, what) {
  const before = JSON.stringify(await newestSave(page));
  await page.keyboard.press('F2');
  return until(`${what}: a new save in the browser's storage`, async () => {
    const save = await newestSave(page);
    return JSON.stringify(save) !== before && save;
  });
}

// Where a journal (as Latin-1 text) ends: its last record's host call and
// time, in microseconds.
export function endOf(journal) {
  const [, call, timeUs] = /^(?:stop|exit) (\d+) (\d+)/m.exec(journal.split('\n').at(-3)) ?? [];
  return { call: Number(call), timeUs: Number(timeUs) };
}

// The course of journal up to the start of host call end.call, stopped
// there as a save stops: what the run had done at that instant, exactly.
export function cutAt(journal, end, message = 'cut') {
  const records = journal.split('\n').filter((line) => !/^(stop|exit|crc32) /.test(line) && line !== '')
    .filter((line) => !line.startsWith('key ') || Number(line.split(' ')[1]) < end.call);
  const lines = Buffer.from([...records, `stop ${end.call} ${end.timeUs} 0 ${message}`, ''].join('\n'), 'latin1');
  return Buffer.concat([lines, Buffer.from(`crc32 ${crc32(lines)}\n`)]);
}
