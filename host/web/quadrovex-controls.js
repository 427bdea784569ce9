// The bar below the picture and what it keeps: the player's settings (kept
// by the browser for the next visit), the status line, the volume and how
// the bar's buttons behave.
'use strict';

const QuadrovexControls = (() => {
  const settingsKey = 'quadrovex.settings';

  // The player's choices as kept, or the defaults.
  function loadSettings() {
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
    return settings;
  }

  function remember(settings) {
    try {
      localStorage.setItem(settingsKey, JSON.stringify(settings));
    } catch (error) {
      // As above: the choice holds for this visit.
    }
  }

  // The status line: whether the game is paused, what the run says, and why
  // there is no sound.
  class StatusLine {
    constructor(element) {
      this.element = element;
      this.parts = { pause: '', run: '', sound: '' };
    }

    set(part, text) {
      this.parts[part] = text;
      const { pause, run, sound } = this.parts;
      this.element.textContent = [pause, run, sound].filter((shown) => shown !== '').join(' \u00b7 ');
    }
  }

  // Volume 50 plays the speaker as loud as the native front ends do; 100
  // twice as loud. The mute button and the figure show the settings.
  class Volume {
    constructor({ settings, muteButton, shown, sound }) {
      Object.assign(this, { settings, muteButton, shown, sound });
      this.step = 10;
    }

    gain() {
      return this.settings.mute ? 0 : this.settings.volume / 50;
    }

    apply() {
      this.muteButton.setAttribute('aria-pressed', String(this.settings.mute));
      this.muteButton.textContent = this.settings.mute ? 'Sound off' : 'Sound on';
      this.shown.textContent = String(this.settings.volume);
      this.sound.setGain(this.gain());
    }

    setMute(mute) {
      this.settings.mute = mute;
      remember(this.settings);
      this.apply();
    }

    change(steps) {
      this.settings.volume = Math.min(100, Math.max(0, this.settings.volume + steps * this.step));
      remember(this.settings);
      this.apply();
    }
  }

  // The note over the picture, never part of the machine's screen: Paused,
  // or where a rewind went (wentBack, the program's words; as the window
  // draws them), Enter plays again after the end, and on a touch screen how
  // to begin while touchWanted (until the run has had a key).
  class Note {
    constructor(element) {
      Object.assign(this, { element, wentBack: '', touchWanted: false });
    }

    show({ paused, ended }) {
      const text = paused ? this.wentBack || 'Paused' : ended ? 'Enter plays again'
        : this.touchWanted && document.body.classList.contains('touch') ? 'Tap the screen to begin' : '';
      this.element.textContent = text;
      this.element.hidden = text === '';
      this.element.classList.toggle('paused', paused);
    }
  }

  // The bar's buttons by name.
  function findButtons() {
    const ids = {
      fullscreen: 'fullscreen', mute: 'mute', volumeDown: 'volume-down', volumeUp: 'volume-up',
      wholePixels: 'whole-pixels', pause: 'pause', rewind: 'rewind', replay: 'replay', playAgain: 'play-again', download: 'download',
      screenshot: 'screenshot', record: 'record',
    };
    return Object.fromEntries(Object.entries(ids).map(([name, id]) => [name, document.getElementById(id)]));
  }

  // A button of the bar. A click also starts the sound; after a click the
  // focus goes back to the page, so that Space does not press the button
  // again, and after a key on the focused button it stays there.
  function onButton(button, action, startAudio) {
    button.addEventListener('click', (event) => {
      action();
      startAudio();
      if (event.detail > 0) {
        button.blur();  // a click, not a key on the focused button
      }
    });
  }

  // Fullscreen on and off. Where the browser has no Fullscreen API (a
  // phone's Safari), the player takes the whole window with the picture as
  // large as it goes, the bar down to the button that leaves it.
  function toggleFullscreen(player, button, say) {
    if (!document.fullscreenEnabled) {
      const full = document.body.classList.toggle('css-fullscreen');
      button.setAttribute('aria-pressed', String(full));
      window.scrollTo(0, 0);
    } else if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else {
      player.requestFullscreen().catch((error) => say('No fullscreen: ' + error.message));
    }
  }

  // The bar: its own buttons (fullscreen, the sound's and whole pixels,
  // which has layout() place the picture anew) and the page's, which do
  // what actions names for each.
  function wireBar({ buttons, player, settings, volume, layout, say, startAudio, actions }) {
    const on = (button, action) => onButton(button, action, startAudio);
    const showWholePixels = () => {
      buttons.wholePixels.setAttribute('aria-pressed', String(settings.wholePixels));
      layout();
    };
    on(buttons.fullscreen, () => toggleFullscreen(player, buttons.fullscreen, say));
    on(buttons.mute, () => volume.setMute(!settings.mute));
    on(buttons.volumeDown, () => volume.change(-1));
    on(buttons.volumeUp, () => volume.change(1));
    on(buttons.wholePixels, () => {
      settings.wholePixels = !settings.wholePixels;
      remember(settings);
      showWholePixels();
    });
    for (const [name, action] of Object.entries(actions)) {
      on(buttons[name], action);
    }
    volume.apply();
    showWholePixels();
  }

  return { loadSettings, StatusLine, Note, Volume, findButtons, onButton, wireBar };
})();
