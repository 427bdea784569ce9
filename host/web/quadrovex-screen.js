// The machine's screen on the page's canvas, at the screen's own size (the
// page scales the canvas): the mode 13h screen as its 64000 indices and the
// 256 colours they index, each sent only when it changed, and any other
// picture (the text screen) as rows of RGB. With WebGL the indices and the
// colours are textures that a small shader looks up, each uploaded only
// when it changed; without it a 2D canvas draws the same pixels from an
// image kept for the purpose. As the window does with OpenGL, the page
// draws with WebGL only where a GPU draws it: a WebGL drawn on the CPU
// (SwiftShader, llvmpipe) costs several times what the 2D canvas does. Nothing is drawn but what changed, and a
// frame allocates nothing: the parts come as offsets into the program's
// memory, of which the screen keeps views.
'use strict';

const QuadrovexScreen = (() => {
  const indexedWidth = 320;
  const indexedHeight = 200;
  const colourBytes = 256 * 3;

  // Views of the program's memory, made again only when the memory grew
  // or the part moved.
  class HeapView {
    constructor() {
      this.view = null;
    }

    of(heap, at, length) {
      if (this.view === null || this.view.buffer !== heap.buffer || this.view.byteOffset !== at ||
          this.view.length !== length) {
        this.view = new Uint8Array(heap.buffer, at, length);
      }
      return this.view;
    }
  }

  const vertexShader = `
    attribute vec2 corner;
    void main() {
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;
  // Each fragment is one pixel of the canvas, which is the frame's size:
  // it takes the texel under its centre and, for an index, the colour the
  // index names.
  const fragmentShader = `
    #ifdef GL_FRAGMENT_PRECISION_HIGH
    precision highp float;
    #else
    precision mediump float;
    #endif
    uniform sampler2D picture;
    uniform sampler2D colours;
    uniform vec2 size;
    uniform bool indexed;
    void main() {
      vec4 texel = texture2D(picture, vec2(gl_FragCoord.x, size.y - gl_FragCoord.y) / size);
      if (indexed) {
        float index = floor(texel.r * 255.0 + 0.5);
        texel = texture2D(colours, vec2((index + 0.5) / 256.0, 0.5));
      }
      gl_FragColor = vec4(texel.rgb, 1.0);
    }`;

  function compiled(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      throw new Error(`a shader did not compile: ${gl.getShaderInfoLog(shader)}`);
    }
    return shader;
  }

  function texture(gl, unit) {
    const made = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, made);
    for (const [name, value] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                                 [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]]) {
      gl.texParameteri(gl.TEXTURE_2D, name, value);
    }
    return made;
  }

  // Drawing with WebGL: texture unit 0 the picture (indices or RGB), unit 1
  // the colours. Each upload keeps its texture's size and format, so that a
  // frame of the same kind replaces the texels in place.
  class GlDrawing {
    constructor(gl) {
      this.gl = gl;
      this.setUp();
    }

    setUp() {
      const gl = this.gl;
      const program = gl.createProgram();
      gl.attachShader(program, compiled(gl, gl.VERTEX_SHADER, vertexShader));
      gl.attachShader(program, compiled(gl, gl.FRAGMENT_SHADER, fragmentShader));
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
        throw new Error(`the shaders did not link: ${gl.getProgramInfoLog(program)}`);
      }
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
      const corner = gl.getAttribLocation(program, 'corner');
      gl.enableVertexAttribArray(corner);
      gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      this.colours = texture(gl, 1);
      this.picture = texture(gl, 0);
      gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
      gl.uniform1i(gl.getUniformLocation(program, 'colours'), 1);
      this.size = gl.getUniformLocation(program, 'size');
      this.indexed = gl.getUniformLocation(program, 'indexed');
      this.pictureShape = null;  // [format, width, height] of the picture texture
      this.coloursLoaded = false;
    }

    upload(shape, format, width, height, texels) {
      const gl = this.gl;
      if (shape !== null && shape[0] === format && shape[1] === width && shape[2] === height) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, format, gl.UNSIGNED_BYTE, texels);
        return shape;
      }
      gl.texImage2D(gl.TEXTURE_2D, 0, format, width, height, 0, format, gl.UNSIGNED_BYTE, texels);
      return [format, width, height];
    }

    loadPicture(indexed, texels, width, height) {
      const gl = this.gl;
      gl.activeTexture(gl.TEXTURE0);
      this.pictureShape = this.upload(this.pictureShape, indexed ? gl.LUMINANCE : gl.RGB, width, height, texels);
    }

    loadColours(colours) {
      const gl = this.gl;
      gl.activeTexture(gl.TEXTURE1);
      this.upload(this.coloursLoaded ? [gl.RGB, 256, 1] : null, gl.RGB, 256, 1, colours);
      this.coloursLoaded = true;
    }

    draw(indexed, width, height) {
      const gl = this.gl;
      gl.viewport(0, 0, width, height);
      gl.uniform2f(this.size, width, height);
      gl.uniform1i(this.indexed, indexed ? 1 : 0);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }
  }

  // Drawing on a 2D canvas: an image of the frame's size kept for each
  // kind, the colours as ready RGBA words.
  class FlatDrawing {
    constructor(drawing) {
      this.drawing = drawing;
      this.image = null;
      this.words = null;
      this.colourWords = new Uint32Array(256);
      this.byteOrder = new Uint8Array(new Uint32Array([0x04030201]).buffer)[0] === 1 ? 'little' : 'big';
    }

    imageOf(width, height) {
      if (this.image === null || this.image.width !== width || this.image.height !== height) {
        this.image = new ImageData(width, height);
        this.words = new Uint32Array(this.image.data.buffer);
      }
      return this.image;
    }

    loadColours(colours) {
      for (let index = 0, from = 0; index < 256; ++index, from += 3) {
        const [red, green, blue] = [colours[from], colours[from + 1], colours[from + 2]];
        this.colourWords[index] = this.byteOrder === 'little'
          ? (0xff000000 | (blue << 16) | (green << 8) | red) >>> 0
          : ((red << 24) | (green << 16) | (blue << 8) | 0xff) >>> 0;
      }
    }

    // The indices through the colours, or RGB rows as they are.
    loadPicture(indexed, texels, width, height) {
      const image = this.imageOf(width, height);
      if (indexed) {
        const words = this.words;
        const colourWords = this.colourWords;
        for (let at = 0; at < texels.length; ++at) {
          words[at] = colourWords[texels[at]];
        }
        return;
      }
      const rgba = image.data;
      for (let from = 0, to = 0; from < texels.length; from += 3, to += 4) {
        rgba[to] = texels[from];
        rgba[to + 1] = texels[from + 1];
        rgba[to + 2] = texels[from + 2];
        rgba[to + 3] = 255;
      }
    }

    draw() {
      this.drawing.putImageData(this.image, 0, 0);
    }
  }

  function webgl(canvas) {
    try {
      return canvas.getContext('webgl', {
        alpha: false, antialias: false, depth: false, stencil: false,
        // Kept between frames, as only a change is drawn, and read back as
        // it is by a screenshot and a recording.
        preserveDrawingBuffer: true, powerPreference: 'low-power',
      });
    } catch (error) {
      return null;
    }
  }

  // The name of the WebGL renderer, from a context of its own (a canvas
  // that has one can have no other); null where there is no WebGL.
  function webglRenderer() {
    const gl = webgl(document.createElement('canvas'));
    if (gl === null) {
      return null;
    }
    const names = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(names !== null ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return renderer;
  }

  // How to draw: wanted is 'webgl' or '2d', or null to choose by cost.
  function chooseDrawing(wanted) {
    if (wanted === '2d' || wanted === 'webgl') {
      return wanted;
    }
    const renderer = webglRenderer();
    return renderer === null || /swiftshader|llvmpipe|softpipe|software/i.test(renderer) ? '2d' : 'webgl';
  }

  // The canvas's pictures; resized() is called when a frame of another size
  // makes the canvas change its own. kind is how it draws, 'webgl' or '2d':
  // as wanted (either, or null to choose by cost), the 2D canvas where there
  // is no WebGL.
  class Screen {
    constructor(canvas, resized, wanted = null) {
      Object.assign(this, { canvas, resized, pixels: new HeapView(), colours: new HeapView(), rgb: new HeapView() });
      const gl = chooseDrawing(wanted) === 'webgl' ? webgl(canvas) : null;
      this.kind = gl !== null ? 'webgl' : '2d';
      this.drawing = gl !== null ? new GlDrawing(gl) : new FlatDrawing(canvas.getContext('2d', { alpha: false }));
      this.last = null;  // what was drawn last, to draw again on a new context
      canvas.addEventListener('webglcontextlost', (event) => event.preventDefault());
      canvas.addEventListener('webglcontextrestored', () => this.restore());
    }

    fit(width, height) {
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
        this.resized();
      }
    }

    // The mode 13h screen: pixelsAt and coloursAt are where its parts are in
    // heap, 0 for a part as it was.
    showIndexed(heap, pixelsAt, coloursAt) {
      this.fit(indexedWidth, indexedHeight);
      if (coloursAt !== 0) {
        this.drawing.loadColours(this.colours.of(heap, coloursAt, colourBytes));
      }
      if (pixelsAt !== 0 || this.kind === '2d') {
        const pixels = pixelsAt !== 0 ? this.pixels.of(heap, pixelsAt, indexedWidth * indexedHeight) : this.pixels.view;
        this.drawing.loadPicture(true, pixels, indexedWidth, indexedHeight);
      }
      this.drawing.draw(true, indexedWidth, indexedHeight);
      this.last = { indexed: true, width: indexedWidth, height: indexedHeight };
    }

    // Rows of RGB at rgbAt in heap.
    show(heap, rgbAt, width, height) {
      this.fit(width, height);
      this.drawing.loadPicture(false, this.rgb.of(heap, rgbAt, width * height * 3), width, height);
      this.drawing.draw(false, width, height);
      this.last = { indexed: false, width, height };
    }

    // A new WebGL context has nothing: the last frame again from the views
    // kept, which the program has left as they were shown.
    restore() {
      this.drawing.setUp();
      if (this.last === null) {
        return;
      }
      const { indexed, width, height } = this.last;
      if (indexed) {
        this.drawing.loadColours(this.colours.view);
      }
      this.drawing.loadPicture(indexed, indexed ? this.pixels.view : this.rgb.view, width, height);
      this.drawing.draw(indexed, width, height);
    }
  }

  // A picture of rows of RGB as a PNG data URL.
  function pngDataUrl(rgb, width, height) {
    const picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    const drawing = new FlatDrawing(picture.getContext('2d', { alpha: false }));
    drawing.loadPicture(false, rgb, width, height);
    drawing.draw();
    return picture.toDataURL('image/png');
  }

  return { Screen, pngDataUrl };
})();
