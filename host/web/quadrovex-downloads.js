// What the page offers to download besides the journal: the machine's
// screen as PNG files, as the window's F12 saves it (the screen itself,
// 320 x 200 or 720 x 400, and -scaled as the page shows it), and a
// recording of the page's play, picture and sound, as a WebM video
// (MediaRecorder). Files are named after the local time, as the window
// names its screenshots: quadrovex-YYYYMMDD-HHMMSS.
'use strict';

const QuadrovexDownloads = (() => {
  function timeName(at) {
    const two = (number) => String(number).padStart(2, '0');
    return `quadrovex-${at.getFullYear()}${two(at.getMonth() + 1)}${two(at.getDate())}-` +
           `${two(at.getHours())}${two(at.getMinutes())}${two(at.getSeconds())}`;
  }

  function offer(blob, name) {
    const link = document.createElement('a');
    link.download = name;
    link.href = URL.createObjectURL(blob);
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function png(canvas) {
    return new Promise((resolve, reject) => canvas.toBlob(
      (blob) => (blob === null ? reject(new Error('the browser made no PNG')) : resolve(blob)), 'image/png'));
  }

  // The screen, and the screen as shown: each of its pixels enlarged to the
  // device pixels it covers on the page.
  async function screenshot(canvas) {
    const name = timeName(new Date());
    const ratio = window.devicePixelRatio || 1;
    const box = canvas.getBoundingClientRect();
    const scaled = document.createElement('canvas');
    scaled.width = Math.max(1, Math.round(box.width * ratio));
    scaled.height = Math.max(1, Math.round(box.height * ratio));
    const drawing = scaled.getContext('2d', { alpha: false });
    drawing.imageSmoothingEnabled = false;
    drawing.drawImage(canvas, 0, 0, scaled.width, scaled.height);
    offer(await png(canvas), `${name}.png`);
    offer(await png(scaled), `${name}-scaled.png`);
  }

  // A recording of the canvas and, where the page plays sound, of what it
  // plays; stop() offers it as a download.
  class Recording {
    static supported() {
      return typeof MediaRecorder === 'function' && typeof HTMLCanvasElement.prototype.captureStream === 'function';
    }

    constructor(canvas, sound) {
      const stream = canvas.captureStream();
      for (const track of sound?.getAudioTracks() ?? []) {
        stream.addTrack(track);
      }
      const type = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm']
        .find((candidate) => MediaRecorder.isTypeSupported(candidate));
      this.name = `${timeName(new Date())}.webm`;
      this.chunks = [];
      this.recorder = new MediaRecorder(stream, type === undefined ? {} : { mimeType: type });
      this.recorder.ondataavailable = (event) => this.chunks.push(event.data);
      this.recorder.start(1000);
    }

    stop() {
      this.recorder.onstop = () => offer(new Blob(this.chunks, { type: 'video/webm' }), this.name);
      this.recorder.stop();
    }
  }

  // What the Record button does: a recording of canvas begins, with the
  // sound that sound() gives as it begins, or the one going on ends and is
  // offered; the button shows which.
  function recordToggle(button, canvas, sound) {
    let recording = null;
    return () => {
      if (recording !== null) {
        recording.stop();
        recording = null;
      } else {
        recording = new Recording(canvas, sound());
      }
      button.setAttribute('aria-pressed', String(recording !== null));
      button.textContent = recording !== null ? 'Stop recording' : 'Record';
    };
  }

  return { timeName, offer, screenshot, Recording, recordToggle };
})();
