// The sound output's worklet: plays the stereo mixes the program feeds it, in
// order, from a queue kept ahead of what it plays. It reports how many frames
// it has played, so the program knows how far ahead to mix. When the queue
// runs dry (the page's thread was held up longer than the queue lasts) it
// plays silence, counts an underrun, and drops as many frames from what comes
// next: the song keeps its place against the clock, and with it the sync with
// the pictures, as the desktop's silent output keeps it when the device goes
// away. With recordFrames in its options it keeps the first frames it played
// (tests).
'use strict';

class OmbrixalOutput extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.queue = [];
    this.offset = 0;          // frames of queue[0] already played
    this.running = false;
    this.played = 0;         // frames of output time since the first mix, silence included
    this.owed = 0;           // frames of silence played for mixes that came late
    this.underruns = 0;
    this.sinceReport = 0;
    const recordFrames = (options.processorOptions && options.processorOptions.recordFrames) || 0;
    this.record = recordFrames > 0 ? new Float32Array(recordFrames * 2) : null;
    this.recorded = 0;
    this.port.onmessage = (e) => this.onMessage(e.data);
  }

  onMessage(m) {
    if (m.type === 'feed') {
      this.queue.push(m.data);
      this.primed = true;
      this.dropOwed();
    } else if (m.type === 'start') {
      this.queue = [];
      this.offset = 0;
      this.played = 0;
      this.owed = 0;
      this.recorded = 0;
      this.primed = false;  // silence until the first mix arrives is no underrun
      this.running = true;
    } else if (m.type === 'stop') {
      this.running = false;
      this.queue = [];
      this.offset = 0;
    } else if (m.type === 'recording') {
      const frames = this.record ? this.recorded : 0;
      const samples = this.record ? this.record.slice(0, frames * 2) : new Float32Array(0);
      this.port.postMessage({ type: 'recording', frames, samples, underruns: this.underruns, rate: sampleRate },
        [samples.buffer]);
    }
  }

  // What was due while the queue was dry is not played late.
  dropOwed() {
    while (this.owed > 0 && this.queue.length > 0) {
      const left = (this.queue[0].length >> 1) - this.offset;
      const drop = Math.min(left, this.owed);
      this.offset += drop;
      this.owed -= drop;
      if (this.offset >= this.queue[0].length >> 1) {
        this.queue.shift();
        this.offset = 0;
      }
    }
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    const n = left.length;
    if (!this.running || !this.primed) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    let i = 0;
    while (i < n) {
      const chunk = this.queue[0];
      if (!chunk) {
        left.fill(0, i);
        right.fill(0, i);
        this.underruns++;
        this.owed += n - i;
        break;
      }
      const frames = chunk.length >> 1;
      while (i < n && this.offset < frames) {
        left[i] = chunk[2 * this.offset];
        right[i] = chunk[2 * this.offset + 1];
        i++;
        this.offset++;
      }
      if (this.offset >= frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (this.record && this.recorded * 2 < this.record.length) {
      for (let k = 0; k < n && this.recorded * 2 < this.record.length; k++, this.recorded++) {
        this.record[2 * this.recorded] = left[k];
        this.record[2 * this.recorded + 1] = right[k];
      }
    }
    this.played += n;
    this.sinceReport += n;
    if (this.sinceReport >= 1024) {
      this.sinceReport = 0;
      this.port.postMessage({ type: 'played', played: this.played, underruns: this.underruns });
    }
    return true;
  }
}

registerProcessor('ombrixal-output', OmbrixalOutput);
