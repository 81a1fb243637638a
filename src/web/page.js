// The page side of Zandrel: keys and taps into the host's event queue, the canvas, the text
// screen, timers that wake on input. Keys go in the window table's form (the key's USB HID
// usage, the layout's key, the modifiers, then the text typed), so that the one key table of
// the C++ host turns them into the PC's key texts, as it does for the desktop window.
var ZW = (function () {
  'use strict';

  var KEY_DOWN = 1;
  var TEXT = 2;
  var FOCUS_LOST = 5;

  var MOD_LSHIFT = 0x0001, MOD_RSHIFT = 0x0002, MOD_LCTRL = 0x0040, MOD_RCTRL = 0x0080;
  var MOD_LALT = 0x0100, MOD_RALT = 0x0200, MOD_LGUI = 0x0400, MOD_RGUI = 0x0800;
  var MOD_NUM = 0x1000, MOD_CAPS = 0x2000;
  var FROM_USAGE = 0x40000000;

  // KeyboardEvent.code to the key's HID usage.
  var usage = {
    Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, IntlHash: 50, Semicolon: 51, Quote: 52,
    Backquote: 53, Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70,
    ScrollLock: 71, Pause: 72, Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77,
    PageDown: 78, ArrowRight: 79, ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83,
    NumpadDivide: 84, NumpadMultiply: 85, NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88,
    Numpad0: 98, NumpadDecimal: 99, IntlBackslash: 100, ContextMenu: 101, NumpadEqual: 103,
    ControlLeft: 224, ShiftLeft: 225, AltLeft: 226, MetaLeft: 227, ControlRight: 228,
    ShiftRight: 229, AltRight: 230, MetaRight: 231, OSLeft: 227, OSRight: 231,
  };
  var i;
  for (i = 0; i < 26; i++) usage['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (i = 1; i <= 9; i++) usage['Digit' + i] = 29 + i;
  usage.Digit0 = 39;
  for (i = 1; i <= 12; i++) usage['F' + i] = 57 + i;
  for (i = 13; i <= 24; i++) usage['F' + i] = 91 + i;
  for (i = 1; i <= 9; i++) usage['Numpad' + i] = 88 + i;

  // The layout's key of the keys that type a control character.
  var controlSym = { Enter: 13, NumpadEnter: 13, Escape: 27, Backspace: 8, Tab: 9, Delete: 127 };

  // The patterns in the order of the keys' list, for the taps of a device without keys.
  var patterns = zandrelPatterns;

  var state = {
    queue: [],
    refreshMs: 1000 / 60,
    firstPresentMs: undefined,
    wake: null,     // ends a wait for input
    restart: null,  // ends the wait after a run
    held: {},       // modifier keys held, by code
    nextPattern: 0,
    canvas: null,
    context: null,  // the canvas's own 2d context where no view worker draws it
    view: null,     // the worker that draws the picture at the page's size
    image: null,    // the picture in the heap, as RGBA bytes
    picture: null,  // the same, a pixel to an element
    text: null,
  };

  function push(event) {
    if (state.queue.length < 256) state.queue.push(event);  // the PC's buffer drops more
    var wake = state.wake;
    if (wake !== null) {
      state.wake = null;
      // Not from inside the listener: the program runs until it next sleeps.
      Promise.resolve().then(wake);
    }
  }

  function modifiers(e) {
    var mod = 0;
    var held = state.held;
    if (e.shiftKey) mod |= held.ShiftRight && !held.ShiftLeft ? MOD_RSHIFT : MOD_LSHIFT;
    if (e.ctrlKey) mod |= held.ControlRight && !held.ControlLeft ? MOD_RCTRL : MOD_LCTRL;
    if (e.getModifierState && e.getModifierState('AltGraph')) {
      mod |= MOD_RALT;
    } else if (e.altKey) {
      mod |= held.AltRight && !held.AltLeft ? MOD_RALT : MOD_LALT;
    }
    if (e.metaKey) mod |= held.MetaRight && !held.MetaLeft ? MOD_RGUI : MOD_LGUI;
    if (e.getModifierState && e.getModifierState('NumLock')) mod |= MOD_NUM;
    if (e.getModifierState && e.getModifierState('CapsLock')) mod |= MOD_CAPS;
    return mod;
  }

  // One character (a code point), or null for the names of keys that type none.
  function typed(key) {
    if (typeof key !== 'string' || key.length === 0) return null;
    var n = key.codePointAt(0) > 0xffff ? 2 : 1;
    return key.length === n ? key : null;
  }

  function onKeyDown(e) {
    if (e.metaKey) return;  // the system's and the browser's, never the program's
    e.preventDefault();
    if (/^(Shift|Control|Alt|Meta|OS)(Left|Right)$/.test(e.code)) state.held[e.code] = true;
    if (state.restart !== null) {
      if (!e.repeat && state.held[e.code] === undefined) state.restart();
      return;
    }
    var code = usage[e.code] || 0;
    var character = typed(e.key);
    var sym;
    if (controlSym[e.code] !== undefined) {
      sym = controlSym[e.code];
    } else if (character !== null) {
      sym = character.toLowerCase().codePointAt(0);
    } else {
      sym = FROM_USAGE | code;
    }
    // A pattern typed: the next tap goes on from it.
    var at = character !== null && !e.ctrlKey && !e.altKey ?
        patterns.indexOf(character.toLowerCase()) : -1;
    if (at >= 0) state.nextPattern = (at + 1) % patterns.length;
    push({ type: KEY_DOWN, scancode: code, sym: sym, mod: modifiers(e), repeat: e.repeat });
    if (character !== null) push({ type: TEXT, text: character });
  }

  function onKeyUp(e) {
    delete state.held[e.code];
  }

  // A click toggles full screen; a tap (no keyboard) moves on to the next pattern.
  function onPointerUp(e) {
    if (e.pointerType === 'mouse') {
      toggleFullscreen();
      return;
    }
    if (state.restart !== null) {
      state.restart();
      return;
    }
    var letter = patterns.charAt(state.nextPattern);
    state.nextPattern = (state.nextPattern + 1) % patterns.length;
    var code = letter.charCodeAt(0) - 93;  // HID usage of the letter key
    push({ type: KEY_DOWN, scancode: code, sym: letter.charCodeAt(0), mod: 0, repeat: 0 });
    push({ type: TEXT, text: letter });
  }

  function toggleFullscreen() {
    var page = document.documentElement;
    if (document.fullscreenElement) {
      if (document.exitFullscreen) document.exitFullscreen().catch(function () {});
    } else if (page.requestFullscreen) {
      page.requestFullscreen().catch(function () {});  // refused without a user's gesture
    }
  }

  function onBlur() {
    state.held = {};
    push({ type: FOCUS_LOST });
  }

  // The display's refresh period, from the page's animation frames.
  function measureRefresh() {
    var stamps = [];
    function frame(t) {
      stamps.push(t);
      if (stamps.length < 16) {
        requestAnimationFrame(frame);
        return;
      }
      var gaps = [];
      for (var k = 1; k < stamps.length; k++) gaps.push(stamps[k] - stamps[k - 1]);
      gaps.sort(function (a, b) { return a - b; });
      var median = gaps[gaps.length >> 1];
      if (median >= 4 && median <= 50) state.refreshMs = median;
    }
    requestAnimationFrame(frame);
  }

  // Even pixels at any size, as the window's sharp scaling has them: every picture pixel a
  // block of whole pixels at the smallest whole multiple at least as large as the page's 4:3
  // box in device pixels, which the browser then smooths down to the box (down, so that at
  // most one device column is mixed at each edge). The browser's pixelated scaling instead
  // rounds each edge, so that at 1280x800 two thirds of the columns are 3 pixels wide and a
  // third 4. The blocks are drawn in a worker, which owns the canvas: a canvas of the
  // multiple's size costs its thread a copy of all of it each frame that changes it, and the
  // program's thread stays as light as with the picture's own 320x200.
  function viewWorker() {
    var picture = new Uint32Array(320 * 200);
    var canvas = null, context = null, image = null, blocks = null, kx = 1, ky = 1;
    function draw(x, y, width, height) {
      var stride = 320 * kx;
      for (var row = y; row < y + height; row++) {
        var at = row * ky * stride;
        for (var col = x; col < x + width; col++) {
          var v = picture[row * 320 + col];
          for (var i = col * kx, end = i + kx; i < end; i++) blocks[at + i] = v;
        }
        for (var j = 1; j < ky; j++) {
          blocks.copyWithin(at + j * stride + x * kx, at + x * kx, at + (x + width) * kx);
        }
      }
      context.putImageData(image, 0, 0, x * kx, y * ky, width * kx, height * ky);
    }
    onmessage = function (e) {
      var m = e.data;
      if (m.canvas) canvas = m.canvas;
      if (m.kx) {
        kx = m.kx;
        ky = m.ky;
        canvas.width = 320 * kx;  // which also clears the canvas and its settings
        canvas.height = 200 * ky;
        context = canvas.getContext('2d', { alpha: false });
        image = new ImageData(320 * kx, 200 * ky);
        blocks = new Uint32Array(image.data.buffer);
        draw(0, 0, 320, 200);
      }
      if (m.changes) {
        var rects = m.changes, pixels = new Uint32Array(rects.buffer), at = 4 * m.count;
        for (var i = 0; i < 4 * m.count; i += 4) {
          for (var row = rects[i + 1]; row < rects[i + 1] + rects[i + 3]; row++) {
            picture.set(pixels.subarray(at, at + rects[i + 2]), row * 320 + rects[i]);
            at += rects[i + 2];
          }
          draw(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
        }
      }
    };
  }

  // The canvas handed to a view worker, or null where the browser cannot (its own 2d context
  // then draws the picture, scaled by the browser's pixelated scaling).
  function startView() {
    if (!state.canvas.transferControlToOffscreen || typeof Worker === 'undefined') return null;
    try {
      var source = new Blob(['(' + viewWorker.toString() + ')()'], { type: 'text/javascript' });
      var worker = new Worker(URL.createObjectURL(source));
      var offscreen = state.canvas.transferControlToOffscreen();
      worker.postMessage({ canvas: offscreen }, [offscreen]);
      return worker;
    } catch (e) {
      return null;
    }
  }

  // The view's size: the box in device pixels on whole device pixels, and the multiple.
  var fitted = '';
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var pageWidth = Math.round(window.innerWidth * ratio);
    var pageHeight = Math.round(window.innerHeight * ratio);
    var width = Math.max(1, Math.min(pageWidth, Math.round(pageHeight * 4 / 3)));
    var height = Math.max(1, Math.min(pageHeight, Math.round(pageWidth * 3 / 4)));
    var style = state.canvas.style;
    style.transform = 'none';
    style.width = width / ratio + 'px';
    style.height = height / ratio + 'px';
    style.left = Math.floor((pageWidth - width) / 2) / ratio + 'px';
    style.top = Math.floor((pageHeight - height) / 2) / ratio + 'px';
    // Smaller than the picture, nothing is mixed: each device pixel shows the one under it.
    style.imageRendering = width < 320 || height < 200 ? 'pixelated' : 'auto';
    var kx = Math.max(1, Math.ceil(width / 320)), ky = Math.max(1, Math.ceil(height / 200));
    if (kx + 'x' + ky !== fitted) {
      fitted = kx + 'x' + ky;
      state.view.postMessage({ kx: kx, ky: ky });
    }
    // Another device pixel ratio (a zoom, another monitor) need not come with a resize.
    matchMedia('(resolution: ' + ratio + 'dppx)').addEventListener('change', fit, { once: true });
  }

  function showText(shown) {
    state.text.style.display = shown ? 'block' : 'none';
    state.canvas.style.display = shown ? 'none' : 'block';
  }

  // Timers that yield to the page, all on its animation frames: the program wakes at most
  // once a frame, in the frame's own callback, which is also when a picture it puts is
  // shown. A timer wakes at the first frame at or after its time (less a millisecond: the
  // host's sleeps are whole milliseconds, rounded up), so that no frame finds it just short.
  var sleepers = [];
  var frameAsked = false;
  function onFrame() {
    frameAsked = false;
    var now = performance.now() + 1;
    var due = [];
    sleepers = sleepers.filter(function (s) {
      if (s.at > now) return true;
      due.push(s.f);
      return false;
    });
    if (sleepers.length > 0) askFrame();
    due.forEach(function (f) { f(); });
  }
  function askFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(onFrame);
  }
  function after(ms, f) {
    sleepers.push({ at: performance.now() + Math.max(ms, 0), f: f });
    askFrame();
  }

  state.after = after;

  // Until input comes (push hands over state.wake) or the time is up, whichever is first.
  state.waitForInput = function (ms, wakeUp) {
    var timer = 0;
    var done = function () {
      clearTimeout(timer);
      wakeUp();
    };
    state.wake = done;
    if (ms >= 0x7fffffff) return;  // input alone (a timer that long would fire at once)
    timer = setTimeout(function () {
      if (state.wake !== done) return;
      state.wake = null;
      wakeUp();
    }, ms);
  };

  state.waitForRestart = function (wakeUp) {
    state.restart = function () {
      state.restart = null;
      state.queue.length = 0;
      state.nextPattern = 0;
      state.text.textContent = '';
      after(0, wakeUp);
    };
  };

  state.open = function () {
    if (state.view === null && state.context === null) {
      state.view = startView();
      if (state.view !== null) {
        fit();
        window.addEventListener('resize', fit);
      } else {
        state.context = state.canvas.getContext('2d', { alpha: false });
        if (!state.context) return false;
      }
    }
    state.image = null;
    if (state.view !== null) {
      var black = new Int32Array(4 + 320 * 200).fill(0xff000000 | 0);
      black.set([0, 0, 320, 200]);
      state.view.postMessage({ count: 1, changes: black }, [black.buffer]);
    } else {
      state.context.fillStyle = '#000';
      state.context.fillRect(0, 0, 320, 200);
    }
    showText(false);
    return true;
  };

  // The picture in the heap, and what changed in it: x, y, width, height a rectangle.
  state.present = function (heap, rgba, rects) {
    var image = state.image;
    if (image === null || image.data.buffer !== heap.buffer || image.data.byteOffset !== rgba) {
      image = state.image = new ImageData(new Uint8ClampedArray(heap.buffer, rgba, 320 * 200 * 4),
                                          320, 200);
      state.picture = new Uint32Array(heap.buffer, rgba, 320 * 200);
    }
    var i, row;
    if (state.view !== null) {
      // The rectangles, then their pixels, in one message of their own.
      var size = rects.length;
      for (i = 0; i < rects.length; i += 4) size += rects[i + 2] * rects[i + 3];
      var message = new Int32Array(size);
      var pixels = new Uint32Array(message.buffer);
      message.set(rects);
      var at = rects.length;
      var picture = state.picture;
      for (i = 0; i < rects.length; i += 4) {
        var x = rects[i], width = rects[i + 2];
        for (row = rects[i + 1]; row < rects[i + 1] + rects[i + 3]; row++) {
          var from = row * 320 + x;
          if (width < 64) {
            // A narrow row by hand: a subarray a row is an object a row for the collector,
            // and an outline's staircase is hundreds of them a frame.
            for (var k = 0; k < width; k++) pixels[at + k] = picture[from + k];
          } else {
            pixels.set(picture.subarray(from, from + width), at);
          }
          at += width;
        }
      }
      state.view.postMessage({ count: rects.length / 4, changes: message }, [message.buffer]);
    } else {
      // The box around them all in one call: a call into the canvas costs more than the
      // pixels between the rectangles, which are the canvas's own.
      var x0 = 320, y0 = 200, x1 = 0, y1 = 0;
      for (i = 0; i < rects.length; i += 4) {
        x0 = Math.min(x0, rects[i]);
        y0 = Math.min(y0, rects[i + 1]);
        x1 = Math.max(x1, rects[i] + rects[i + 2]);
        y1 = Math.max(y1, rects[i + 1] + rects[i + 3]);
      }
      state.context.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
    }
    if (state.firstPresentMs === undefined) state.firstPresentMs = performance.now();
  };

  state.close = function () {
    state.text.textContent = '';
    showText(true);
  };

  state.writeText = function (text) {
    showText(true);
    state.text.textContent += text;
  };

  state.toggleFullscreen = toggleFullscreen;

  // Print Screen: the picture, as RGBA bytes, downloaded as a PNG that the browser encodes.
  state.offerPicture = function (rgba, name) {
    var canvas = document.createElement('canvas');
    canvas.width = 320;
    canvas.height = 200;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer), 320, 200),
                                         0, 0);
    canvas.toBlob(function (png) {
      if (png === null) return;
      var link = document.createElement('a');
      link.href = URL.createObjectURL(png);
      link.download = name;
      link.click();
      // The download has taken its bytes long before.
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
    }, 'image/png');
  };

  // The query string is the command tail: index.html?5 cycles every 5 seconds.
  state.arguments = function () {
    var tail = location.search.replace(/^\?/, '').replace(/\+/g, ' ');
    try {
      return decodeURIComponent(tail);
    } catch (e) {
      return tail;  // a stray % stands for itself
    }
  };

  state.canvas = document.getElementById('screen');
  state.text = document.getElementById('text');
  window.addEventListener('keydown', onKeyDown);
  window.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', onBlur);
  document.addEventListener('pointerup', onPointerUp);
  measureRefresh();
  return state;
})();
