// The browser side of the web backend: WebGL drawing, canvas 2D text, Web Audio, localStorage and fetch. The C++
// side (platform/web/) calls these; everything here runs on the page's main thread.
mergeInto(LibraryManager.library, {
  $KF: {
    gl: null, prog: null, buf: null, locs: null, lost: false, generation: 1, watching: false,
    textures: [null], freeTex: [],
    white: null,
    ctx2d: null,
    audio: null, master: null, tap: null, clips: {}, groups: {}, own: {}, notes: [],
    fetches: {},
    // The time of the press, release or key being handled, and how long each took to start its own first sound
    // (ms), a sound started inside the event's handler (one started later by the game is not the touch's): the
    // page's share of touch-to-sound latency (the audio output's own comes on top: baseLatency and outputLatency).
    inputAt: null, latencies: [],
    fontFamily: '"DejaVu Sans", Verdana, "Noto Sans", Roboto, Arial, sans-serif',
    font: function (bold, px) { return (bold ? 'bold ' : '') + px + 'px ' + KF.fontFamily; },
    canvas: function () { return Module['canvas'] || document.getElementById('canvas'); },
    addTexture: function (tex) {
      var id = KF.freeTex.length ? KF.freeTex.pop() : KF.textures.length;
      KF.textures[id] = tex;
      return id;
    },
    upload: function (source) {
      var gl = KF.gl;
      var tex = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, tex);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      return tex;
    },
    // Heap bytes copied out: browser APIs take (and may detach) a buffer of their own.
    bytes: function (ptr, len) { return HEAPU8.slice(ptr, ptr + len); },
    // A decoded picture: one the page decoded before the game started (the packed pictures), or one since.
    preloaded: function (path) {
      var images = Module['decodedPictures'] || {};
      return images[path] || KF.picture(path);
    },

    // Files served beside the page (assets the package leaves out: later screens' pictures, the note samples),
    // fetched a few at a time in the order they were asked for; each resolves to its bytes.
    files: {queue: [], running: 0, limit: 4},
    fetchFile: function (path) {
      return new Promise(function (resolve, reject) {
        KF.files.queue.push({url: path.replace(/^\//, ''), resolve: resolve, reject: reject});
        KF.pumpFiles();
      });
    },
    pumpFiles: function () {
      while (KF.files.running < KF.files.limit && KF.files.queue.length) {
        var job = KF.files.queue.shift();
        KF.files.running++;
        fetch(job.url).then(function (r) {
          if (!r.ok) throw new Error('HTTP ' + r.status);
          return r.arrayBuffer();
        }).then(job.resolve, job.reject).finally(function () {
          KF.files.running--;
          KF.pumpFiles();
        });
      }
    },
    // The bytes of an asset: from the package when it holds them, else from beside the page (fetched once ahead,
    // then kept compressed until used).
    fetched: {},
    assetBytes: function (path) {
      try {
        if (FS.stat(path).size > 0) return Promise.resolve(FS.readFile(path));
      } catch (e) { /* not in the package at all */ }
      var ahead = KF.fetched[path];
      delete KF.fetched[path];
      return ahead || KF.fetchFile(path).then(function (b) { return new Uint8Array(b); });
    },
    fetchAhead: function (path) {
      try {
        if (FS.stat(path).size > 0) return;   // in the package
      } catch (e) { /* beside the page */ }
      if (KF.fetched[path] || KF.pictures[path]) return;
      KF.fetched[path] = KF.fetchFile(path).then(function (b) { return new Uint8Array(b); });
      KF.fetched[path].catch(function () {});
    },

    // Pictures the browser decodes off the page's thread (createImageBitmap), by asset path: 'loading', 'ready'
    // (bmp) or 'failed'. A picture's pixels are let go once its texture is made; a lost context asks again.
    pictures: {},
    fileTextures: {},   // path -> the texture made from it, whose pixels can be read back once the picture is gone
    picture: function (path) {
      var p = KF.pictures[path];
      return p && p.state === 'ready' ? p.bmp : null;
    },
    loadPicture: function (path) {
      if (KF.pictures[path]) return;
      var p = KF.pictures[path] = {state: 'loading', bmp: null};
      KF.assetBytes(path).then(function (bytes) {
        return createImageBitmap(new Blob([bytes], {type: 'image/png'}), {premultiplyAlpha: 'none', colorSpaceConversion: 'none'});
      }).then(function (bmp) {
        p.state = 'ready';
        p.bmp = bmp;
      }, function (err) {
        p.state = 'failed';
        console.error('keyfall: error: picture ' + path + ' cannot be loaded (' + (err && err.message ? err.message : err) + ')');
      });
    },
    // Decodes a clip's bytes once it is wanted; its file bytes stay, so a clip let go can be decoded again.
    decodeClip: function (clip) {
      if (!clip.wanted || clip.buffer || clip.decoding || clip.failed || !clip.bytes) return;
      clip.decoding = true;
      KF.audio.decodeAudioData(clip.bytes.slice(0)).then(function (buffer) {
        clip.decoding = false;
        if (clip.wanted) clip.buffer = buffer;
      }, function (err) {
        clip.decoding = false;
        clip.failed = true;
        console.error('keyfall: error: sound ' + clip.name + ' cannot be decoded by the browser (' + err + '); it stays silent');
      });
    },
    // Its texture exists: the decoded copy goes.
    dropPicture: function (path) {
      var images = Module['decodedPictures'];
      if (images && images[path]) {
        if (images[path].close) images[path].close();
        delete images[path];
      }
      var p = KF.pictures[path];
      if (p && p.state === 'ready') {
        if (p.bmp.close) p.bmp.close();
        delete KF.pictures[path];
      }
    },
    // Keys the game reads, by KeyboardEvent.code: 0 space, 1 escape, 2 the phone's back.
    // Named keys to the desktop backend's key codes (SDL's); a printable key is its lower-case character's code.
    keys: {'Escape': 27, 'Enter': 13, 'Backspace': 8, 'Tab': 9, 'ArrowRight': 0x4000004F, 'ArrowLeft': 0x40000050,
           'ArrowDown': 0x40000051, 'ArrowUp': 0x40000052, 'BrowserBack': 0x4000010E,
           'Shift': 0x400000E1},   // held for Shift+Tab; F10 and F11 stay the browser's
    fullScreen: function () {
      var doc = document.documentElement;
      if (document.fullscreenElement || !doc.requestFullscreen) return;
      doc.requestFullscreen({navigationUI: 'hide'}).then(function () {
        if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('portrait').catch(function () {});
      }).catch(function () {});
    },
    // A phone held sideways: the page's "turn your phone" picture covers the game, which pauses as it does when
    // the app loses the focus, and gets it back when the phone is upright again.
    turned: false,
    watchOrientation: function () {
      var touch = ('ontouchstart' in window) || navigator.maxTouchPoints > 0;
      var check = function () {
        var sideways = touch && window.innerWidth > window.innerHeight;
        if (sideways === KF.turned) return;
        KF.turned = sideways;
        var hint = document.getElementById('turn');
        if (hint) hint.hidden = !sideways;
        // The hint covers the game: a song pauses as at a click into another window (no leaving of the app, so
        // no app-open ad when the phone is upright again; the pause panel waits for Resume).
        _kfweb_window_focus(sideways ? 0 : 1);
      };
      window.addEventListener('resize', check);
      window.addEventListener('orientationchange', check);
      // The game is made after this call: a page opened sideways pauses it once it exists.
      setTimeout(check, 0);
    },
    str: function (s) {
      var n = lengthBytesUTF8(s) + 1;
      var p = _malloc(n);
      stringToUTF8(s, p, n);
      return p;
    }
  },

  // ---- drawing ----
  // The context, its shader and buffer. A phone may take the context away (the page in the background); when it
  // comes back everything is set up again and the generation counts up, so the C++ side makes its textures anew.
  kfweb_gl_init__deps: ['$KF'],
  kfweb_gl_init: function () {
    var canvas = KF.canvas();
    var opts = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                preserveDrawingBuffer: false, desynchronized: true};
    var gl = canvas.getContext('webgl', opts) || canvas.getContext('experimental-webgl', opts);
    if (!gl) return 0;
    if (!KF.watching) {
      KF.watching = true;
      canvas.addEventListener('webglcontextlost', function (e) {
        e.preventDefault();   // asks for it back
        KF.lost = true;
      });
      canvas.addEventListener('webglcontextrestored', function () {
        KF.textures = [null];
        KF.freeTex = [];
        KF.generation++;
        KF.lost = !_kfweb_gl_init();
      });
    }
    KF.gl = gl;
    var vs = 'attribute vec2 p; attribute vec4 c; attribute vec2 t; uniform vec2 s; varying vec4 vc; varying vec2 vt;' +
             'void main(){ gl_Position = vec4(p.x / s.x * 2.0 - 1.0, 1.0 - p.y / s.y * 2.0, 0.0, 1.0); vc = c; vt = t; }';
    var fs = 'precision mediump float; uniform sampler2D tex; varying vec4 vc; varying vec2 vt;' +
             'void main(){ gl_FragColor = texture2D(tex, vt) * vc; }';
    function shader(type, src) {
      var sh = gl.createShader(type);
      gl.shaderSource(sh, src);
      gl.compileShader(sh);
      return sh;
    }
    var prog = gl.createProgram();
    gl.attachShader(prog, shader(gl.VERTEX_SHADER, vs));
    gl.attachShader(prog, shader(gl.FRAGMENT_SHADER, fs));
    gl.linkProgram(prog);
    if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) return 0;
    gl.useProgram(prog);
    KF.prog = prog;
    KF.locs = {p: gl.getAttribLocation(prog, 'p'), c: gl.getAttribLocation(prog, 'c'), t: gl.getAttribLocation(prog, 't'),
               s: gl.getUniformLocation(prog, 's')};
    KF.buf = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, KF.buf);
    // x, y (float), r, g, b, a (bytes), u, v (float): 20 bytes a vertex.
    gl.enableVertexAttribArray(KF.locs.p);
    gl.vertexAttribPointer(KF.locs.p, 2, gl.FLOAT, false, 20, 0);
    gl.enableVertexAttribArray(KF.locs.c);
    gl.vertexAttribPointer(KF.locs.c, 4, gl.UNSIGNED_BYTE, true, 20, 8);
    gl.enableVertexAttribArray(KF.locs.t);
    gl.vertexAttribPointer(KF.locs.t, 2, gl.FLOAT, false, 20, 12);
    gl.enable(gl.BLEND);
    gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    // Untextured quads draw with one white pixel.
    KF.white = KF.upload(new ImageData(new Uint8ClampedArray([255, 255, 255, 255]), 1, 1));
    return 1;
  },

  // 0 while the context is lost (nothing is drawn), else the generation of the textures it holds.
  kfweb_gl_generation__deps: ['$KF'],
  kfweb_gl_generation: function () { return KF.lost ? 0 : KF.generation; },

  // Size of the drawing buffer in device pixels (index.html sizes the canvas).
  kfweb_canvas_size__deps: ['$KF'],
  kfweb_canvas_size: function (w, h) {
    var canvas = KF.canvas();
    HEAP32[w >> 2] = canvas.width;
    HEAP32[h >> 2] = canvas.height;
  },

  // The part of the canvas inside the screen's safe area (env(safe-area-inset-*), read from a probe element the
  // page keeps at those insets), in canvas pixels.
  kfweb_safe_area__deps: ['$KF'],
  kfweb_safe_area: function (x, y, w, h) {
    var canvas = KF.canvas();
    var r = canvas.getBoundingClientRect();
    var probe = document.getElementById('safe-area');
    var left = 0, top = 0, right = canvas.width, bottom = canvas.height;
    if (probe && r.width > 0 && r.height > 0) {
      var s = probe.getBoundingClientRect();
      var kx = canvas.width / r.width, ky = canvas.height / r.height;
      left = Math.max(0, Math.round((s.left - r.left) * kx));
      top = Math.max(0, Math.round((s.top - r.top) * ky));
      right = Math.min(canvas.width, Math.round((s.right - r.left) * kx));
      bottom = Math.min(canvas.height, Math.round((s.bottom - r.top) * ky));
      if (right - left < canvas.width / 2 || bottom - top < canvas.height / 2) {
        left = 0; top = 0; right = canvas.width; bottom = canvas.height;
      }
    }
    HEAP32[x >> 2] = left;
    HEAP32[y >> 2] = top;
    HEAP32[w >> 2] = right - left;
    HEAP32[h >> 2] = bottom - top;
  },

  kfweb_canvas_per_css_pixel__deps: ['$KF'],
  kfweb_canvas_per_css_pixel: function () {
    var canvas = KF.canvas();
    var r = canvas.getBoundingClientRect();
    return r.width > 0 ? canvas.width / r.width : (window.devicePixelRatio || 1);
  },

  kfweb_gl_begin__deps: ['$KF'],
  kfweb_gl_begin: function (w, h) {
    var gl = KF.gl;
    gl.viewport(0, 0, w, h);
    gl.disable(gl.SCISSOR_TEST);
    gl.clearColor(0, 0, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(0, 0, w, h);
    gl.uniform2f(KF.locs.s, w, h);
  },

  // A clip rectangle with its origin at the top left.
  kfweb_gl_clip__deps: ['$KF'],
  kfweb_gl_clip: function (x, y, w, h) {
    var gl = KF.gl;
    gl.scissor(x, gl.drawingBufferHeight - y - h, w, h);
  },

  kfweb_gl_draw__deps: ['$KF'],
  kfweb_gl_draw: function (tex, vertices, count) {
    var gl = KF.gl;
    gl.bindTexture(gl.TEXTURE_2D, (tex && KF.textures[tex]) || KF.white);
    gl.bufferData(gl.ARRAY_BUFFER, HEAPU8.subarray(vertices, vertices + count * 20), gl.STREAM_DRAW);
    gl.drawArrays(gl.TRIANGLES, 0, count);
  },

  // A texture from a picture file: one the page decoded while loading, or one decoded since. -1 while it is on its
  // way (asked for now if it was not), 0 when it cannot be had.
  kfweb_tex_from_file__deps: ['$KF', '$FS'],
  kfweb_tex_from_file: function (pathPtr, w, h) {
    if (!KF.gl) return 0;
    var path = UTF8ToString(pathPtr);
    var img = KF.preloaded(path);
    if (!img) {
      var p = KF.pictures[path];
      if (p && p.state === 'failed') return 0;
      KF.loadPicture(path);
      return -1;
    }
    HEAP32[w >> 2] = img.width;
    HEAP32[h >> 2] = img.height;
    var id = KF.addTexture(KF.upload(img));
    KF.fileTextures[path] = {id: id, width: img.width, height: img.height, generation: KF.generation};
    KF.dropPicture(path);
    return id;
  },

  // A picture the game draws soon: its file fetched ahead, in the order asked (decoded when first drawn, so no
  // screen's pixels wait in memory for a screen that may never come).
  kfweb_image_prefetch__deps: ['$KF', '$FS'],
  kfweb_image_prefetch: function (path) { KF.fetchAhead(UTF8ToString(path)); },

  kfweb_tex_from_rgba__deps: ['$KF'],
  kfweb_tex_from_rgba: function (pixels, w, h) {
    if (!KF.gl || w <= 0 || h <= 0) return 0;
    var data = new Uint8ClampedArray(KF.bytes(pixels, w * h * 4).buffer);
    return KF.addTexture(KF.upload(new ImageData(data, w, h)));
  },

  kfweb_tex_free__deps: ['$KF'],
  kfweb_tex_free: function (id, generation) {
    if (!id || generation !== KF.generation || !KF.textures[id]) return;   // gone with a lost context
    if (KF.gl) KF.gl.deleteTexture(KF.textures[id]);
    KF.textures[id] = null;
    KF.freeTex.push(id);
  },

  // Straight RGBA pixels of a decoded picture, malloc'd (the caller frees); 0 when there is none.
  kfweb_image_pixels__deps: ['$KF'],
  kfweb_image_pixels: function (path, w, h) {
    var name = UTF8ToString(path);
    var img = KF.preloaded(name);
    var made = KF.fileTextures[name];
    if (!img && made && KF.gl && made.generation === KF.generation && KF.textures[made.id]) {
      // The decoded copy went once its texture was made: the texture's pixels, read back through a framebuffer.
      var gl = KF.gl, fb = gl.createFramebuffer();
      gl.bindFramebuffer(gl.FRAMEBUFFER, fb);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, KF.textures[made.id], 0);
      var out = 0;
      if (gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE) {
        var px = new Uint8Array(made.width * made.height * 4);
        gl.readPixels(0, 0, made.width, made.height, gl.RGBA, gl.UNSIGNED_BYTE, px);
        out = _malloc(px.length);
        HEAPU8.set(px, out);
        HEAP32[w >> 2] = made.width;
        HEAP32[h >> 2] = made.height;
      }
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(fb);
      return out;
    }
    if (!img) return 0;
    var c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    // Kept in memory rather than on the GPU: it is read back once.
    var g = c.getContext('2d', {willReadFrequently: true});
    g.drawImage(img, 0, 0);
    var data = g.getImageData(0, 0, c.width, c.height).data;
    var p = _malloc(data.length);
    HEAPU8.set(data, p);
    HEAP32[w >> 2] = c.width;
    HEAP32[h >> 2] = c.height;
    return p;
  },

  // The canvas as a PNG on the console, for the automation script's screenshot (the test driver saves it).
  kfweb_screenshot__deps: ['$KF'],
  kfweb_screenshot: function (file) {
    var url = KF.canvas().toDataURL('image/png');
    console.info('keyfall-screenshot ' + UTF8ToString(file) + ' ' + url);
  },

  // ---- text ----
  kfweb_font_metrics__deps: ['$KF'],
  // Ascent and descent (both positive, whole pixels) and the line skip: the font's height from its ascent to its
  // descent, rounded up as a whole, as SDL2_ttf's TTF_FontLineSkip gives it on the desktop.
  kfweb_font_metrics: function (bold, px, ascent, descent, lineSkip) {
    if (!KF.ctx2d) KF.ctx2d = document.createElement('canvas').getContext('2d');
    var g = KF.ctx2d;
    g.font = KF.font(bold, px);
    var m = g.measureText('Hg');
    var a = m.fontBoundingBoxAscent, d = m.fontBoundingBoxDescent;
    if (!(a > 0)) { a = px * 0.93; d = px * 0.24; }
    HEAP32[ascent >> 2] = Math.ceil(a);
    HEAP32[descent >> 2] = Math.ceil(d);
    HEAP32[lineSkip >> 2] = Math.ceil(a + d);
  },

  kfweb_text_width__deps: ['$KF'],
  kfweb_text_width: function (bold, px, text) {
    if (!KF.ctx2d) KF.ctx2d = document.createElement('canvas').getContext('2d');
    var g = KF.ctx2d;
    g.font = KF.font(bold, px);
    return Math.ceil(g.measureText(UTF8ToString(text)).width);
  },

  // A word drawn white on a transparent canvas as a texture, `ascent` + `descent` pixels tall.
  kfweb_text_raster__deps: ['$KF'],
  kfweb_text_raster: function (bold, px, text, width, ascent, descent) {
    if (!KF.gl || width <= 0) return 0;
    var c = document.createElement('canvas');
    c.width = width;
    c.height = Math.max(1, ascent + descent);
    var g = c.getContext('2d');
    g.font = KF.font(bold, px);
    g.fillStyle = '#fff';
    g.textBaseline = 'alphabetic';
    g.fillText(UTF8ToString(text), 0, ascent);
    return KF.addTexture(KF.upload(c));
  },

  // ---- sound ----
  // The context starts suspended on most browsers; the first touch, click or key resumes it.
  kfweb_audio_init__deps: ['$KF'],
  kfweb_audio_init: function () {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return 0;
    try {
      KF.audio = new AC({latencyHint: 'interactive'});
    } catch (e) {
      return 0;
    }
    // Every source's gain node feeds one bus into the master limiter: a compressor at its hardest (ratio 20, no
    // knee, a 1 ms attack) 2 dB under full scale, which the notes' headroom leaves little to do, then a ceiling that
    // is straight up to -2 dBFS and bends every overshoot of the compressor's attack under -0.2 dBFS. Nothing looks
    // ahead, so a note is not delayed.
    var bus = KF.audio.createGain();
    var limiter = KF.audio.createDynamicsCompressor();
    limiter.threshold.value = -2;
    limiter.knee.value = 0;
    limiter.ratio.value = 20;
    limiter.attack.value = 0.001;
    limiter.release.value = 0.1;
    var ceiling = KF.audio.createWaveShaper();
    var curve = new Float32Array(4097), knee = Math.pow(10, -2 / 20), top = Math.pow(10, -0.2 / 20);
    for (var i = 0; i < curve.length; ++i) {
      var x = 2 * i / (curve.length - 1) - 1, a = Math.abs(x);
      var y = a <= knee ? a : knee + (top - knee) * Math.tanh((a - knee) / (top - knee));
      curve[i] = x < 0 ? -y : y;
    }
    ceiling.curve = curve;
    // The compressor raises everything by its own make-up gain (0.6 of what it would take off a full-scale input:
    // 0.6 x 1.9 dB here); the trim takes it back, so the page plays at the desktop's level.
    var trim = KF.audio.createGain();
    trim.gain.value = Math.pow(10, -0.6 * (2 - 2 / 20) / 20);
    bus.connect(limiter);
    limiter.connect(trim);
    trim.connect(ceiling);
    ceiling.connect(KF.audio.destination);
    KF.master = bus;
    // The page's mix before and after its limiter (for the browser test): kfMixTap(true) starts collecting, a later
    // kfMixTap() gives, for each, the samples seen, the peak and how many were at full scale, and the compressor's
    // deepest reduction.
    var meter = function (from) {
      var node = KF.audio.createScriptProcessor(4096, 2, 2);
      var mute = KF.audio.createGain();
      mute.gain.value = 0;
      var m = {node: node, samples: 0, peak: 0, full: 0};
      node.onaudioprocess = function (e) {
        for (var c = 0; c < e.inputBuffer.numberOfChannels; ++c) {
          var x = e.inputBuffer.getChannelData(c);
          for (var i = 0; i < x.length; ++i) {
            var a = Math.abs(x[i]);
            if (a > m.peak) m.peak = a;
            if (a >= 1) m.full++;
          }
          m.samples += x.length;
        }
      };
      from.connect(node);
      node.connect(mute);
      mute.connect(KF.audio.destination);
      return m;
    };
    Module['kfMixTap'] = function (start) {
      if (start) {
        if (KF.tap) { KF.tap.before.node.disconnect(); KF.tap.after.node.disconnect(); clearInterval(KF.tap.timer); }
        var tap = KF.tap = {before: meter(bus), after: meter(ceiling), reduction: 0};
        tap.timer = setInterval(function () { tap.reduction = Math.min(tap.reduction, limiter.reduction); }, 20);
      }
      var out = function (m) { return {samples: m.samples, peak: m.peak, full: m.full}; };
      return KF.tap ? {before: out(KF.tap.before), after: out(KF.tap.after), reductionDb: KF.tap.reduction} : null;
    };
    // The music stream as the page hears it (for the browser test): its file, whether it plays, how far it is.
    Module['kfMusic'] = function () {
      for (var source in KF.own) {
        var el = KF.own[source].element;
        if (el) return {url: el.currentSrc || el.src, playing: !el.paused && el.readyState >= 2, time: el.currentTime, error: el.error ? el.error.code : 0};
      }
      return null;
    };
    var unlock = function () {
      if (KF.audio.state !== 'running') KF.audio.resume();
    };
    ['touchstart', 'touchend', 'mousedown', 'keydown', 'pointerdown'].forEach(function (type) {
      window.addEventListener(type, unlock, {capture: true, passive: true});
    });
    return KF.audio.sampleRate;
  },

  kfweb_audio_state__deps: ['$KF'],
  kfweb_audio_state: function () {
    return KF.audio ? KF.str(KF.audio.state + ', ' + KF.audio.sampleRate + ' Hz, base latency ' +
                             Math.round((KF.audio.baseLatency || 0) * 1000) + ' ms') : 0;
  },

  // A clip for the browser's decoder, from its file bytes or (none: len 0) from beside the page at `path`. One that
  // is `wanted` is decoded as soon as its bytes are in; the others keep only their file bytes until
  // kfweb_audio_want asks for them. The clip is silent until it is decoded.
  kfweb_audio_decode__deps: ['$KF', '$FS'],
  kfweb_audio_decode: function (id, data, len, name, path, wanted) {
    if (!KF.audio) return;
    var clip = KF.clips[id] = {buffer: null, failed: false, bytes: null, wanted: !!wanted, decoding: false,
                               name: UTF8ToString(name)};
    if (len > 0) {
      clip.bytes = KF.bytes(data, len).buffer;
      KF.decodeClip(clip);
      return;
    }
    var where = UTF8ToString(path);
    KF.fetchFile(where).then(function (bytes) {
      clip.bytes = bytes;
      KF.decodeClip(clip);
    }, function (err) {
      clip.failed = true;
      console.error('keyfall: error: sound ' + clip.name + ' cannot be downloaded (' + (err && err.message ? err.message : err) + '); it stays silent');
    });
  },

  // A deferred clip is wanted (decoded when its bytes are in) or let go (its samples freed, its bytes kept).
  kfweb_audio_want__deps: ['$KF'],
  kfweb_audio_want: function (id, on) {
    var clip = KF.clips[id];
    if (!clip || clip.stream) return;
    clip.wanted = !!on;
    if (on) KF.decodeClip(clip);
    else clip.buffer = null;
  },

  // Whether a clip can start at once: decoded, or known never to sound (failed).
  kfweb_audio_ready__deps: ['$KF'],
  kfweb_audio_ready: function (id) {
    var clip = KF.clips[id];
    return !clip || clip.failed || clip.stream || clip.buffer ? 1 : 0;
  },

  // A long clip (music) streamed by a media element: from its file bytes, or (none) from its address beside the page.
  kfweb_audio_stream__deps: ['$KF'],
  kfweb_audio_stream: function (id, data, len, mime, url) {
    if (!KF.audio) return;
    var source = len > 0 ? URL.createObjectURL(new Blob([KF.bytes(data, len)], {type: UTF8ToString(mime)})) : UTF8ToString(url);
    KF.clips[id] = {url: source, stream: true, name: UTF8ToString(url)};
  },

  kfweb_audio_group__deps: ['$KF'],
  kfweb_audio_group: function (source) {
    var g = KF.groups[source];
    if (!g) {
      g = KF.groups[source] = KF.audio.createGain();
      g.connect(KF.master);
    }
    return g;
  },

  kfweb_audio_volume__deps: ['$KF', 'kfweb_audio_group'],
  kfweb_audio_volume: function (source, volume) {
    if (!KF.audio) return;
    _kfweb_audio_group(source).gain.setValueAtTime(volume, KF.audio.currentTime);
  },

  // A one-shot at `scale` of its source's volume, started now; past the voice limit the oldest fades out.
  kfweb_audio_oneshot__deps: ['$KF', 'kfweb_audio_group'],
  kfweb_audio_oneshot: function (source, id, scale, voices) {
    var clip = KF.clips[id];
    if (clip && !clip.buffer && !clip.stream) {
      // A deferred clip played before it was asked for: decoded now, silent this once.
      clip.wanted = true;
      KF.decodeClip(clip);
    }
    if (!KF.audio || KF.audio.state !== 'running' || !clip || !clip.buffer) return 0;
    var node = KF.audio.createBufferSource();
    node.buffer = clip.buffer;
    var gain = KF.audio.createGain();
    gain.gain.value = scale;
    node.connect(gain);
    gain.connect(_kfweb_audio_group(source));
    node.start();
    if (KF.inputAt !== null) {
      KF.latencies.push(performance.now() - KF.inputAt);
      if (KF.latencies.length > 256) KF.latencies.shift();
      KF.inputAt = null;
    }
    var voice = {node: node, gain: gain, source: source};
    KF.notes.push(voice);
    node.onended = function () {
      var i = KF.notes.indexOf(voice);
      if (i >= 0) KF.notes.splice(i, 1);
      gain.disconnect();
    };
    while (KF.notes.length > voices) {
      var old = KF.notes.shift();
      var t = KF.audio.currentTime;
      old.gain.gain.setValueAtTime(old.gain.gain.value, t);
      old.gain.gain.linearRampToValueAtTime(0, t + 0.01);
      old.node.stop(t + 0.012);
    }
    return 1;
  },

  kfweb_audio_stop__deps: ['$KF'],
  kfweb_audio_stop: function (source) {
    // Stopping a source silences everything it plays, its one-shots too.
    KF.notes = KF.notes.filter(function (v) {
      if (v.source !== source) return true;
      v.node.onended = null;
      try { v.node.stop(); } catch (e) {}
      v.gain.disconnect();
      return false;
    });
    var own = KF.own[source];
    if (!own) return;
    if (own.element) {
      own.element.pause();
      own.element.removeAttribute('src');
      own.element.load();
    } else if (own.node) {
      own.node.onended = null;
      try { own.node.stop(); } catch (e) {}
    }
    delete KF.own[source];
  },

  kfweb_audio_play__deps: ['$KF', 'kfweb_audio_stop', 'kfweb_audio_group'],
  kfweb_audio_play: function (source, id, loop, volume) {
    _kfweb_audio_stop(source);
    var clip = KF.clips[id];
    if (!KF.audio || !clip) return;
    var own = {};
    if (clip.stream) {
      // One music stream: whichever source had it loses it.
      for (var other in KF.own) if (KF.own[other].element) _kfweb_audio_stop(+other);
      var el = new Audio(clip.url);
      el.onerror = function () {
        if (!clip.failed) console.warn('keyfall: error: music ' + clip.name + ' cannot be played by the browser; it stays silent');
        clip.failed = true;
      };
      el.loop = !!loop;
      // Through the source's gain node, as everything else it plays (a media element's own volume is fixed on
      // some phones).
      KF.audio.createMediaElementSource(el).connect(_kfweb_audio_group(source));
      // Started when the context runs (the first touch), as the browser allows no sound before it.
      var start = function () { el.play().catch(function () {}); };
      if (KF.audio.state === 'running') start();
      else KF.audio.addEventListener('statechange', function on() {
        if (KF.audio.state === 'running' && KF.own[source] === own) { start(); KF.audio.removeEventListener('statechange', on); }
      });
      own.element = el;
      el.onended = function () { if (KF.own[source] === own) delete KF.own[source]; };
    } else if (clip.buffer && KF.audio.state === 'running') {
      var node = KF.audio.createBufferSource();
      node.buffer = clip.buffer;
      node.loop = !!loop;
      node.connect(_kfweb_audio_group(source));
      node.start();
      own.node = node;
      node.onended = function () { if (KF.own[source] === own) delete KF.own[source]; };
    } else {
      // Not decoded yet, or no sound allowed yet: the source counts as playing, as a device that is still starting.
      own.pending = true;
    }
    KF.own[source] = own;
  },

  kfweb_audio_playing__deps: ['$KF'],
  kfweb_audio_playing: function (source) { return KF.own[source] ? 1 : 0; },


  // ---- the page ----
  kfweb_open_url: function (url) {
    try { window.open(UTF8ToString(url), '_blank', 'noopener'); } catch (e) {}
  },
  kfweb_set_title: function (title) { document.title = UTF8ToString(title); },
  // The game cannot run here: the page says why, in place of its loading bar.
  kfweb_cannot_start: function (why) {
    if (typeof window.kfCannotStart === 'function') window.kfCannotStart(UTF8ToString(why));
  },

  // Touches (finger ids), the mouse and keys on the canvas, reported as canvas pixels to kfweb_pointer (kind 0 down,
  // 1 move, 2 up, 3 cancel; id -1 the mouse), kfweb_key and kfweb_focus. A tap on a phone asks for full screen in
  // portrait where the browser allows it.
  kfweb_input_init__deps: ['$KF'],
  kfweb_input_init: function () {
    var canvas = KF.canvas();
    Module['kfInputToSoundMs'] = KF.latencies;
    function at(e) {
      var r = canvas.getBoundingClientRect();
      return [(e.clientX - r.left) * canvas.width / Math.max(1, r.width), (e.clientY - r.top) * canvas.height / Math.max(1, r.height)];
    }
    function touches(kind) {
      return function (e) {
        e.preventDefault();
        if (kind !== 1) KF.inputAt = e.timeStamp;
        for (var i = 0; i < e.changedTouches.length; ++i) {
          var t = e.changedTouches[i], p = at(t);
          _kfweb_pointer(kind, t.identifier, p[0], p[1]);
        }
        KF.inputAt = null;   // only a note this touch starts itself counts
        if (kind === 2) KF.fullScreen();
      };
    }
    var opts = {passive: false};
    canvas.addEventListener('touchstart', touches(0), opts);
    canvas.addEventListener('touchmove', touches(1), opts);
    canvas.addEventListener('touchend', touches(2), opts);
    canvas.addEventListener('touchcancel', touches(3), opts);
    var mouseDown = false;
    canvas.addEventListener('mousedown', function (e) {
      if (e.button !== 0) return;
      mouseDown = true;
      KF.inputAt = e.timeStamp;
      var p = at(e);
      _kfweb_pointer(0, -1, p[0], p[1]);
      KF.inputAt = null;
    });
    window.addEventListener('mousemove', function (e) { var p = at(e); _kfweb_pointer(1, -1, p[0], p[1]); });
    window.addEventListener('mouseup', function (e) {
      if (e.button !== 0 || !mouseDown) return;
      mouseDown = false;
      KF.inputAt = e.timeStamp;
      var p = at(e);
      _kfweb_pointer(2, -1, p[0], p[1]);
      KF.inputAt = null;
    });
    var keyCode = function (e) {
      if (KF.keys[e.key] !== undefined) return KF.keys[e.key];
      return e.key && e.key.length === 1 ? e.key.toLowerCase().charCodeAt(0) : -1;
    };
    ['keydown', 'keyup'].forEach(function (type) {
      window.addEventListener(type, function (e) {
        if (e.repeat) { if (keyCode(e) >= 0) e.preventDefault(); return; }   // a held key's repeats are no new presses
        var code = keyCode(e);
        if (code < 0 || e.ctrlKey || e.metaKey || e.altKey) return;
        KF.inputAt = e.timeStamp;
        if (_kfweb_key(code, type === 'keydown' ? 1 : 0)) e.preventDefault();
        KF.inputAt = null;
      });
    });
    // A hidden page is silent (the context suspended) and tells the game at once: no animation frame comes then.
    // One leaving of the page comes as its visibility change and the window's blur, one return as the visibility
    // change and the focus, in either order: the game hears the first of each, once.
    var inFront = !document.hidden;
    var report = function (front) {
      if (front === inFront) return;
      inFront = front;
      _kfweb_focus(front ? 1 : 0);
    };
    document.addEventListener('visibilitychange', function () {
      if (KF.audio) {
        if (document.hidden) KF.audio.suspend();
        else KF.audio.resume();
      }
      report(!document.hidden);
    });
    window.addEventListener('blur', function () { report(false); });
    window.addEventListener('focus', function () { report(true); });
    KF.watchOrientation();
    return ('ontouchstart' in window) || navigator.maxTouchPoints > 0 ? 1 : 0;
  },

  // ---- storage ----
  // The stored text of a key (malloc'd), 0 when there is none; -1 when the storage cannot be used at all.
  kfweb_storage_get__deps: ['$KF'],
  kfweb_storage_get: function (key) {
    try {
      var v = window.localStorage.getItem(UTF8ToString(key));
      return v === null ? 0 : KF.str(v);
    } catch (e) {
      return -1;
    }
  },

  kfweb_storage_set: function (key, value) {
    try {
      window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  // A text of known length (a song's chart, up to a MiB): decoded in one go, not scanned for its end first.
  kfweb_storage_put: function (key, value, length) {
    try {
      window.localStorage.setItem(UTF8ToString(key), new TextDecoder().decode(HEAPU8.subarray(value, value + length)));
      return 1;
    } catch (e) {
      return 0;
    }
  },

  kfweb_storage_remove: function (key) {
    try { window.localStorage.removeItem(UTF8ToString(key)); } catch (e) { /* no storage: nothing kept */ }
  },

  kfweb_storage_keys__deps: ['$KF'],
  kfweb_storage_keys: function (prefix) {
    try {
      var p = UTF8ToString(prefix), keys = [];
      for (var i = 0; i < window.localStorage.length; ++i) {
        var k = window.localStorage.key(i);
        if (k !== null && k.indexOf(p) === 0 && k.indexOf('\n') < 0) keys.push(k);
      }
      return KF.str(keys.join('\n'));
    } catch (e) {
      return 0;
    }
  },

  kfweb_storage_length: function (key) {
    try {
      var v = window.localStorage.getItem(UTF8ToString(key));
      return v === null ? 0 : v.length;
    } catch (e) {
      return 0;
    }
  },

  // ---- the player's own songs ----
  // The page's file input (index.html's #song-file, else one made here) opened within the press that asked; the
  // chosen file's bytes go to kfweb_file_chosen once read, a file larger than 4 MiB refused there by its size.
  kfweb_pick_file__deps: ['$KF'],
  kfweb_pick_file: function () {
    var input = document.getElementById('song-file');
    if (!input) {
      input = document.createElement('input');
      input.type = 'file';
      input.id = 'song-file';
      input.accept = '.mid,.midi,audio/midi,audio/x-midi';
      input.hidden = true;
      document.body.appendChild(input);
    }
    if (!input.kfWired) {
      input.kfWired = true;
      input.addEventListener('change', function () {
        var file = input.files && input.files[0];
        if (!file) return;
        var name = file.name;
        var tooLarge = file.size > 4 * 1048576;
        (tooLarge ? Promise.resolve(new ArrayBuffer(0)) : file.arrayBuffer()).then(function (buffer) {
          var bytes = new Uint8Array(buffer);
          var p = _malloc(Math.max(1, bytes.length));
          HEAPU8.set(bytes, p);
          var n = KF.str(name);
          _kfweb_file_chosen(n, p, bytes.length, tooLarge ? file.size : -1);
          _free(n);
          _free(p);
        }, function () {
          var n = KF.str(name);
          _kfweb_file_chosen(n, 0, 0, -2);
          _free(n);
        });
        input.value = '';
      });
    }
    input.click();
  },

  // ---- downloads ----
  // Fetches over HTTPS; reports through kfweb_fetch_done(id, result, status, data, len, width, height, error) with
  // result 1 success, 2 network error, 3 HTTP error, 4 data error. A texture's pixels are decoded by the browser.
  kfweb_fetch__deps: ['$KF'],
  kfweb_fetch: function (id, urlPtr, texture, maxBytes, timeoutMs, maxSide) {
    var url = UTF8ToString(urlPtr);
    var abort = new AbortController();
    var state = {abort: abort, timedOut: false, over: false};
    KF.fetches[id] = state;
    var timer = setTimeout(function () { state.timedOut = true; abort.abort(); }, timeoutMs);
    function done(result, status, bytes, w, h, error) {
      clearTimeout(timer);
      if (KF.fetches[id] !== state) return;   // abandoned
      delete KF.fetches[id];
      var p = 0, n = 0;
      if (bytes) {
        n = bytes.length;
        p = _malloc(Math.max(1, n));
        HEAPU8.set(bytes, p);
      }
      var e = KF.str(error || '');
      _kfweb_fetch_done(id, result, status, p, n, w, h, e);
      if (p) _free(p);
      _free(e);
    }
    fetch(url, {signal: abort.signal, redirect: 'follow', credentials: 'omit', cache: 'no-store'}).then(function (resp) {
      if (resp.url && resp.url.indexOf('https:') !== 0) {
        abort.abort();
        return done(2, 0, null, 0, 0, 'refused a redirect to an address that is not https: ' + resp.url);
      }
      var status = resp.status;
      if (status < 200 || status > 299) return done(3, status, null, 0, 0, 'HTTP status ' + status);
      var reader = resp.body.getReader();
      var parts = [], total = 0;
      function pump() {
        return reader.read().then(function (r) {
          if (r.done) return;
          total += r.value.length;
          if (total > maxBytes) {
            state.over = true;
            abort.abort();
            throw new Error('over');
          }
          parts.push(r.value);
          return pump();
        });
      }
      return pump().then(function () {
        var body = new Uint8Array(total), at = 0;
        parts.forEach(function (part) { body.set(part, at); at += part.length; });
        if (!texture) return done(1, status, body, 0, 0, '');
        return createImageBitmap(new Blob([body])).then(function (bmp) {
          if (bmp.width <= 0 || bmp.height <= 0 || bmp.width > maxSide || bmp.height > maxSide)
            return done(4, status, null, 0, 0, 'image of ' + bmp.width + 'x' + bmp.height + ' pixels (at most ' + maxSide + ' a side)');
          var c = document.createElement('canvas');
          c.width = bmp.width;
          c.height = bmp.height;
          var g = c.getContext('2d', {willReadFrequently: true});
          g.drawImage(bmp, 0, 0);
          var px = g.getImageData(0, 0, c.width, c.height).data;
          done(1, status, new Uint8Array(px.buffer), c.width, c.height, '');
        }, function () {
          done(4, status, null, 0, 0, 'the answer is not an image the browser can decode');
        });
      });
    }).catch(function (err) {
      if (state.over) return done(2, 0, null, 0, 0, 'body longer than ' + maxBytes + ' bytes');
      if (state.timedOut) return done(2, 0, null, 0, 0, 'no complete answer within ' + (timeoutMs / 1000) + ' s');
      done(2, 0, null, 0, 0, 'network error: ' + (err && err.message ? err.message : err));
    });
  },

  kfweb_fetch_abort__deps: ['$KF'],
  kfweb_fetch_abort: function (id) {
    var state = KF.fetches[id];
    if (!state) return;
    delete KF.fetches[id];
    state.abort.abort();
  }
});
