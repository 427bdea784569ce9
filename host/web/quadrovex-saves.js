// The page's saves: the last 10 saved games, each the bytes of an ordinary
// journal as the program wrote it (the window's saves are the same), kept
// in the browser's localStorage under the page's origin. The program makes
// and reads them; this only keeps them.
'use strict';

const QuadrovexSaves = (() => {
  const storageKey = 'quadrovex-saves';
  const kept = 10;

  // The saves, oldest first: { savedAt (ISO time), instantMs, journal (the
  // bytes as a Latin-1 string, one character a byte) }.
  function all() {
    try {
      const saves = JSON.parse(localStorage.getItem(storageKey) ?? '[]');
      return Array.isArray(saves) ? saves : [];
    } catch (error) {
      return [];  // storage refused (a private window's) or not ours
    }
  }

  // Keeps a save's bytes; returns whether the storage took it.
  function keep(bytes, instantMs) {
    let journal = '';
    for (const byte of bytes) {
      journal += String.fromCharCode(byte);
    }
    const saves = [...all(), { savedAt: new Date().toISOString(), instantMs, journal }].slice(-kept);
    try {
      localStorage.setItem(storageKey, JSON.stringify(saves));
      return true;
    } catch (error) {
      return false;  // full, or refused to the page
    }
  }

  // The newest save's bytes, or null when there is none.
  function newest() {
    const saves = all();
    if (saves.length === 0) {
      return null;
    }
    const { journal } = saves[saves.length - 1];
    return Uint8Array.from(journal, (character) => character.charCodeAt(0));
  }

  // Its size in bytes, or -1 when there is none.
  function newestSize() {
    return newest()?.length ?? -1;
  }

  return { all, keep, newest, newestSize };
})();
