// The page around the program: it loads the program, shows its screen on
// the canvas, passes the keys, touches and game controllers on to the PC
// keyboard (quadrovex-input.js), plays the speaker through Web Audio
// (quadrovex-audio.js) and keeps the run's results for whoever drives the
// page. The program calls the functions this returns (host/web/page.cpp);
// the page only queues what happens while the program waits.
//
// Parameters, for tests and scripted runs:
//   ?clock=SECONDS   calendar time at power-on (default: now)
//   ?keys=SCRIPT     a key script, URL-encoded, one "<ms> <action> <key>" a line
//   ?fast=1          virtual time without pacing, as the headless runner; only
//                    the script types
//   ?snapshot=MS     window.quadrovex.snapshot: the screen at that virtual
//                    millisecond, as a PNG data URL
// window.quadrovex carries the program's standard output, done and
// exitStatus once the program has ended, the instant of the first frame
// (firstFrameMs, on the page's clock), why loading failed (loadError), the
// sound's state (audio) and, once the program has ended, the run's real-time
// figures (stats, also written on the console).
'use strict';

const QuadrovexPage = (() => {
  const params = new URLSearchParams(location.search);
  const fast = params.get('fast') === '1';
  const player = document.getElementById('player');
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const overlay = document.getElementById('overlay');
  const overlayText = document.getElementById('overlay-text');
  const progress = document.getElementById('progress');
  const statusLine = document.getElementById('status');
  const buttons = {
    fullscreen: document.getElementById('fullscreen'),
    mute: document.getElementById('mute'),
    volumeDown: document.getElementById('volume-down'),
    volumeUp: document.getElementById('volume-up'),
    wholePixels: document.getElementById('whole-pixels'),
  };
  const volumeShown = document.getElementById('volume');

  const run = {
    done: false,
    exitStatus: null,
    message: '',
    output: '',
    snapshot: null,
    firstFrameMs: null,
    loadError: null,
    audio: null,  // below
    stats: null,  // the run's real-time figures when it has ended (host/run/run_stats.h)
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

  function say(text) {
    statusLine.textContent = text;
  }

  // The player's choices, kept by the browser for the next visit.
  const settingsKey = 'quadrovex.settings';
  const settings = { volume: 50, mute: false, wholePixels: false };
  try {
    const saved = JSON.parse(localStorage.getItem(settingsKey) ?? '{}');
    if (Number.isInteger(saved.volume)) {
      settings.volume = Math.min(100, Math.max(0, saved.volume));
    }
    settings.mute = saved.mute === true;
    settings.wholePixels = saved.wholePixels === true;
  } catch (error) {
    // No storage (a private window, storage turned off): the defaults.
  }

  function remember() {
    try {
      localStorage.setItem(settingsKey, JSON.stringify(settings));
    } catch (error) {
      // As above: the choice holds for this visit.
    }
  }

  // The picture's place in the monitor, in device pixels: 4:3 as large as
  // it fits, or with whole pixels only the largest whole multiple whose
  // shape is nearest 4:3, as the window places it (picture_rect in
  // host/window/display.cpp).
  function pictureRect(outputWidth, outputHeight, frameWidth, frameHeight, wholePixels) {
    const pixelShape = (3 * frameWidth) / (4 * frameHeight);
    if (wholePixels && outputWidth >= frameWidth && outputHeight >= frameHeight) {
      const widest = Math.floor(outputWidth / frameWidth);
      for (let high = Math.floor(outputHeight / frameHeight); high >= 1; --high) {
        const wide = Math.min(widest, Math.max(1, Math.round(high / pixelShape)));
        if (Math.abs(high / wide - pixelShape) <= pixelShape / 2 || high === 1) {
          const width = frameWidth * wide;
          const height = frameHeight * high;
          return { x: Math.floor((outputWidth - width) / 2), y: Math.floor((outputHeight - height) / 2), width, height };
        }
      }
    }
    let width = outputWidth;
    let height = Math.floor((outputWidth * 240) / 320);
    if (height > outputHeight) {
      height = outputHeight;
      width = Math.floor((outputHeight * 320) / 240);
    }
    return { x: Math.floor((outputWidth - width) / 2), y: Math.floor((outputHeight - height) / 2), width, height };
  }

  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const rect = pictureRect(Math.floor(monitor.clientWidth * ratio), Math.floor(monitor.clientHeight * ratio),
                             canvas.width, canvas.height, settings.wholePixels);
    canvas.style.left = `${rect.x / ratio}px`;
    canvas.style.top = `${rect.y / ratio}px`;
    canvas.style.width = `${rect.width / ratio}px`;
    canvas.style.height = `${rect.height / ratio}px`;
  }
  new ResizeObserver(layout).observe(monitor);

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
      layout();
    }
    screen.putImageData(toImageData(rgb, width, height), 0, 0);
    if (run.firstFrameMs === null) {
      run.firstFrameMs = performance.now();
      overlay.hidden = true;
    }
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

  // Keys for the program, in the order they happened.
  const typedKeys = [];
  const keyboard = new QuadrovexInput.Keyboard();

  function deliver(keys) {
    if (!run.done && !fast) {
      typedKeys.push(...keys);
    }
  }

  function nextKey() {
    return typedKeys.length > 0 ? typedKeys.shift() : -1;
  }

  // The page's own keys, as in the window: F9 sound off and on, F7 and F8
  // the volume. They never reach the PC.
  const volumeStep = 10;

  function pageKey(event) {
    if (event.code === 'F9') {
      if (event.type === 'keydown' && !event.repeat) {
        setMute(!settings.mute);
      }
    } else if (event.code === 'F7' || event.code === 'F8') {
      if (event.type === 'keydown') {
        setVolume(settings.volume + (event.code === 'F8' ? volumeStep : -volumeStep));
      }
    } else {
      return false;
    }
    event.preventDefault();
    return true;
  }

  function onKeyDown(event) {
    if (pageKey(event) || run.done || fast) {
      return;
    }
    deliver(keyboard.press(event));
    // Browser shortcuts and the function keys stay the browser's as well.
    const shortcut = event.metaKey || (event.ctrlKey && !event.code.startsWith('Control')) ||
                     (event.altKey && !event.code.startsWith('Alt'));
    if (QuadrovexInput.positions[event.code] !== undefined && !shortcut && !/^F\d/.test(event.code)) {
      event.preventDefault();
    }
    startAudio();
  }

  function onKeyUp(event) {
    if (pageKey(event)) {
      return;
    }
    deliver(keyboard.release(event.code));
  }

  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  // Keys held while the page loses the focus are released, as their key-up
  // goes elsewhere.
  window.addEventListener('blur', () => deliver(keyboard.releaseAll()));

  // Touch: the buttons of the pads hold their key while a finger is on
  // them, each finger on its own, so that the ship moves and fires at once.
  // A finger on the screen is the space bar (a tap leaves the story).
  const positions = QuadrovexInput.positions;
  const touchKeys = {
    left: positions.ArrowLeft, right: positions.ArrowRight, fire: positions.Space, screen: positions.Space,
    faster: '+', slower: '-', quit: 'q',
  };

  function holdTouchKey(name) {
    const key = touchKeys[name];
    const held = 'touch ' + name;
    deliver(typeof key === 'string' ? keyboard.typeSymbol(held, key) : keyboard.pressPosition(held, key));
    startAudio();
  }

  function holdWhileTouched(element, name, touchOnly) {
    const fingers = new Set();
    element.addEventListener('pointerdown', (event) => {
      if (touchOnly && event.pointerType === 'mouse') {
        return;
      }
      event.preventDefault();
      element.setPointerCapture(event.pointerId);
      if (fingers.size === 0) {
        element.classList.add('held');
        holdTouchKey(name);
      }
      fingers.add(event.pointerId);
    });
    const lift = (event) => {
      if (fingers.delete(event.pointerId) && fingers.size === 0) {
        element.classList.remove('held');
        deliver(keyboard.release('touch ' + name));
      }
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      element.addEventListener(type, lift);
    }
  }

  for (const button of document.querySelectorAll('.pad [data-key]')) {
    holdWhileTouched(button, button.dataset.key, false);
  }
  holdWhileTouched(canvas, 'screen', true);

  // The pads show on touch screens, and wherever a finger has touched.
  function showPads() {
    document.body.classList.add('touch');
  }
  if (matchMedia('(pointer: coarse)').matches) {
    showPads();
  }
  window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') {
      showPads();
    }
  }, { capture: true });
  // A long press on a pad or the screen is a held key, not a menu.
  document.addEventListener('contextmenu', (event) => {
    if (document.body.classList.contains('touch')) {
      event.preventDefault();
    }
  });

  // Game controllers, looked at every frame the browser draws while one is
  // connected.
  const gamepads = new QuadrovexInput.Gamepads();
  let lookingAtPads = false;

  function connectedPads() {
    try {
      return [...(navigator.getGamepads?.() ?? [])];
    } catch (error) {
      return [];  // no game controllers here (not a secure context)
    }
  }

  function lookAtPads() {
    const pads = connectedPads();
    const keys = gamepads.update(pads);
    if (keys.length > 0) {
      deliver(keys);
      startAudio();
    }
    lookingAtPads = !run.done && pads.some((pad) => pad && pad.connected !== false);
    if (lookingAtPads) {
      requestAnimationFrame(lookAtPads);
    }
  }

  window.addEventListener('gamepadconnected', () => {
    if (!lookingAtPads) {
      lookingAtPads = true;
      requestAnimationFrame(lookAtPads);
    }
  });

  // Audio: started by the player's first key, touch or click, as browsers
  // want. 48 kHz, or whatever the browser insists on; the program renders
  // at the rate the context runs at, so tones keep their exact samples.
  // An audio worklet plays the queue where the browser has worklets; a
  // ScriptProcessorNode on this thread where it has not (plain http from
  // another machine): both take frames at the context's rate, so the
  // program's timing is the same. Where there is no Web Audio at all the
  // game plays silent, and the status line says why.
  const preferredRateHz = 48000;
  const cushionMs = 30;  // silence first, so that a late wait does not starve the device
  const scriptProcessorFrames = 1024;
  const audio = {
    context: null,
    gain: null,
    path: 'none',    // 'worklet', 'script-processor', or 'none' before it starts or where it cannot
    note: '',        // why the worklet is not used, or why there is no sound
    ready: false,
    failed: false,
    send: null,      // hands a block to the player
    drop: null,
    postedFrames: 0,
    consumedFrames: 0,
  };
  run.audio = {
    get path() { return audio.path; },
    get note() { return audio.note; },
    get state() { return audio.context?.state ?? 'none'; },
    get rateHz() { return audioRate(); },
    get queuedFrames() { return audioQueued(); },
    get consumedFrames() { return audio.consumedFrames; },
    get gain() { return audio.gain?.gain.value ?? null; },
  };

  function noSound(reason) {
    audio.failed = true;
    audio.path = 'none';
    audio.note = reason;
    say('No sound: ' + reason);
  }

  function startAudio() {
    if (fast || run.done || audio.failed) {
      return;
    }
    try {
      if (audio.context !== null) {
        if (audio.context.state === 'suspended') {
          audio.context.resume().catch(() => {});
        }
        return;
      }
      openAudio();
    } catch (error) {
      noSound(error.message);
    }
  }

  function openAudio() {
    if (typeof AudioContext !== 'function') {
      noSound('this browser has no Web Audio');
      return;
    }
    let context;
    try {
      context = new AudioContext({ sampleRate: preferredRateHz, latencyHint: 'interactive' });
    } catch (error) {
      context = new AudioContext({ latencyHint: 'interactive' });
    }
    audio.context = context;
    audio.gain = context.createGain();
    audio.gain.gain.value = wantedGain();
    audio.gain.connect(context.destination);
    if (context.audioWorklet) {
      context.audioWorklet.addModule('quadrovex-audio.js').then(
        useWorklet, (error) => useScriptProcessor(`the audio worklet did not load (${error.message})`));
    } else {
      useScriptProcessor(window.isSecureContext ? 'this browser has no audio worklets'
                                                : 'no audio worklets outside a secure context');
    }
  }

  function useWorklet() {
    const node = new AudioWorkletNode(audio.context, 'pc-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
    node.port.onmessage = (event) => { audio.consumedFrames = event.data; };
    node.connect(audio.gain);
    audio.send = (block) => node.port.postMessage(block, [block.buffer]);  // leaves block empty
    audio.drop = () => node.port.postMessage('drop');
    ready('worklet');
  }

  function useScriptProcessor(reason) {
    try {
      const queue = new SpeakerQueue();
      const node = audio.context.createScriptProcessor(scriptProcessorFrames, 1, 1);
      node.onaudioprocess = (event) => {
        queue.fill(event.outputBuffer.getChannelData(0));
        audio.consumedFrames = queue.consumedFrames;
      };
      node.connect(audio.gain);
      audio.send = (block) => queue.push(block);
      audio.drop = () => {
        queue.drop();
        audio.consumedFrames = queue.consumedFrames;
      };
      audio.note = reason;
      ready('script-processor');
    } catch (error) {
      noSound(`${reason}, and ${error.message}`);
    }
  }

  function ready(path) {
    audio.path = path;
    audio.ready = true;
    post(new Float32Array(Math.round(audio.context.sampleRate * cushionMs / 1000)));
  }

  function post(block) {
    audio.postedFrames += block.length;
    audio.send(block);
  }

  function audioRate() {
    return audio.ready ? audio.context.sampleRate : 0;
  }

  function audioQueued() {
    return audio.ready ? audio.postedFrames - audio.consumedFrames : 0;
  }

  function queueAudio(samples) {
    const block = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; ++i) {
      block[i] = samples[i] / 32768;
    }
    post(block);
  }

  function dropAudio() {
    if (audio.ready) {
      audio.drop();
    }
  }

  // Volume 50 plays the speaker as loud as the native front ends do; 100
  // twice as loud. A change glides over a few milliseconds, without a click.
  function wantedGain() {
    return settings.mute ? 0 : settings.volume / 50;
  }

  function applyVolume() {
    buttons.mute.setAttribute('aria-pressed', String(settings.mute));
    buttons.mute.textContent = settings.mute ? 'Sound off' : 'Sound on';
    volumeShown.textContent = String(settings.volume);
    if (audio.gain !== null) {
      audio.gain.gain.setTargetAtTime(wantedGain(), audio.context.currentTime, 0.002);
    }
  }

  function setMute(mute) {
    settings.mute = mute;
    remember();
    applyVolume();
  }

  function setVolume(volume) {
    settings.volume = Math.min(100, Math.max(0, volume));
    remember();
    applyVolume();
  }

  // After the end, the context stops once what is queued has played.
  function suspendAudioAfterQueue() {
    if (audio.context === null) {
      return;
    }
    const queuedMs = audio.ready ? (audioQueued() / audio.context.sampleRate) * 1000 : 0;
    setTimeout(() => audio.context.suspend().catch(() => {}), queuedMs + 200);
  }

  // The bar's buttons. A click also starts the sound; the focus goes back to
  // the page, so that Space does not press the button again.
  function onButton(button, action) {
    button.addEventListener('click', () => {
      action();
      startAudio();
      button.blur();
    });
  }

  if (!document.fullscreenEnabled) {
    buttons.fullscreen.hidden = true;
  }
  onButton(buttons.fullscreen, () => {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      player.requestFullscreen().catch((error) => say('No fullscreen: ' + error.message));
    }
  });
  onButton(buttons.mute, () => setMute(!settings.mute));
  onButton(buttons.volumeDown, () => setVolume(settings.volume - volumeStep));
  onButton(buttons.volumeUp, () => setVolume(settings.volume + volumeStep));
  onButton(buttons.wholePixels, () => {
    settings.wholePixels = !settings.wholePixels;
    remember();
    applyWholePixels();
  });

  function applyWholePixels() {
    buttons.wholePixels.setAttribute('aria-pressed', String(settings.wholePixels));
    layout();
  }

  canvas.addEventListener('pointerdown', startAudio);
  applyVolume();
  applyWholePixels();

  // Loading: the program's two files with their progress, then the program
  // starts. site.json (tools/web-site.py) gives their sizes; without it the
  // overlay shows the bytes alone.
  const programFiles = ['quadrovex.wasm', 'quadrovex.js'];
  const serveHint = 'Serve the page with tools/web-serve.sh and open http://127.0.0.1:8080/.';

  function failLoading(what) {
    run.loadError = what;
    overlay.hidden = false;
    overlay.classList.add('error');
    progress.hidden = true;
    overlayText.textContent = what;
  }

  function kilobytes(bytes) {
    return `${Math.round(bytes / 1024)} KB`;
  }

  async function fetchFile(name, received, signal) {
    let response;
    try {
      response = await fetch(name, { signal });
    } catch (error) {
      throw new Error(`Could not load ${name} (${error.message}). ${serveHint}`);
    }
    if (!response.ok) {
      throw new Error(`Could not load ${name}: the server answered ${response.status} ${response.statusText}. ` +
                      serveHint);
    }
    const chunks = [];
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) {
        break;
      }
      chunks.push(value);
      received(value.length);
    }
    const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    let at = 0;
    for (const chunk of chunks) {
      bytes.set(chunk, at);
      at += chunk.length;
    }
    return bytes;
  }

  async function siteSizes() {
    try {
      const response = await fetch('site.json');
      return response.ok ? (await response.json()).files : {};
    } catch (error) {
      return {};
    }
  }

  async function load() {
    if (location.protocol === 'file:') {
      failLoading('This page was opened from a file, and a browser does not let such a page load its program. ' +
                  serveHint);
      return;
    }
    try {
      const sizes = await siteSizes();
      const total = programFiles.reduce((sum, name) => sum + (sizes[name]?.bytes ?? 0), 0);
      let received = 0;
      const counted = (bytes) => {
        if (run.loadError !== null) {
          return;
        }
        received += bytes;
        if (total > 0) {
          progress.max = total;
          progress.value = Math.min(received, total);
          overlayText.textContent = `Loading: ${kilobytes(received)} of ${kilobytes(total)}`;
        } else {
          overlayText.textContent = `Loading: ${kilobytes(received)}`;
        }
      };
      // The first file that fails stops the others.
      const stop = new AbortController();
      const [wasm, script] = await Promise.all(programFiles.map((name) => fetchFile(name, counted, stop.signal).catch(
        (error) => {
          stop.abort();
          throw error;
        })));
      overlayText.textContent = 'Starting';
      Module.wasmBinary = wasm.buffer;
      const element = document.createElement('script');
      element.src = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      element.onerror = () => failLoading('Could not start quadrovex.js. ' + serveHint);
      document.body.append(element);
    } catch (error) {
      failLoading(error.message);
    }
  }

  function appendOutput(text) {
    run.output += text;
  }

  // Also on the console, for a bug report.
  function publishStats(text) {
    run.stats = JSON.parse(text);
    console.log('quadrovex stats: ' + JSON.stringify(run.stats));
  }

  function finish(exitStatus, message) {
    run.exitStatus = exitStatus;
    run.message = message;
    run.done = true;
    if (message !== '') {
      say(message);
    }
    suspendAudioAfterQueue();
  }

  function abort(what) {
    if (run.firstFrameMs === null) {
      failLoading('The program could not start: ' + what);
    }
    finish(-1, 'The program stopped: ' + what);
  }

  return {
    programArguments, show, publishSnapshot, sleep, nextKey,
    audioRate, audioQueued, queueAudio, dropAudio, appendOutput, publishStats, finish, abort, load,
  };
})();

var Module = {
  arguments: QuadrovexPage.programArguments(),
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuadrovexPage.abort(what),
};
QuadrovexPage.load();
