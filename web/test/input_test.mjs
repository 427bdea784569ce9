// The page's input rules without a browser: which scan codes a key, a
// touch or a game controller sends (host/web/quadrovex-input.js).
//
//   node test/input_test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Keyboard, Gamepads } = require('../../host/web/quadrovex-input.js');

const hex = (keys) => keys.map((key) => key.toString(16));

// Each case: the keys pressed in order (held ones stay down), and what the
// last one's press and release send. 2a/36 are the Shift keys, 0x200 a
// press, 0x100 the 0xE0 prefix.
test('a key sends what the same symbol sends on a US keyboard, Shift made or undone around it', () => {
  const cases = [
    ['US "+": Shift held, then "="', [['Shift', 'ShiftLeft'], ['+', 'Equal']], ['20d'], ['d']],
    ['US "=" alone', [['=', 'Equal']], ['20d'], ['d']],
    ['German "+", unshifted on its own key', [['+', 'BracketRight']], ['22a', '20d', '2a'], ['d']],
    ['German "=": Shift+0, and US "=" wants no Shift', [['Shift', 'ShiftRight'], ['=', 'Digit0']],
      ['36', '20d', '236'], ['d']],
    ['German "-", on the US slash key', [['-', 'Slash']], ['20c'], ['c']],
    ['German "_": Shift+slash key', [['Shift', 'ShiftLeft'], ['_', 'Slash']], ['20c'], ['c']],
    ['both Shifts held for "="', [['Shift', 'ShiftLeft'], ['Shift', 'ShiftRight'], ['=', 'Digit0']],
      ['2a', '36', '20d', '22a', '236'], ['d']],
    ['French "q", where the US "a" is', [['q', 'KeyA']], ['210'], ['10']],
    ['French "a", where the US "q" is', [['a', 'KeyQ']], ['21e'], ['1e']],
    ['a capital "Q" as the US Q key, Shift as it is', [['Shift', 'ShiftLeft'], ['Q', 'KeyA']], ['210'], ['10']],
    ['German "t"', [['t', 'KeyT']], ['214'], ['14']],
    ['space', [[' ', 'Space']], ['239'], ['39']],
    ['German "ß" where the US "-" is: not the game\'s "-"', [['ß', 'Minus']], [], []],
    ['a dead key where the US "=" is', [['Dead', 'Equal']], [], []],
    ['"é" where the US "2" is keeps its place', [['é', 'Digit2']], ['203'], ['3']],
    ['the arrows by their place', [['ArrowLeft', 'ArrowLeft']], ['34b'], ['14b']],
    ['the keypad by its place, "+" included', [['+', 'NumpadAdd']], ['24e'], ['4e']],
    ['keypad 4 without Num Lock', [['ArrowLeft', 'Numpad4']], ['24b'], ['4b']],
    ['a key the PC keyboard does not have', [['Meta', 'MetaLeft']], [], []],
  ];
  for (const [what, presses, pressed, released] of cases) {
    const keyboard = new Keyboard();
    let sent = [];
    for (const [key, code] of presses) {
      sent = keyboard.press({ key, code });
    }
    assert.deepEqual(hex(sent), pressed, `${what}: press`);
    assert.deepEqual(hex(keyboard.release(presses.at(-1)[1])), released, `${what}: release`);
  }
});

test('a release matches its press, whatever Shift did in between; losing the focus lets go of all', () => {
  const keyboard = new Keyboard();
  keyboard.press({ key: 'Shift', code: 'ShiftLeft' });
  keyboard.press({ key: '_', code: 'Minus' });
  assert.deepEqual(hex(keyboard.release('ShiftLeft')), ['2a']);
  assert.deepEqual(hex(keyboard.release('Minus')), ['c'], 'the "_" key lets go of the key it pressed');
  assert.deepEqual(keyboard.release('Minus'), [], 'a key released twice sends one release');
  keyboard.press({ key: 'ArrowRight', code: 'ArrowRight' });
  keyboard.press({ key: '+', code: 'BracketRight' });
  assert.deepEqual(hex(keyboard.press({ key: '+', code: 'BracketRight' })), ['22a', '20d', '2a'], 'a repeat');
  assert.deepEqual(hex(keyboard.releaseAll()).sort(), ['14d', 'd']);
  assert.deepEqual(keyboard.releaseAll(), []);
});

test('the page\'s own keys hold and type like the keyboard\'s', () => {
  const keyboard = new Keyboard();
  assert.deepEqual(hex(keyboard.pressPosition('touch left', 0x14b)), ['34b']);
  assert.deepEqual(hex(keyboard.typeSymbol('touch faster', '+')), ['22a', '20d', '2a']);
  assert.deepEqual(hex(keyboard.release('touch faster')), ['d']);
  assert.deepEqual(hex(keyboard.release('touch left')), ['14b']);
});

function pad(index, { axes = [0, 0], pressed = [] } = {}) {
  const buttons = Array.from({ length: 17 }, (_, i) => ({ pressed: pressed.includes(i), value: 0 }));
  return { index, connected: true, axes, buttons };
}

test('game controllers: the D-pad and the stick as arrows with a dead zone, the south button as space', () => {
  const pads = new Gamepads();
  const steps = [
    ['nothing held', [pad(0)], []],
    ['the stick inside the dead zone', [pad(0, { axes: [0.49, 0] })], []],
    ['the stick past half way', [pad(0, { axes: [0.5, 0] })], ['34d']],
    ['back to three eighths: still held', [pad(0, { axes: [0.375, 0] })], []],
    ['inside three eighths: let go', [pad(0, { axes: [0.37, 0] })], ['14d']],
    ['up on the stick', [pad(0, { axes: [0, -0.8] })], ['348']],
    ['down on the D-pad and the south button', [pad(0, { pressed: [13, 0] })], ['148', '350', '239']],
    ['a second pad holds down too', [pad(0), pad(1, { pressed: [13] })], ['39']],
    ['a gap in the list, the second pad gone', [null, null], ['150']],
    ['left on the D-pad and the stick of two pads', [pad(0, { pressed: [14] }), pad(1, { axes: [-0.9, 0] })], ['34b']],
    ['one lets go, the other holds', [pad(0), pad(1, { axes: [-0.9, 0] })], []],
    ['the pad holding it disconnects', [pad(0)], ['14b']],
  ];
  for (const [what, connected, sent] of steps) {
    assert.deepEqual(hex(pads.update(connected)), sent, what);
  }
});
