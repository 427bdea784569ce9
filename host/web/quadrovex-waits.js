// The program's waits on the page: a timer for whole milliseconds, a
// message to ourselves for a moment's yield (timers that follow timers
// fire no sooner than 4 ms). wake() ends the wait going on at once, as the
// window's wait ends when a key comes.
'use strict';

const QuadrovexWaits = (() => {
  const yieldChannel = new MessageChannel();
  const yielded = [];
  yieldChannel.port1.onmessage = () => yielded.shift()();
  let wakeSleeper = null;

  function sleep(delayMs) {
    return new Promise((resolve) => {
      let timer = null;
      const end = () => {
        if (wakeSleeper === end) {
          wakeSleeper = null;
          clearTimeout(timer);
          resolve();
        }
      };
      wakeSleeper = end;
      if (delayMs >= 1) {
        timer = setTimeout(end, delayMs);
      } else {
        yielded.push(end);
        yieldChannel.port2.postMessage(null);
      }
    });
  }

  function wake() {
    wakeSleeper?.();
  }

  return { sleep, wake };
})();
