// The page's Web Audio player of the PC speaker: an AudioContext at 48 kHz
// (or whatever the browser insists on; the program renders at the rate the
// context runs at, so tones keep their exact samples), a gain for the
// volume, and the queue of quadrovex-audio.js played by an audio worklet
// where the browser has worklets, or by a ScriptProcessorNode on the
// page's thread where it has not (plain http from another machine). Both
// take frames at the context's rate and count them, so that the program's
// timing is the same and the page knows how much is still queued. Where
// there is no Web Audio at all the player fails and says why. When it runs
// and when it stands is the page's to say (quadrovex-page.js).
'use strict';

const QuadrovexSound = (() => {
  const preferredRateHz = 48000;
  const cushionMs = 30;  // silence first, so that a late wait does not starve the device
  const scriptProcessorFrames = 1024;
  const glideS = 0.002;  // a change of volume glides, without a click

  class Player {
    // say(text) puts a line on the page's status line; ready() is called
    // once the player plays.
    constructor({ say, ready }) {
      Object.assign(this, {
        say, whenReady: ready, context: null, gain: null, path: 'none', note: '', ready: false, failed: false,
        send: null, dropQueued: null, postedFrames: 0, consumedFrames: 0, suspendTimer: null, recorded: null,
      });
    }

    get opened() {
      return this.context !== null;
    }

    get state() {
      return this.context?.state ?? 'none';
    }

    get rateHz() {
      return this.ready ? this.context.sampleRate : 0;
    }

    get queuedFrames() {
      return this.ready ? this.postedFrames - this.consumedFrames : 0;
    }

    get gainValue() {
      return this.gain?.gain.value ?? null;
    }

    // The player's state as it goes, for whoever drives the page.
    figures() {
      const player = this;
      return {
        get path() { return player.path; },
        get note() { return player.note; },
        get state() { return player.state; },
        get rateHz() { return player.rateHz; },
        get queuedFrames() { return player.queuedFrames; },
        get consumedFrames() { return player.consumedFrames; },
        get gain() { return player.gainValue; },
      };
    }

    fail(reason) {
      this.failed = true;
      this.path = 'none';
      this.note = reason;
      this.say('No sound: ' + reason);
    }

    open(gainValue) {
      try {
        if (typeof AudioContext !== 'function') {
          this.fail('this browser has no Web Audio');
          return;
        }
        let context;
        try {
          context = new AudioContext({ sampleRate: preferredRateHz, latencyHint: 'interactive' });
        } catch (error) {
          context = new AudioContext({ latencyHint: 'interactive' });
        }
        this.context = context;
        this.gain = context.createGain();
        this.gain.gain.value = gainValue;
        this.gain.connect(context.destination);
        if (context.audioWorklet) {
          QuadrovexApp.served('quadrovex-audio.js').then((name) => context.audioWorklet.addModule(name)).then(
            () => this.useWorklet(), (error) => this.useScriptProcessor(`the audio worklet did not load (${error.message})`));
        } else {
          this.useScriptProcessor(window.isSecureContext ? 'this browser has no audio worklets'
                                                         : 'no audio worklets outside a secure context');
        }
      } catch (error) {
        this.fail(error.message);
      }
    }

    useWorklet() {
      const node = new AudioWorkletNode(this.context, 'pc-speaker', { numberOfInputs: 0, outputChannelCount: [1] });
      // A count from before the last drop comes late: the drop counted it.
      node.port.onmessage = (event) => { this.consumedFrames = Math.max(this.consumedFrames, event.data); };
      node.connect(this.gain);
      this.send = (block) => node.port.postMessage(block, [block.buffer]);  // leaves block empty
      this.dropQueued = () => {
        node.port.postMessage('drop');
        this.consumedFrames = this.postedFrames;
      };
      this.becomeReady('worklet');
    }

    useScriptProcessor(reason) {
      try {
        const queue = new SpeakerQueue();
        const node = this.context.createScriptProcessor(scriptProcessorFrames, 1, 1);
        node.onaudioprocess = (event) => {
          queue.fill(event.outputBuffer.getChannelData(0));
          this.consumedFrames = queue.consumedFrames;
        };
        node.connect(this.gain);
        this.send = (block) => queue.push(block);
        this.dropQueued = () => {
          queue.drop();
          this.consumedFrames = queue.consumedFrames;
        };
        this.note = reason;
        this.say(`Sound through a ScriptProcessorNode: ${reason}`);
        this.becomeReady('script-processor');
      } catch (error) {
        this.fail(`${reason}, and ${error.message}`);
      }
    }

    becomeReady(path) {
      this.path = path;
      this.ready = true;
      this.postCushion();
      this.whenReady();
    }

    postCushion() {
      this.post(new Float32Array(Math.round(this.context.sampleRate * cushionMs / 1000)));
    }

    post(block) {
      this.postedFrames += block.length;
      this.send(block);
    }

    // Samples of the program's, 16-bit.
    queue(samples) {
      const block = new Float32Array(samples.length);
      for (let i = 0; i < samples.length; ++i) {
        block[i] = samples[i] / 32768;
      }
      this.post(block);
    }

    drop() {
      if (this.ready) {
        this.dropQueued();
      }
    }

    // A new run starts on a new machine: nothing of the last one is
    // queued, and the cushion comes first again.
    restart() {
      if (this.ready) {
        this.dropQueued();
        this.postCushion();
      }
    }

    suspend() {
      this.context?.suspend().catch(() => {});
    }

    resume() {
      if (this.context === null) {
        return;
      }
      clearTimeout(this.suspendTimer);
      this.suspendTimer = null;
      if (this.context.state === 'suspended') {
        this.context.resume().catch(() => {});
      }
    }

    // Stands once what is queued has played.
    suspendAfterQueue() {
      if (this.context === null) {
        return;
      }
      const queuedMs = (this.queuedFrames / this.context.sampleRate) * 1000;
      clearTimeout(this.suspendTimer);
      this.suspendTimer = setTimeout(() => this.suspend(), queuedMs + 200);
    }

    setGain(value) {
      this.gain?.gain.setTargetAtTime(value, this.context.currentTime, glideS);
    }

    // What the player plays, as a stream for a recording; none before it
    // opened.
    stream() {
      if (this.gain === null) {
        return null;
      }
      if (this.recorded === null) {
        this.recorded = this.context.createMediaStreamDestination();
        this.gain.connect(this.recorded);
      }
      return this.recorded.stream;
    }
  }

  return { Player };
})();
