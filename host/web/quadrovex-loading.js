// Loading the program: its two files fetched with their progress shown over
// the monitor, then its script started. site.json (tools/web-site.py) gives
// their sizes, and the name and title of a program other than quadrovex;
// without it the overlay shows the bytes alone.
'use strict';

const QuadrovexLoading = (() => {
  const serveHint = 'Serve the page with tools/web-serve.sh and open http://127.0.0.1:8080/.';

  function kilobytes(bytes) {
    return `${Math.round(bytes / 1024)} KB`;
  }

  // What covers the monitor until the first frame: the progress, or why
  // loading failed.
  class Overlay {
    constructor({ overlay, text, progress }) {
      Object.assign(this, { overlay, text, progress, failed: false });
    }

    fail(what) {
      this.failed = true;
      this.overlay.hidden = false;
      this.overlay.classList.add('error');
      this.progress.hidden = true;
      this.text.textContent = what;
    }

    say(text) {
      this.text.textContent = text;
    }

    hide() {
      this.overlay.hidden = true;
    }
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

  // Fetches the program's files, the first that fails stopping the others,
  // and starts its script with the module's wasm in Module; throws what
  // failed, fail() hears of a script that does not start, and started() of
  // the program's start.
  async function loadProgram(overlay, fail, started) {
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
      if (overlay.failed) {
        return;
      }
      received += bytes;
      if (total > 0) {
        overlay.progress.max = total;
        overlay.progress.value = Math.min(received, total);
        overlay.say(`Loading: ${kilobytes(received)} of ${kilobytes(total)}`);
      } else {
        overlay.say(`Loading: ${kilobytes(received)}`);
      }
    };
    const stop = new AbortController();
    const [wasm, script] = await Promise.all(programFiles.map((name) => fetchFile(name, counted, stop.signal).catch(
      (error) => {
        stop.abort();
        throw error;
      })));
    overlay.say('Starting');
    Module.wasmBinary = wasm.buffer;
    Module.onRuntimeInitialized = started;
    const element = document.createElement('script');
    element.src = URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
    element.onerror = () => fail(`Could not start ${program}.js. ` + serveHint);
    document.body.append(element);
  }

  // Loads and starts the program: fail() hears what went wrong, started()
  // of its start. A page opened from a file cannot load it: it says so,
  // cannot() is told, and no button works.
  async function start({ overlay, fail, cannot, started }) {
    if (location.protocol === 'file:') {
      fail('This page was opened from a file, and a browser does not let such a page load its program. ' + serveHint);
      cannot();
      for (const button of document.querySelectorAll('button')) {
        button.disabled = true;
      }
      return;
    }
    try {
      await loadProgram(overlay, fail, started);
    } catch (error) {
      fail(error.message);
    }
  }

  return { kilobytes, Overlay, start };
})();
