// The page's pads: the touch pads beside the screen and a tap on the screen
// itself, and game controllers, each turned into keys of the PC keyboard
// (quadrovex-input.js) and handed to deliver.
'use strict';

const QuadrovexPads = (() => {
  // Touch: the buttons of the pads hold their key while a finger is on
  // them, each finger on its own, so that the ship moves and fires at once.
  // A finger on the screen is the space bar (a tap leaves the story). Quit
  // asks again before it quits: its first press only arms it, and any
  // other pad, or disarmQuit (a new run), disarms it. The pads show on
  // touch screens, and wherever a finger has touched (shown() is told).
  // The Quit pad: its first press arms it, a second quits.
  function quitPadControl() {
    const quitPad = document.querySelector('.pad [data-key="quit"]');
    return {
      armed: () => quitPad.classList.contains('armed'),
      arm() {
        quitPad.classList.add('armed');
        quitPad.textContent = 'Quit?';
        quitPad.setAttribute('aria-label', 'Quit: press again to quit');
      },
      disarm() {
        quitPad.classList.remove('armed');
        quitPad.textContent = 'Quit';
        quitPad.setAttribute('aria-label', 'Quit');
      },
    };
  }

  // The pads show on a touch screen, and once a finger has touched; a long
  // press on a pad or the screen is a held key, not a menu, and the screen
  // has no menu with a mouse either.
  function showPadsOnTouch({ canvas, shown }) {
    function showPads() {
      document.body.classList.add('touch');
      shown();
    }
    if (matchMedia('(pointer: coarse)').matches) {
      showPads();
    }
    window.addEventListener('pointerdown', (event) => {
      if (event.pointerType === 'touch') {
        showPads();
      }
    }, { capture: true });
    document.addEventListener('contextmenu', (event) => {
      if (document.body.classList.contains('touch') || event.target === canvas) {
        event.preventDefault();
      }
    });
  }

  function touchPads({ canvas, keyboard, deliver, startAudio, shown }) {
    const positions = QuadrovexInput.positions;
    const touchKeys = {
      left: positions.ArrowLeft, right: positions.ArrowRight, fire: positions.Space, screen: positions.Space,
      faster: '+', slower: '-', quit: 'q',
    };
    const quit = quitPadControl();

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
        if (name === 'quit' && !quit.armed()) {
          quit.arm();
          return;
        }
        if (name !== 'quit') {
          quit.disarm();
        }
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
    showPadsOnTouch({ canvas, shown });

    return { disarmQuit: quit.disarm };
  }

  // Game controllers, looked at every frame the browser draws while one is
  // connected and running() holds; watch() starts looking.
  function gameControllers({ deliver, startAudio, running }) {
    const gamepads = new QuadrovexInput.Gamepads();
    let looking = false;

    function connected() {
      try {
        return [...(navigator.getGamepads?.() ?? [])];
      } catch (error) {
        return [];  // no game controllers here (not a secure context)
      }
    }

    function look() {
      const pads = connected();
      const keys = gamepads.update(pads);
      if (keys.length > 0) {
        deliver(keys);
        startAudio();
      }
      looking = running() && pads.some((pad) => pad && pad.connected !== false);
      if (looking) {
        requestAnimationFrame(look);
      }
    }

    function watch() {
      if (!looking) {
        looking = true;
        requestAnimationFrame(look);
      }
    }

    window.addEventListener('gamepadconnected', watch);
    return { watch };
  }

  return { touchPads, gameControllers };
})();
