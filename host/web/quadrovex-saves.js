// The page's saves: the last 10 saved games, and the game left unfinished
// when the page was hidden or closed (offered as Continue on the next
// visit), each the bytes of an ordinary journal as the program wrote it
// (the window's saves are the same files), kept in the browser's
// localStorage under the page's origin: synchronous, so that a page being
// closed still keeps its game. The program makes and reads them; this
// keeps them, stages what a load reads, and offers them to download, named
// as the window names its saves (2027-01-03_19-33-00_1m23.4.qvxj).
'use strict';

const QuadrovexSaves = (() => {
  const savesKey = 'quadrovex-saves';
  const courseKey = 'quadrovex-continue';
  const kept = 10;

  // A save: { savedAt (ISO time), instantMs, journal (the bytes as a
  // Latin-1 string, one character a byte) }.
  function saveOf(bytes, instantMs) {
    let journal = '';
    for (const byte of bytes) {
      journal += String.fromCharCode(byte);
    }
    return { savedAt: new Date().toISOString(), instantMs, journal };
  }

  function isSave(save) {
    return typeof save?.journal === 'string' && typeof save.savedAt === 'string' &&
           Number.isFinite(save.instantMs);
  }

  function bytesOf(save) {
    return Uint8Array.from(save.journal, (character) => character.charCodeAt(0));
  }

  function read(key) {
    try {
      return JSON.parse(localStorage.getItem(key) ?? 'null');
    } catch (error) {
      return null;  // storage refused (a private window's) or not ours
    }
  }

  function write(key, value) {
    try {
      localStorage.setItem(key, JSON.stringify(value));
      return true;
    } catch (error) {
      return false;  // full, or refused to the page
    }
  }

  // The saves, oldest first.
  function all() {
    const saves = read(savesKey);
    return Array.isArray(saves) ? saves.filter(isSave) : [];
  }

  // Keeps a save's bytes; returns whether the storage took it.
  function keep(bytes, instantMs) {
    return write(savesKey, [...all(), saveOf(bytes, instantMs)].slice(-kept));
  }

  function newest() {
    return all().at(-1) ?? null;
  }

  // The game left unfinished, or null.
  function course() {
    const save = read(courseKey);
    return isSave(save) ? save : null;
  }

  function keepCourse(bytes, instantMs) {
    return write(courseKey, saveOf(bytes, instantMs));
  }

  function forgetCourse() {
    try {
      localStorage.removeItem(courseKey);
    } catch (error) {
      // No storage: nothing was kept.
    }
  }

  // What the program's next load reads: { name (for its messages), bytes },
  // or null for no save.
  let stagedLoad = null;

  function stage(name, bytes) {
    stagedLoad = bytes === null ? null : { name, bytes };
  }

  function staged() {
    return stagedLoad;
  }

  const two = (number) => String(number).padStart(2, '0');

  // An instant of the game as the player reads it, as the program writes
  // it: "1:23.4".
  function gameTime(instantMs) {
    const tenths = Math.floor(instantMs / 100);
    return `${Math.floor(tenths / 600)}:${two(Math.floor(tenths / 10) % 60)}.${tenths % 10}`;
  }

  // A save's file name, as the window names its saves: the local date and
  // time it was made, and the game time it holds.
  function fileName(save) {
    const at = new Date(save.savedAt);
    return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())}_` +
           `${two(at.getHours())}-${two(at.getMinutes())}-${two(at.getSeconds())}_` +
           `${gameTime(save.instantMs).replace(':', 'm')}.qvxj`;
  }

  // Continue: offered on a visit that finds a game left unfinished (its
  // button, and C), until it is taken or the new game takes a key
  // (withdraw). load(name, bytes) hands the course to the program; taken
  // while the program is still starting, it is handed over once the game
  // runs (retry).
  function continueOffer({ button, load }) {
    let offered = course();
    let wanted = false;

    function show() {
      button.hidden = offered === null;
      if (offered !== null) {
        button.textContent = `Continue ${gameTime(offered.instantMs)}`;
      }
    }

    function withdraw() {
      offered = null;
      wanted = false;
      show();
    }

    function take() {
      if (offered === null) {
        return;
      }
      wanted = true;
      if (load('continue.qvxj', bytesOf(offered))) {
        withdraw();
      }
    }

    function retry() {
      if (wanted) {
        take();
      }
    }

    // C, while Continue is offered.
    function key(event) {
      if (event.code !== 'KeyC' || offered === null) {
        return false;
      }
      if (!event.repeat) {
        take();
      }
      return true;
    }

    show();
    return { take, withdraw, retry, key };
  }

  // Load file and Download save: a file far larger than any journal of a
  // game is not read.
  const fileLimitBytes = 16 * 1024 * 1024;

  function saveFiles({ chooser, load, say }) {
    async function read(file) {
      if (file.size > fileLimitBytes) {
        say(`Not loaded: ${file.name} is ${Math.round(file.size / 1024)} KB, more than a journal of a game can be`);
        return;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (error) {
        say(`Not loaded: ${file.name} could not be read (${error.message})`);
        return;
      }
      load(file.name, bytes);
    }

    chooser.addEventListener('change', () => {
      const [file] = chooser.files;
      chooser.value = '';  // the same file may be chosen again
      if (file !== undefined) {
        read(file);
      }
    });

    function download() {
      const save = newest();
      if (save === null) {
        say('No save to download');
        return;
      }
      QuadrovexDownloads.offer(new Blob([bytesOf(save)], { type: 'application/octet-stream' }), fileName(save));
    }

    return { choose: () => chooser.click(), download };
  }

  // The page's side of saving: F2 and Save, F4 and Load, Load file,
  // Download save and Continue. ask(event) hands a save (saveEvent), a load
  // of what is staged (loadEvent) or the course to keep (keepEvent) to the
  // program while a game runs in real time (running()); the course is kept
  // when the page is hidden or goes (the program runs once more before the
  // page goes, and the storage takes it at once).
  function controls({ ask, running, say, saveEvent, loadEvent, keepEvent }) {
    const buttons = {
      save: document.getElementById('save'),
      load: document.getElementById('load'),
      loadFile: document.getElementById('load-file'),
      download: document.getElementById('download-save'),
      continueGame: document.getElementById('continue'),
    };
    function askIfRunning(event) {
      if (!running()) {
        return false;
      }
      ask(event);
      return true;
    }
    const load = (name, bytes) => {
      stage(name, bytes);
      return askIfRunning(loadEvent);
    };
    const offer = continueOffer({ button: buttons.continueGame, load });
    const files = saveFiles({ chooser: document.getElementById('save-file'), load, say });
    const save = () => askIfRunning(saveEvent);
    const loadNewest = () => {
      const newestSave = newest();
      load(newestSave === null ? '' : fileName(newestSave), newestSave === null ? null : bytesOf(newestSave));
    };

    const keepCourse = () => askIfRunning(keepEvent);
    document.addEventListener('visibilitychange', () => document.hidden && keepCourse());
    window.addEventListener('pagehide', keepCourse);

    // F2, F4, and C while Continue is offered.
    function key(event) {
      if (event.code !== 'F2' && event.code !== 'F4') {
        return offer.key(event);
      }
      if (!event.repeat) {
        (event.code === 'F2' ? save : loadNewest)();
      }
      return true;
    }

    function enable() {
      for (const button of [buttons.save, buttons.load, buttons.loadFile, buttons.continueGame]) {
        button.disabled = !running();
      }
      offer.retry();
    }

    return {
      key, enable, withdraw: offer.withdraw, buttons,
      actions: { save, load: loadNewest, loadFile: files.choose, download: files.download, continueGame: offer.take },
    };
  }

  return { all, keep, newest, course, keepCourse, forgetCourse, stage, staged, fileName, controls };
})();
