// The picture's place on the page: the canvas laid over the monitor where
// the program places it, and placed again whenever the monitor changes
// size.
'use strict';

const QuadrovexLayout = (() => {
  // Places canvas over monitor, once the program has started, and again on
  // every change of the monitor's size; layout() places it again (a new
  // frame size, whole pixels turned on or off), programStarted() says the
  // program is there. The place, in device pixels, is the program's
  // (quadrovex_picture_rect in host/web/page.cpp): 4:3 as large as it fits,
  // or with whole pixels the largest whole multiples nearest 4:3, as the
  // window places it.
  function placer(monitor, canvas, wholePixels) {
    let started = false;
    function layout() {
      if (!started) {
        return;
      }
      const ratio = window.devicePixelRatio || 1;
      const at = Module._quadrovex_picture_rect(Math.floor(monitor.clientWidth * ratio),
                                                Math.floor(monitor.clientHeight * ratio), canvas.width, canvas.height,
                                                wholePixels() ? 1 : 0) >> 2;
      const [x, y, width, height] = Module.HEAP32.subarray(at, at + 4);
      canvas.style.left = `${x / ratio}px`;
      canvas.style.top = `${y / ratio}px`;
      canvas.style.width = `${width / ratio}px`;
      canvas.style.height = `${height / ratio}px`;
    }
    new ResizeObserver(layout).observe(monitor);
    return {
      layout,
      programStarted: () => {
        started = true;
        layout();
      },
    };
  }

  return { placer };
})();
