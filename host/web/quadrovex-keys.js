// The keyboard on the page: the page's own keys, as in the window (Pause,
// Backspace, the saves' F2, F4 and C for Continue, F9 sound off and on, F7
// and F8 the volume, and Enter on the final screen plays again), which
// never reach the PC, nor do their repeats and
// releases; the browser's (Tab, a focused button's Enter and space bar,
// shortcuts and function keys); and every other key for the PC keyboard
// (quadrovex-input.js).
'use strict';

const QuadrovexKeys = (() => {
  // Listens on the window. keyboard turns keys into the PC's; deliver takes
  // them while running() (a game in real time); the page's keys call
  // togglePause, rewind, toggleMute, changeVolume(steps) and, once
  // ended(), playAgain, and savesKey(event) takes the saves' keys;
  // startAudio hears of every key for the PC.
  function listen({ keyboard, deliver, running, ended, startAudio, togglePause, rewind, savesKey, toggleMute,
                    changeVolume, playAgain }) {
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
      } else if (savesKey(event)) {
        // F2, F4, or C for Continue: quadrovex-saves.js
      } else if (event.code === 'F9') {
        if (!event.repeat) {
          toggleMute();
        }
      } else if (event.code === 'F7' || event.code === 'F8') {
        changeVolume(event.code === 'F8' ? 1 : -1);
      } else if ((event.code === 'Enter' || event.code === 'NumpadEnter') && ended() && !keptByPage.has(event.code)) {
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

    // Tab moves the focus (the game needs no Tab), and a focused button
    // takes Enter and the space bar, as buttons do.
    function browserKey(event) {
      const activates = ['Enter', 'NumpadEnter', 'Space'].includes(event.code);
      return event.code === 'Tab' || (activates && event.target instanceof HTMLButtonElement);
    }

    window.addEventListener('keydown', (event) => {
      if (browserKey(event) || pageKey(event) || !running()) {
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
    });
    window.addEventListener('keyup', (event) => {
      if (!browserKey(event) && !pageKey(event)) {
        deliver(keyboard.release(event.code));
      }
    });
    // Keys held while the page loses the focus are released, as their
    // key-up goes elsewhere.
    window.addEventListener('blur', () => {
      keptByPage.clear();
      deliver(keyboard.releaseAll());
    });
  }

  return { listen };
})();
