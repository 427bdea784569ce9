// The page around the program: it loads the program, asks it for runs (the
// first as the page's address says, then Play again and Replay), shows its
// screen on the canvas, passes the keys, touches and game controllers on to
// the PC keyboard (quadrovex-input.js, quadrovex-pads.js), plays the speaker through Web Audio
// (quadrovex-sound.js), pauses it while the page is hidden, keeps the
// journal of every game for the player to download, and keeps the run's
// results for whoever drives the page. The program calls the functions this
// returns (host/web/page.cpp); the page only queues what happens while the
// program waits.
//
// Parameters, for tests and scripted runs (the first run's; Play again is
// the player's game, from the calendar time then):
//   ?clock=SECONDS   calendar time at power-on (default: now)
//   ?keys=SCRIPT     a key script, URL-encoded, one "<ms> <action> <key>" a line
//   ?fast=1          virtual time without pacing, as the headless runner; only
//                    the script types
//   ?snapshot=MS     window.quadrovex.snapshot: the screen at that virtual
//                    millisecond, as a PNG data URL
//   ?tones=1         window.quadrovex.tones: the speaker log of every run, as
//                    the native --tones writes it
// window.quadrovex carries the results of the last run (below), the instant
// of the first frame (firstFrameMs, on the page's clock), why loading failed
// (loadError), the sound's state (audio) and the run's progress (machineMs,
// looks).
'use strict';

const QuadrovexPage = (() => {
  const params = new URLSearchParams(location.search);
  const player = document.getElementById('player');
  const monitor = document.getElementById('monitor');
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const overlay = document.getElementById('overlay');
  const overlayText = document.getElementById('overlay-text');
  const progress = document.getElementById('progress');
  const statusLine = document.getElementById('status');
  const note = document.getElementById('note');
  const buttons = {
    fullscreen: document.getElementById('fullscreen'),
    mute: document.getElementById('mute'),
    volumeDown: document.getElementById('volume-down'),
    volumeUp: document.getElementById('volume-up'),
    wholePixels: document.getElementById('whole-pixels'),
    pause: document.getElementById('pause'),
    rewind: document.getElementById('rewind'),
    replay: document.getElementById('replay'),
    playAgain: document.getElementById('play-again'),
    download: document.getElementById('download'),
    screenshot: document.getElementById('screenshot'),
    record: document.getElementById('record'),
  };
  const volumeShown = document.getElementById('volume');
  const journalChooser = document.getElementById('journal-file');

  // The results of the last run, fresh at each start (resultsOfNewRun).
  const run = {
    runs: 0,         // runs started in this page
    kind: null,      // of the last run: 'address' (the page's parameters), 'again' (Play again), 'replay'
    done: false,
    exitStatus: null,
    message: '',
    output: '',
    snapshot: null,
    tones: null,     // the speaker log, when ?tones=1 asks for it
    journal: null,   // the journal of the game, once it has ended
    paused: false,
    refusal: null,   // why the last run asked for could not start
    firstFrameMs: null,
    loadError: null,
    audio: null,  // below
    stats: null,     // the run's real-time figures once it has ended (host/run/run_stats.h), also on the console
    // The run's progress, for a test to wait on: the machine's clock (ms)
    // when the program last took the page's keys, and how often it has
    // taken them in this page (it does so while paused too).
    machineMs: 0,
    looks: 0,
  };
  window.quadrovex = run;

  function resultsOfNewRun(kind) {
    Object.assign(run, {
      runs: run.runs + 1, kind, done: false, exitStatus: null, message: '', output: '', snapshot: null,
      tones: null, journal: null, paused: false, stats: null, machineMs: 0,
    });
  }

  // The status line: whether the game is paused, what the run says, and why
  // there is no sound.
  const status = { pause: '', run: '', sound: '' };

  function showStatus() {
    statusLine.textContent = [status.pause, status.run, status.sound].filter((text) => text !== '').join(' \u00b7 ');
  }

  function say(text) {
    status.run = text;
    showStatus();
  }

  // The note over the picture, never part of the machine's screen: Paused,
  // or where a rewind went (as the window draws them), Enter plays again after the end, and on a
  // touch screen how to begin until the run has had a key.
  const touchHint = { wanted: false };
  let wentBackNote = '';  // the program's, for the pause that follows going back

  function showNote() {
    const text = pause.machine ? wentBackNote || 'Paused'
      : run.done && !aborted && current?.kind !== undefined ? 'Enter plays again'
        : touchHint.wanted && document.body.classList.contains('touch') ? 'Tap the screen to begin' : '';
    note.textContent = text;
    note.hidden = text === '';
    note.classList.toggle('paused', pause.machine);
  }

  // Runs. The page asks for one at a time (asked); the program takes it when
  // it is free, or stops the game going on to take it (a replay), or refuses
  // it. A game records its journal and, when the address asks, its speaker
  // log, into the program's in-memory files.
  const journalPath = '/journal.qvxj';
  const tonesPath = '/tones.txt';
  const wantTones = params.get('tones') === '1';
  let asked = null;    // runRequest's
  let current = null;  // the run that started last, as it was asked
  let runWaiter = null;
  let aborted = false;  // the program is gone: nothing runs in this page any more

  // A run of a kind (see run.kind) with a clock, a key script, fast, a
  // snapshot instant, or the bytes of a journal to replay and its name; a
  // game that is not a replay records its journal. The program takes each
  // argument as bytes: text as UTF-8, a journal as it is.
  function runRequest(kind, { clock, keys, fast = false, snapshot, replay, name }) {
    const record = replay === undefined;
    const args = record ? ['--clock', clock, '--record', journalPath] : ['--replay', replay, '--replay-name', name];
    if (keys !== undefined) {
      args.push('--keys', keys);
    }
    if (fast) {
      args.push('--fast');
    }
    if (snapshot !== undefined) {
      args.push('--snapshot', snapshot);
    }
    if (wantTones) {
      args.push('--tones', tonesPath);
    }
    const encoder = new TextEncoder();
    const bytes = args.map((argument) => (typeof argument === 'string' ? encoder.encode(argument) : argument));
    return { kind, name, fast, record, args: bytes };
  }

  function now() {
    return String(Math.floor(Date.now() / 1000));
  }

  function askRun(request) {
    asked = request;
    offerRun();
    updateAudio();
    wake();
  }

  function offerRun() {
    if (runWaiter !== null && asked !== null) {
      const waiter = runWaiter;
      runWaiter = null;
      waiter(asked.args.length);
    }
  }

  function waitForRun() {
    return new Promise((resolve) => {
      runWaiter = resolve;
      offerRun();
    });
  }

  function runAsked() {
    return asked === null ? -1 : asked.args.length;
  }

  function runArgument(index) {
    return asked.args[index];
  }

  // The run that plays in real time: the one going on, or else the one
  // asked for next.
  function pacedRun() {
    const going = current !== null && !run.done ? current : asked;
    return going !== null && !going.fast;
  }

  function playAgain() {
    if (run.done && asked === null && !aborted) {
      askRun(runRequest('again', { clock: now() }));
    }
  }

  function startRun() {
    current = Object.assign(asked, { startedAt: new Date() });
    asked = null;
    resultsOfNewRun(current.kind);
    run.refusal = null;
    for (const path of [journalPath, tonesPath]) {
      try {
        Module.FS.unlink(path);
      } catch (error) {
        // Not there: the first run, or one that wrote none.
      }
    }
    Object.assign(pause, { asked: false, sent: false, machine: false });
    wentBackNote = '';
    buttons.playAgain.hidden = true;
    buttons.download.hidden = true;
    applyPause();
    status.run = current.kind === 'replay' ? `Replay of ${current.name}: the journal plays, your keys reach nothing` : '';
    showStatus();
    restartAudio();
    syncPause();
    controllers.watch();
    touchHint.wanted = !current.fast && current.kind !== 'replay';
    touch.disarmQuit();
    showNote();
  }

  function refuseRun(why) {
    const refused = asked;
    asked = null;
    run.refusal = why;
    if (refused.kind === 'address') {
      // Nothing runs, and the run ends as the native program ends for bad
      // options.
      current = refused;
      resultsOfNewRun(refused.kind);
      finish(2, why);
    } else {
      say('Not replayed: ' + why);
    }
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

  // The picture's place in the monitor, in device pixels, as the program
  // places it (quadrovex_picture_rect in host/web/page.cpp): 4:3 as large as
  // it fits, or with whole pixels the largest whole multiples nearest 4:3.
  // Once the program has started.
  let programStarted = false;
  function layout() {
    if (!programStarted) {
      return;
    }
    const ratio = window.devicePixelRatio || 1;
    const at = Module._quadrovex_picture_rect(Math.floor(monitor.clientWidth * ratio),
                                              Math.floor(monitor.clientHeight * ratio), canvas.width, canvas.height,
                                              settings.wholePixels ? 1 : 0) >> 2;
    const [x, y, width, height] = Module.HEAP32.subarray(at, at + 4);
    canvas.style.left = `${x / ratio}px`;
    canvas.style.top = `${y / ratio}px`;
    canvas.style.width = `${width / ratio}px`;
    canvas.style.height = `${height / ratio}px`;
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
      QuadrovexApp.keepOffline();  // once the page has what it needs: the worker fetches the site again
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
  // moment's yield (timers that follow timers fire no sooner than 4 ms). An
  // event for the program ends the wait at once, as the window's wait ends
  // when a key comes.
  const yieldChannel = new MessageChannel();
  const yielded = [];
  yieldChannel.port1.onmessage = () => yielded.shift()();
  let wakeSleeper = null;

  function sleep(delayMs) {
    return new Promise((resolve) => {
      let timer = null;
      const end = () => {
        if (wakeSleeper === end) {
          wakeSleeper = null;
          clearTimeout(timer);
          resolve();
        }
      };
      wakeSleeper = end;
      if (delayMs >= 1) {
        timer = setTimeout(end, delayMs);
      } else {
        yielded.push(end);
        yieldChannel.port2.postMessage(null);
      }
    });
  }

  function wake() {
    wakeSleeper?.();
  }

  // Events for the program, in the order they happened: keys for the PC
  // keyboard (QuadrovexInput's numbers), Pause, rewinds, saves and loads.
  const pauseEvent = 0x400;
  const rewindEvent = 0x800;
  const saveEvent = 0x1000;
  const loadEvent = 0x2000;
  const keepEvent = 0x4000;
  const events = [];
  const keyboard = new QuadrovexInput.Keyboard();

  function deliver(keys) {
    if (keys.length > 0 && pacedRun()) {
      events.push(...keys);
      wake();
      saves.withdraw();  // a new game played: Continue is no longer offered
      touchHint.wanted = false;
      showNote();
    }
  }

  function nextEvent() {
    return events.length > 0 ? events.shift() : -1;
  }

  function eventsTaken(machineMs) {
    run.machineMs = machineMs;
    ++run.looks;
  }

  // Pause: the player's (the button, the Pause key), and the page's while it
  // is hidden; the program is paused while either holds, as the window's
  // Pause pauses it (the same rules for keys held; the game's course is the
  // same as without the pause). The program sees presses of Pause, so the
  // page sends one each time what it wants changes.
  const pause = {
    asked: false,    // by the player
    sent: false,     // what the Pause presses sent so far ask for
    machine: false,  // what the program says it is
  };

  function pausable() {
    return current !== null && !run.done && !current.fast;
  }

  function syncPause() {
    const wanted = pausable() && (pause.asked || document.hidden);
    if (pausable() && wanted !== pause.sent) {
      pause.sent = wanted;
      events.push(pauseEvent);
      wake();
    }
    showPauseStatus();
  }

  function togglePause() {
    if (pausable()) {
      pause.asked = !pause.asked;
      applyPause();
      syncPause();
    }
  }

  function applyPause() {
    buttons.pause.setAttribute('aria-pressed', String(pause.asked));
    buttons.pause.disabled = !pausable();
    buttons.rewind.disabled = !pausable();
    saves.enable();
  }

  function showPauseStatus() {
    status.pause = !pause.machine ? '' : pause.asked ? 'Paused (Pause goes on)' : 'Paused while the page is hidden';
    showStatus();
  }

  function pauseChanged(paused) {
    pause.machine = paused;
    if (!paused) {
      wentBackNote = '';
    }
    run.paused = paused;
    showPauseStatus();
    showNote();
    updateAudio();
  }

  document.addEventListener('visibilitychange', syncPause);

  // Backspace and the Rewind button: 5 seconds of play back, as in the
  // window; saves, loads and Continue (quadrovex-saves.js; F5 and F6, the
  // window's, are the browser's reload and address bar). The program
  // pauses where it went back of itself, as if Pause was pressed.
  function askProgram(event) {
    if (pausable()) {
      events.push(event);
      wake();
    }
  }
  const rewind = () => askProgram(rewindEvent);
  const saves = QuadrovexSaves.controls({ ask: askProgram, running: pausable, say, saveEvent, loadEvent, keepEvent });

  function wentBack(pausedNote) {
    wentBackNote = pausedNote;
    Object.assign(pause, { asked: true, sent: true });
    applyPause();
  }

  // The page's own keys, as in the window: Pause, Backspace, F2, F4 (and C
  // for Continue), F9 sound off and on, F7
  // and F8 the volume; and Enter on the final screen plays again. They never
  // reach the PC, nor do their repeats and releases.
  const volumeStep = 10;
  const keptByPage = new Set();

  function pageKey(event) {
    if (event.type === 'keyup') {
      if (!keptByPage.delete(event.code)) {
        return false;
      }
    } else if (event.code === 'Pause') {
      if (!event.repeat) {
        togglePause();
      }
    } else if (event.code === 'Backspace') {
      rewind();
    } else if (saves.key(event)) {
      // F2, F4, or C for Continue: quadrovex-saves.js
    } else if (event.code === 'F9') {
      if (!event.repeat) {
        setMute(!settings.mute);
      }
    } else if (event.code === 'F7' || event.code === 'F8') {
      setVolume(settings.volume + (event.code === 'F8' ? volumeStep : -volumeStep));
    } else if ((event.code === 'Enter' || event.code === 'NumpadEnter') && run.done && !keptByPage.has(event.code)) {
      playAgain();
    } else if (!keptByPage.has(event.code)) {
      return false;
    }
    if (event.type === 'keydown') {
      keptByPage.add(event.code);
    }
    event.preventDefault();
    return true;
  }

  // Tab moves the focus (the game needs no Tab), and a focused button takes
  // Enter and the space bar, as buttons do.
  function browserKey(event) {
    const activates = ['Enter', 'NumpadEnter', 'Space'].includes(event.code);
    return event.code === 'Tab' || (activates && event.target instanceof HTMLButtonElement);
  }

  function onKeyDown(event) {
    if (browserKey(event) || pageKey(event) || !pacedRun()) {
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
    if (browserKey(event) || pageKey(event)) {
      return;
    }
    deliver(keyboard.release(event.code));
  }

  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  // Keys held while the page loses the focus are released, as their key-up
  // goes elsewhere.
  window.addEventListener('blur', () => {
    keptByPage.clear();
    deliver(keyboard.releaseAll());
  });

  // The touch pads and game controllers (quadrovex-pads.js).
  const touch = QuadrovexPads.touchPads({ canvas, keyboard, deliver, startAudio, shown: () => showNote() });
  const controllers = QuadrovexPads.gameControllers({ deliver, startAudio, running: () => !run.done });

  // Audio (quadrovex-sound.js): started by the player's first key, touch or
  // click, as browsers want.
  const sound = new QuadrovexSound.Player({
    say: (text) => {
      status.sound = text;
      showStatus();
    },
    ready: () => updateAudio(),
  });
  run.audio = {
    get path() { return sound.path; },
    get note() { return sound.note; },
    get state() { return sound.state; },
    get rateHz() { return sound.rateHz; },
    get queuedFrames() { return sound.queuedFrames; },
    get consumedFrames() { return sound.consumedFrames; },
    get gain() { return sound.gainValue; },
  };

  function startAudio() {
    if (!pacedRun() || sound.failed) {
      return;
    }
    if (sound.opened) {
      updateAudio();
    } else {
      sound.open(wantedGain());
    }
  }

  // The sound plays while a game plays in real time, and stands while it
  // is paused, its queue kept for when the game goes on (as the window
  // pauses its sound device). After the end it stops once the queue has
  // played.
  function updateAudio() {
    if (pause.machine) {
      sound.suspend();
    } else if (pacedRun()) {
      sound.resume();
    }
  }

  function restartAudio() {
    sound.restart();
    updateAudio();
  }

  // Volume 50 plays the speaker as loud as the native front ends do; 100
  // twice as loud.
  function wantedGain() {
    return settings.mute ? 0 : settings.volume / 50;
  }

  function applyVolume() {
    buttons.mute.setAttribute('aria-pressed', String(settings.mute));
    buttons.mute.textContent = settings.mute ? 'Sound off' : 'Sound on';
    volumeShown.textContent = String(settings.volume);
    sound.setGain(wantedGain());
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

  // The bar's buttons. A click also starts the sound; after a click the
  // focus goes back to the page, so that Space does not press the button
  // again, and after a key on the focused button it stays there.
  function onButton(button, action) {
    button.addEventListener('click', (event) => {
      action();
      startAudio();
      if (event.detail > 0) {
        button.blur();  // a click, not a key on the focused button
      }
    });
  }

  // Where the browser has no Fullscreen API (a phone's Safari), the player
  // takes the whole window with the picture as large as it goes, the bar
  // down to the button that leaves it.
  onButton(buttons.fullscreen, () => {
    if (!document.fullscreenEnabled) {
      const full = document.body.classList.toggle('css-fullscreen');
      buttons.fullscreen.setAttribute('aria-pressed', String(full));
      window.scrollTo(0, 0);
    } else if (document.fullscreenElement) {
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

  onButton(buttons.pause, togglePause);
  onButton(buttons.rewind, rewind);
  for (const [name, action] of Object.entries(saves.actions)) {
    onButton(saves.buttons[name], action);
  }
  onButton(buttons.playAgain, playAgain);
  onButton(buttons.download, downloadJournal);
  onButton(buttons.screenshot, screenshot);
  onButton(buttons.record, toggleRecording);
  buttons.record.hidden = !QuadrovexDownloads.Recording.supported();
  onButton(buttons.replay, () => journalChooser.click());
  journalChooser.addEventListener('change', () => {
    const [file] = journalChooser.files;
    journalChooser.value = '';  // the same file may be chosen again
    if (file !== undefined) {
      replayFile(file);
    }
  });

  // The journal of the last game, named after the time it started.
  function downloadJournal() {
    if (run.journal === null) {
      return;
    }
    QuadrovexDownloads.offer(new Blob([run.journal], { type: 'application/octet-stream' }),
                             `${QuadrovexDownloads.timeName(current.startedAt)}.qvxj`);
  }

  // The screen as PNG files, and a recording of the play with its sound.
  function screenshot() {
    QuadrovexDownloads.screenshot(canvas).catch((error) => say('No screenshot: ' + error.message));
  }

  let recording = null;

  function toggleRecording() {
    if (recording !== null) {
      recording.stop();
      recording = null;
    } else {
      startAudio();  // so that the recording has the sound from its start
      recording = new QuadrovexDownloads.Recording(canvas, sound.stream());
    }
    buttons.record.setAttribute('aria-pressed', String(recording !== null));
    buttons.record.textContent = recording !== null ? 'Stop recording' : 'Record';
  }

  // A journal chosen by the player replays in place of the game going on,
  // once the program has found it sound; a file far larger than any game's
  // journal is not read at all.
  const journalLimitBytes = 16 * 1024 * 1024;

  async function replayFile(file) {
    if (file.size > journalLimitBytes) {
      run.refusal = `${file.name} is ${kilobytes(file.size)}, more than a journal of a game can be`;
      say('Not replayed: ' + run.refusal);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
      run.refusal = `${file.name} could not be read (${error.message})`;
      say('Not replayed: ' + run.refusal);
      return;
    }
    askRun(runRequest('replay', { replay: bytes, name: file.name }));
  }

  function applyWholePixels() {
    buttons.wholePixels.setAttribute('aria-pressed', String(settings.wholePixels));
    layout();
  }

  canvas.addEventListener('pointerdown', startAudio);
  applyVolume();
  applyWholePixels();

  // Loading: the program's two files with their progress, then the program
  // starts. site.json (tools/web-site.py) gives their sizes, and the name
  // and title of a program other than quadrovex; without it the overlay
  // shows the bytes alone.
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
      response = await fetch(await QuadrovexApp.served(name), { signal });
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

  async function load() {
    if (location.protocol === 'file:') {
      failLoading('This page was opened from a file, and a browser does not let such a page load its program. ' +
                  serveHint);
      // Nothing can run: no button works, and no key starts the sound.
      aborted = true;
      asked = null;
      for (const button of document.querySelectorAll('button')) {
        button.disabled = true;
      }
      return;
    }
    try {
      const manifest = await QuadrovexApp.site;
      const sizes = manifest.files ?? {};
      const program = manifest.program ?? 'quadrovex';
      if (manifest.title !== undefined) {
        document.title = manifest.title;
      }
      const programFiles = [`${program}.wasm`, `${program}.js`];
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
      Module.onRuntimeInitialized = () => {
        programStarted = true;
        layout();
      };
      const element = document.createElement('script');
      element.src = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
      element.onerror = () => failLoading(`Could not start ${program}.js. ` + serveHint);
      document.body.append(element);
    } catch (error) {
      failLoading(error.message);
    }
  }

  function appendOutput(text) {
    run.output += text;
  }

  function readBack(path) {
    try {
      return Module.FS.readFile(path, { encoding: 'utf8' });
    } catch (error) {
      return null;  // the run ended before it could write the file
    }
  }

  // Also on the console, for a bug report.
  function publishStats(text) {
    run.stats = JSON.parse(text);
    console.log('quadrovex stats: ' + JSON.stringify(run.stats));
  }

  function finish(exitStatus, message) {
    run.exitStatus = exitStatus;
    run.message = message;
    run.tones = wantTones ? readBack(tonesPath) : null;
    run.journal = current.record ? readBack(journalPath) : null;
    run.done = true;
    // What was typed for this run stays with it; the next machine starts
    // with no key down.
    events.length = 0;
    keyboard.releaseAll();
    Object.assign(pause, { asked: false, sent: false, machine: false });
    run.paused = false;
    applyPause();
    showPauseStatus();
    say(message !== '' ? message : current.kind === 'replay' ? `The replay of ${current.name} has ended` : '');
    buttons.playAgain.hidden = aborted;
    buttons.download.hidden = run.journal === null;
    touch.disarmQuit();
    showNote();
    sound.suspendAfterQueue();
  }

  function abort(what) {
    aborted = true;
    buttons.replay.disabled = true;
    if (run.firstFrameMs === null) {
      failLoading('The program could not start: ' + what);
    }
    current ??= asked ?? { kind: 'address', record: false };
    finish(-1, 'The program stopped: ' + what);
  }

  // The first run: as the page's parameters say, or else the player's game.
  askRun(runRequest('address', {
    clock: params.get('clock') ?? now(), keys: params.get('keys') ?? undefined, fast: params.get('fast') === '1',
    snapshot: params.get('snapshot') ?? undefined,
  }));

  return {
    show, publishSnapshot, sleep, nextEvent, eventsTaken, waitForRun, runAsked, runArgument, startRun, refuseRun, pauseChanged, wentBack, say,
    audioRate: () => sound.rateHz, audioQueued: () => sound.queuedFrames, queueAudio: (samples) => sound.queue(samples),
    dropAudio: () => sound.drop(), appendOutput, publishStats, finish, abort, load,
  };
})();

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuadrovexPage.abort(what),
};
QuadrovexPage.load();
