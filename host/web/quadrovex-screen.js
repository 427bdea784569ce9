// The machine's screen on the page's canvas: rows of RGB from the program,
// drawn opaque at the screen's own size (the page scales the canvas).
'use strict';

const QuadrovexScreen = (() => {
  function toImageData(rgb, width, height) {
    const image = new ImageData(width, height);
    const rgba = image.data;
    for (let from = 0, to = 0; from < rgb.length; from += 3, to += 4) {
      rgba[to] = rgb[from];
      rgba[to + 1] = rgb[from + 1];
      rgba[to + 2] = rgb[from + 2];
      rgba[to + 3] = 255;
    }
    return image;
  }

  // The canvas's pictures; resized() is called when a frame of another size
  // makes the canvas change its own.
  class Screen {
    constructor(canvas, resized) {
      this.canvas = canvas;
      this.resized = resized;
      this.drawing = canvas.getContext('2d', { alpha: false });
    }

    show(rgb, width, height) {
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
        this.resized();
      }
      this.drawing.putImageData(toImageData(rgb, width, height), 0, 0);
    }
  }

  // A picture as a PNG data URL.
  function pngDataUrl(rgb, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d', { alpha: false }).putImageData(toImageData(rgb, width, height), 0, 0);
    return picture.toDataURL('image/png');
  }

  return { Screen, pngDataUrl };
})();
