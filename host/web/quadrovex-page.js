// The page around the program, its run control: it loads the program
// (quadrovex-loading.js), asks it for runs (the first as the page's address
// says, then Play again and Replay), shows its screen on the canvas
// (quadrovex-screen.js, placed by quadrovex-layout.js), passes the keys,
// touches and game controllers on to the PC keyboard (quadrovex-input.js,
// quadrovex-pads.js), plays the speaker through Web Audio
// (quadrovex-sound.js), pauses it while the page is hidden, keeps the
// journal of every game for the player to download (quadrovex-journal.js),
// and keeps the run's results for whoever drives the page. The bar's
// buttons, the settings and the status line are quadrovex-controls.js's.
// The program calls the functions this returns (host/web/page.cpp); the
// page only queues what happens while the program waits.
//
// Parameters, for tests and scripted runs (the first run's; Play again is
// the player's game, from the calendar time then):
//   ?clock=SECONDS   calendar time at power-on (default: now)
//   ?keys=SCRIPT     a key script, URL-encoded, one "<ms> <action> <key>" a line
//   ?fast=1          virtual time without pacing, as the headless runner; only
//                    the script types
//   ?snapshot=MS     window.quadrovex.snapshot: the screen at that virtual
//                    millisecond, as a PNG data URL
//   ?drawing=WAY     webgl or 2d: the canvas drawn so (where the browser
//                    can), not as the page chooses by cost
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
  const overlay = new QuadrovexLoading.Overlay({
    overlay: document.getElementById('overlay'), text: document.getElementById('overlay-text'),
    progress: document.getElementById('progress'),
  });
  const note = new QuadrovexControls.Note(document.getElementById('note'));
  const buttons = QuadrovexControls.findButtons();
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
    drawing: null,   // how the canvas is drawn: 'webgl', or '2d' (no WebGL, or a WebGL drawn on the CPU)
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

  const statusLine = new QuadrovexControls.StatusLine(document.getElementById('status'));

  function say(text) {
    statusLine.set('run', text);
  }

  function showNote() {
    note.show({ paused: pause.machine, ended: run.done && !aborted && current?.kind !== undefined });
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
    note.wentBack = '';
    buttons.playAgain.hidden = true;
    buttons.download.hidden = true;
    applyPause();
    say(current.kind === 'replay' ? `Replay of ${current.name}: the journal plays, your keys reach nothing` : '');
    restartAudio();
    syncPause();
    controllers.watch();
    note.touchWanted = !current.fast && current.kind !== 'replay';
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
  const settings = QuadrovexControls.loadSettings();

  const { layout, programStarted } = QuadrovexLayout.placer(monitor, canvas, () => settings.wholePixels);
  const screen = new QuadrovexScreen.Screen(canvas, layout, params.get('drawing'));

  run.drawing = screen.kind;

  // Frames from the program, as offsets into its memory (heap).
  const show = (...frame) => shown(screen.show(...frame));
  const showIndexed = (...frame) => shown(screen.showIndexed(...frame));

  function shown() {
    if (run.firstFrameMs === null) {
      run.firstFrameMs = performance.now();
      overlay.hide();
      QuadrovexApp.keepOffline();  // once the page has what it needs: the worker fetches the site again
    }
  }

  const { sleep, wake } = QuadrovexWaits;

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
      note.touchWanted = false;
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
    statusLine.set('pause', !pause.machine ? '' : pause.asked ? 'Paused (Pause goes on)'
      : 'Paused while the page is hidden');
  }

  function pauseChanged(paused) {
    pause.machine = paused;
    if (!paused) {
      note.wentBack = '';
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
    note.wentBack = pausedNote;
    Object.assign(pause, { asked: true, sent: true });
    applyPause();
  }

  QuadrovexKeys.listen({
    keyboard, deliver, running: pacedRun, ended: () => run.done, startAudio, togglePause, rewind, savesKey: saves.key,
    toggleMute: () => volume.setMute(!settings.mute), changeVolume: (steps) => volume.change(steps), playAgain,
  });

  // The touch pads and game controllers (quadrovex-pads.js).
  const touch = QuadrovexPads.touchPads({ canvas, keyboard, deliver, startAudio, shown: () => showNote() });
  const controllers = QuadrovexPads.gameControllers({ deliver, startAudio, running: () => !run.done });

  // Audio (quadrovex-sound.js): started by the player's first key, touch or
  // click, as browsers want.
  const sound = new QuadrovexSound.Player({
    say: (text) => statusLine.set('sound', text),
    ready: () => updateAudio(),
  });
  run.audio = sound.figures();


  function startAudio() {
    if (!pacedRun() || sound.failed) {
      return;
    }
    if (sound.opened) {
      updateAudio();
    } else {
      sound.open(volume.gain());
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

  const volume = new QuadrovexControls.Volume({
    settings, muteButton: buttons.mute, shown: document.getElementById('volume'), sound,
  });

  buttons.record.hidden = !QuadrovexDownloads.Recording.supported();
  QuadrovexControls.wireBar({
    buttons, player, settings, volume, layout, say, startAudio, actions: {
      pause: togglePause,
      rewind,
      playAgain,
      download: () => run.journal !== null && QuadrovexJournal.download(run.journal, current.startedAt),
      screenshot: () => QuadrovexDownloads.screenshot(canvas).catch((error) => say('No screenshot: ' + error.message)),
      record: QuadrovexDownloads.recordToggle(buttons.record, canvas, () => {
        startAudio();  // so that the recording has the sound from its start
        return sound.stream();
      }),
      replay: () => journalChooser.click(),
    },
  });
  for (const [name, action] of Object.entries(saves.actions)) {
    QuadrovexControls.onButton(saves.buttons[name], action, startAudio);
  }
  // A journal chosen by the player replays in place of the game going on,
  // once the program has found it sound.
  QuadrovexJournal.watchChooser(journalChooser, {
    replay: (bytes, name) => askRun(runRequest('replay', { replay: bytes, name })),
    refused: (why) => say('Not replayed: ' + (run.refusal = why)),
  });
  canvas.addEventListener('pointerdown', startAudio);

  function failLoading(what) {
    run.loadError = what;
    overlay.fail(what);
  }

  // Nothing can run in a page opened from a file: no key starts the sound.
  function load() {
    const cannot = () => {
      aborted = true;
      asked = null;
    };
    return QuadrovexLoading.start({ overlay, fail: failLoading, cannot, started: programStarted });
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
    show, showIndexed, sleep, nextEvent, eventsTaken, waitForRun, runAsked, runArgument, startRun, refuseRun,
    pauseChanged, wentBack, say, publishStats, finish, abort, load,
    publishSnapshot: (...picture) => { run.snapshot = QuadrovexScreen.pngDataUrl(...picture); },
    appendOutput: (text) => { run.output += text; },
    audioRate: () => sound.rateHz, audioQueued: () => sound.queuedFrames, queueAudio: (samples) => sound.queue(samples),
    dropAudio: () => sound.drop(),
  };
})();

var Module = {
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
  onAbort: (what) => QuadrovexPage.abort(what),
};
QuadrovexPage.load();
