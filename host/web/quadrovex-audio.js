// The PC speaker's sound on the audio thread: plays the blocks of samples the
// program renders (see feed_audio in page_wall.cpp) one after another, and
// silence when none is queued. Every 1024 frames it tells the page how many
// frames it has taken, so that the page knows how much is still queued.
'use strict';

const reportEveryFrames = 1024;

class PcSpeaker extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.offset = 0;         // into the first block
    this.consumedFrames = 0; // played or dropped
    this.reportedFrames = 0;
    this.port.onmessage = (event) => {
      if (event.data === 'drop') {
        for (const block of this.blocks) {
          this.consumedFrames += block.length;
        }
        this.consumedFrames -= this.offset;
        this.blocks = [];
        this.offset = 0;
        this.report();
      } else {
        this.blocks.push(event.data);
      }
    };
  }

  report() {
    this.reportedFrames = this.consumedFrames;
    this.port.postMessage(this.consumedFrames);
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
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
    if (this.consumedFrames - this.reportedFrames >= reportEveryFrames) {
      this.report();
    }
    return true;
  }
}

registerProcessor('pc-speaker', PcSpeaker);
