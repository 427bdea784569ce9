// The PC speaker's sound as the page plays it: the blocks of samples the
// program renders (see feed_audio in page_wall.cpp), one after another, and
// silence when none is queued.
//
// Two players share the queue: an AudioWorklet processor on the audio
// thread where the browser offers worklets (secure contexts: https, or the
// page's own machine), and a ScriptProcessorNode on the page's thread
// elsewhere (quadrovex-page.js). Both run at the context's rate and count
// the frames they take, so that the page knows how much is still queued.
'use strict';

class SpeakerQueue {
  constructor() {
    this.blocks = [];
    this.offset = 0;         // into the first block
    this.consumedFrames = 0; // played or dropped
  }

  push(block) {
    this.blocks.push(block);
  }

  drop() {
    for (const block of this.blocks) {
      this.consumedFrames += block.length;
    }
    this.consumedFrames -= this.offset;
    this.blocks = [];
    this.offset = 0;
  }

  // Fills out with the next frames, and silence past the end of the queue.
  fill(out) {
    let filled = 0;
    while (filled < out.length && this.blocks.length > 0) {
      const block = this.blocks[0];
      const count = Math.min(out.length - filled, block.length - this.offset);
      out.set(block.subarray(this.offset, this.offset + count), filled);
      filled += count;
      this.offset += count;
      this.consumedFrames += count;
      if (this.offset === block.length) {
        this.blocks.shift();
        this.offset = 0;
      }
    }
    out.fill(0, filled);
  }
}

if (typeof registerProcessor === 'function') {
  // Every 1024 frames the worklet tells the page how many frames it has
  // taken.
  const reportEveryFrames = 1024;

  class PcSpeaker extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SpeakerQueue();
      this.reportedFrames = 0;
      this.port.onmessage = (event) => {
        if (event.data === 'drop') {
          this.queue.drop();
          this.report();
        } else {
          this.queue.push(event.data);
        }
      };
    }

    report() {
      this.reportedFrames = this.queue.consumedFrames;
      this.port.postMessage(this.queue.consumedFrames);
    }

    process(inputs, outputs) {
      this.queue.fill(outputs[0][0]);
      if (this.queue.consumedFrames - this.reportedFrames >= reportEveryFrames) {
        this.report();
      }
      return true;
    }
  }

  registerProcessor('pc-speaker', PcSpeaker);
}
