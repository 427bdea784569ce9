// The page around the program: the canvas it presents on, the keys typed on
// the page as a PC keyboard's scan codes, the speaker through Web Audio, and
// the run's results for whoever drives the page. The program calls these
// functions (host/web/page.cpp); the page only queues what happens while the
// program waits.
//
// Parameters, for tests and scripted runs:
//   ?clock=SECONDS   calendar time at power-on (default: now)
//   ?keys=SCRIPT     a key script, URL-encoded, one "<ms> <action> <key>" a line
//   ?fast=1          virtual time without pacing, as the headless runner; only
//                    the script types
//   ?snapshot=MS     window.quadrovex.snapshot: the screen at that virtual
//                    millisecond, as a PNG data URL
// window.quadrovex carries the program's standard output, and done and
// exitStatus once the program has ended.
'use strict';

const QuadrovexPage = (() => {
  const params = new URLSearchParams(location.search);
  const fast = params.get('fast') === '1';
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const fullscreenButton = document.getElementById('fullscreen');

  const run = {
    done: false,
    exitStatus: null,
    message: '',
    output: '',
    snapshot: null,
  };
  window.quadrovex = run;

  function programArguments() {
    const args = ['--clock', params.get('clock') ?? String(Math.floor(Date.now() / 1000))];
    if (params.has('keys')) {
      args.push('--keys', params.get('keys'));
    }
    if (fast) {
      args.push('--fast');
    }
    if (params.has('snapshot')) {
      args.push('--snapshot', params.get('snapshot'));
    }
    return args;
  }

  // Pictures: rows of RGB from the program, drawn opaque.
  function toImageData(rgb, width, height) {
    const image = new ImageData(width, height);
    const rgba = image.data;
    for (let from = 0, to = 0; from < rgb.length; from += 3, to += 4) {
      rgba[to] = rgb[from];
      rgba[to + 1] = rgb[from + 1];
      rgba[to + 2] = rgb[from + 2];
      rgba[to + 3] = 255;
    }
    return image;
  }

  function show(rgb, width, height) {
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    screen.putImageData(toImageData(rgb, width, height), 0, 0);
  }

  function publishSnapshot(rgb, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d', { alpha: false }).putImageData(toImageData(rgb, width, height), 0, 0);
    run.snapshot = picture.toDataURL('image/png');
  }

  // Waits: a timer for whole milliseconds, a message to ourselves for a
  // moment's yield (timers that follow timers fire no sooner than 4 ms).
  const yieldChannel = new MessageChannel();
  const yielded = [];
  yieldChannel.port1.onmessage = () => yielded.shift()();

  function sleep(delayMs) {
    return new Promise((resolve) => {
      if (delayMs >= 1) {
        setTimeout(resolve, delayMs);
      } else {
        yielded.push(resolve);
        yieldChannel.port2.postMessage(null);
      }
    });
  }

  // Keys: the physical key (KeyboardEvent.code) as a set-1 make code, as a
  // US PC keyboard sends it; 0x100 marks the grey keys that send the 0xE0
  // prefix first.
  const extended = 0x100;
  const down = 0x200;
  const scanCodes = {
    Escape: 0x01, Minus: 0x0c, Equal: 0x0d, Backspace: 0x0e, Tab: 0x0f,
    BracketLeft: 0x1a, BracketRight: 0x1b, Enter: 0x1c, ControlLeft: 0x1d,
    Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, ShiftLeft: 0x2a, Backslash: 0x2b,
    Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36, NumpadMultiply: 0x37,
    AltLeft: 0x38, Space: 0x39, CapsLock: 0x3a,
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
    [...row].forEach((letter, column) => { scanCodes['Key' + letter] = first + column; });
  });
  [...'1234567890'].forEach((digit, column) => { scanCodes['Digit' + digit] = 0x02 + column; });
  for (let n = 1; n <= 10; ++n) {
    scanCodes['F' + n] = 0x3a + n;
  }

  const typedKeys = [];
  const heldKeys = new Set();

  function onKey(event, pressed) {
    const code = scanCodes[event.code];
    if (run.done || fast || code === undefined) {
      return;
    }
    if (pressed) {
      startAudio();
      heldKeys.add(code);
    } else {
      heldKeys.delete(code);
    }
    typedKeys.push(code | (pressed ? down : 0));
    // Browser shortcuts and the function keys stay the browser's as well.
    const shortcut = event.metaKey || (event.ctrlKey && !event.code.startsWith('Control')) ||
                     (event.altKey && !event.code.startsWith('Alt'));
    if (!shortcut && !event.code.startsWith('F')) {
      event.preventDefault();
    }
  }

  window.addEventListener('keydown', (event) => onKey(event, true));
  window.addEventListener('keyup', (event) => onKey(event, false));
  // Keys held while the page loses the focus are released, as their key-up
  // goes elsewhere.
  window.addEventListener('blur', () => {
    for (const code of heldKeys) {
      typedKeys.push(code);
    }
    heldKeys.clear();
  });

  function nextKey() {
    return typedKeys.length > 0 ? typedKeys.shift() : -1;
  }

  // Audio: started by the player's first key or click, as browsers want.
  // 48 kHz, or whatever the browser insists on; the program renders at
  // the rate the context runs at, so tones keep their exact samples.
  const preferredRateHz = 48000;
  const cushionMs = 30;  // silence first, so that a late wait does not starve the device
  let audio = null;

  function startAudio() {
    if (fast) {
      return;
    }
    if (audio !== null) {
      if (audio.context.state === 'suspended') {
        audio.context.resume();
      }
      return;
    }
    let context;
    try {
      context = new AudioContext({ sampleRate: preferredRateHz, latencyHint: 'interactive' });
    } catch (error) {
      context = new AudioContext({ latencyHint: 'interactive' });
    }
    audio = { context, node: null, postedFrames: 0, consumedFrames: 0 };
    context.audioWorklet.addModule('quadrovex-audio.js').then(() => {
      const node = new AudioWorkletNode(context, 'pc-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      node.port.onmessage = (event) => { audio.consumedFrames = event.data; };
      node.connect(context.destination);
      audio.node = node;
      post(new Float32Array(Math.round(context.sampleRate * cushionMs / 1000)));
    }, (error) => {
      statusLine.textContent = 'No sound: ' + error.message;
    });
  }

  function post(block) {
    audio.postedFrames += block.length;
    audio.node.port.postMessage(block, [block.buffer]);  // leaves block empty
  }

  function audioRate() {
    return audio !== null && audio.node !== null ? audio.context.sampleRate : 0;
  }

  function audioQueued() {
    return audio !== null ? audio.postedFrames - audio.consumedFrames : 0;
  }

  function queueAudio(samples) {
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) {
      block[i] = samples[i] / 32768;
    }
    post(block);
  }

  function dropAudio() {
    if (audioRate() !== 0) {
      audio.node.port.postMessage('drop');
    }
  }

  canvas.addEventListener('pointerdown', startAudio);

  fullscreenButton.addEventListener('click', () => {
    startAudio();
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      monitor.requestFullscreen();
    }
    fullscreenButton.blur();
  });

  function appendOutput(text) {
    run.output += text;
  }

  function finish(exitStatus, message) {
    run.exitStatus = exitStatus;
    run.message = message;
    run.done = true;
    if (message !== '') {
      statusLine.textContent = message;
    }
  }

  return {
    programArguments, show, publishSnapshot, sleep, nextKey,
    audioRate, audioQueued, queueAudio, dropAudio, appendOutput, finish,
  };
})();

var Module = {
  arguments: QuadrovexPage.programArguments(),
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuadrovexPage.finish(-1, 'The program stopped: ' + what),
};
