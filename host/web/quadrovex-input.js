// What the page's keys, touches and game controllers send to the PC
// keyboard, as set-1 scan codes of a US PC keyboard. The page script queues
// them for the program; nothing here touches the page, so node can load
// this file for its tests.
//
// A key in the queue is a number: the make code, 0x100 for the keys that
// send the 0xE0 prefix first, 0x200 for a press (absent for a release).
//
// Keys are placed by their symbol where the game reads a character and by
// their position where it reads a key: a key that types a character a US
// keyboard has (KeyboardEvent.key) goes in as the key that types it there,
// with Shift pressed or released around it as the US keyboard needs it (a
// German "+" arrives as Shift and "="); the others, the arrows, the keypad
// and the keys that type nothing, keep their position (KeyboardEvent.code).
// A symbol the US keyboard has no key for (or a dead key) keeps its
// position too, unless that position types one of the game's own characters
// there, which the symbol is not: then it sends nothing, so that a German
// "ß" does not slow the game as "-" would.
'use strict';

const QuadrovexInput = (() => {
  const extended = 0x100;
  const down = 0x200;

  const positions = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f,
    BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d,
    Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37,
    AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a, IntlBackslash: 0x56,
    Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, NumpadSubtract: 0x4a,
    Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, NumpadAdd: 0x4e,
    Numpad1: 0x4f, Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53,
    NumpadEnter: extended | 0x1c, ControlRight: extended | 0x1d, NumpadDivide: extended | 0x35,
    AltRight: extended | 0x38, Home: extended | 0x47, ArrowUp: extended | 0x48,
    PageUp: extended | 0x49, ArrowLeft: extended | 0x4b, ArrowRight: extended | 0x4d,
    End: extended | 0x4f, ArrowDown: extended | 0x50, PageDown: extended | 0x51,
    Insert: extended | 0x52, Delete: extended | 0x53,
  };
  ['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'].forEach((row, index) => {
    const first = [0x10, 0x1e, 0x2c][index];
    [...row].forEach((letter, column) => { positions['Key' + letter] = first + column; });
  });
  [...'1234567890'].forEach((digit, column) => { positions['Digit' + digit] = 0x02 + column; });
  for (let n = 1; n <= 10; ++n) {
    positions['F' + n] = 0x3a + n;
  }

  const leftShift = positions.ShiftLeft;
  const rightShift = positions.ShiftRight;

  // The US keyboard's symbols: the key that types each, and whether Shift
  // must be down (letters take whatever Shift and Caps Lock make of them).
  const symbols = new Map([[' ', { scan: positions.Space, shift: null }]]);
  const symbolRows = [
    ['`1234567890-=', '~!@#$%^&*()_+', [positions.Backquote, ...[...'1234567890'].map((d) => positions['Digit' + d]),
      positions.Minus, positions.Equal]],
    ['[]\\', '{}|', [positions.BracketLeft, positions.BracketRight, positions.Backslash]],
    [';\'', ':"', [positions.Semicolon, positions.Quote]],
    [',./', '<>?', [positions.Comma, positions.Period, positions.Slash]],
  ];
  for (const [plain, shifted, scans] of symbolRows) {
    scans.forEach((scan, i) => {
      symbols.set(plain[i], { scan, shift: false });
      symbols.set(shifted[i], { scan, shift: true });
    });
  }
  for (const letter of 'abcdefghijklmnopqrstuvwxyz') {
    const scan = positions['Key' + letter.toUpperCase()];
    symbols.set(letter, { scan, shift: null });
    symbols.set(letter.toUpperCase(), { scan, shift: null });
  }

  // Where the game's characters (+ = - _ q t and space) are typed on a US
  // keyboard.
  const gameCharacterKeys = new Set([positions.Equal, positions.Minus, positions.KeyQ, positions.KeyT, positions.Space]);

  // The keyboard as the page has pressed it on the PC: each key held (by
  // its KeyboardEvent.code or a name of the page's own) with the scan code
  // it went in as, so that its release matches its press.
  class Keyboard {
    constructor() {
      this.held = new Map();
    }

    heldShifts() {
      return [...new Set(this.held.values())].filter((scan) => scan === leftShift || scan === rightShift);
    }

    // A symbol typed on the US keyboard, with Shift made right around it.
    typeSymbol(name, symbol) {
      const { scan, shift } = symbols.get(symbol);
      const shifts = this.heldShifts();
      const sent = [];
      if (shift === true && shifts.length === 0) {
        sent.push(leftShift | down, scan | down, leftShift);
      } else if (shift === false && shifts.length > 0) {
        sent.push(...shifts, scan | down, ...shifts.map((held) => held | down));
      } else {
        sent.push(scan | down);
      }
      this.held.set(name, scan);
      return sent;
    }

    // A key pressed where it sits.
    pressPosition(name, scan) {
      this.held.set(name, scan);
      return [scan | down];
    }

    // The keys a KeyboardEvent's press (and each of its repeats) sends.
    press({ key, code }) {
      const position = positions[code];
      if (symbols.has(key) && !code.startsWith('Numpad')) {
        return this.typeSymbol(code, key);
      }
      if (position === undefined || gameCharacterKeys.has(position)) {
        return [];
      }
      return this.pressPosition(code, position);
    }

    // The release of whatever the key went in as.
    release(name) {
      const scan = this.held.get(name);
      if (scan === undefined) {
        return [];
      }
      this.held.delete(name);
      return [scan];
    }

    // Every key let go, as when the page loses the focus.
    releaseAll() {
      const sent = [...new Set(this.held.values())];
      this.held.clear();
      return sent;
    }
  }

  // Game controllers (the Gamepad API's standard mapping): the D-pad and the
  // left stick are the grey arrows, the south button the space bar, all the
  // pads together, as in the window. A stick's direction goes down past half
  // way and up only back inside three eighths, so that a stick held near the
  // threshold does not chatter.
  const stickPress = 0.5;
  const stickRelease = 0.375;
  const padKeys = [
    { scan: positions.ArrowUp, button: 12, axis: 1, sign: -1 },
    { scan: positions.ArrowDown, button: 13, axis: 1, sign: 1 },
    { scan: positions.ArrowLeft, button: 14, axis: 0, sign: -1 },
    { scan: positions.ArrowRight, button: 15, axis: 0, sign: 1 },
    { scan: positions.Space, button: 0, axis: null },
  ];

  class Gamepads {
    constructor() {
      this.sticks = new Map();  // a pad's index: which of its stick's directions are down
      this.down = padKeys.map(() => false);
    }

    // The keys that go down or up since the last look, given the pads now
    // connected (navigator.getGamepads(): an array with null gaps).
    update(pads) {
      const now = padKeys.map(() => false);
      const seen = new Set();
      for (const pad of pads) {
        if (!pad || pad.connected === false) {
          continue;
        }
        seen.add(pad.index);
        const stick = this.sticks.get(pad.index) ?? padKeys.map(() => false);
        padKeys.forEach(({ button, axis, sign }, i) => {
          if (axis !== null) {
            const lean = sign * (pad.axes[axis] ?? 0);
            stick[i] = stick[i] ? lean >= stickRelease : lean >= stickPress;
          }
          now[i] = now[i] || stick[i] || Boolean(pad.buttons[button]?.pressed);
        });
        this.sticks.set(pad.index, stick);
      }
      for (const index of this.sticks.keys()) {
        if (!seen.has(index)) {
          this.sticks.delete(index);
        }
      }
      const sent = [];
      padKeys.forEach(({ scan }, i) => {
        if (now[i] !== this.down[i]) {
          sent.push(scan | (now[i] ? down : 0));
        }
      });
      this.down = now;
      return sent;
    }
  }

  return { extended, down, positions, Keyboard, Gamepads };
})();

if (typeof module === 'object') {
  module.exports = QuadrovexInput;
}
