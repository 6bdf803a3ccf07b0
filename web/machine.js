// The page half of the web back end (platform/web.cpp): the canvas, the
// page's mouse and key events, and the waits that give the page its turn.
// The page that starts the program sets Module.canvas and may set
// Module.onTitle() and Module.onEnded(status).
Module.machine = (function () {
  var W = 1024, H = 768, TEXT_MAX = 64;
  var KEY_TAKEN = 1, KEY_FULLSCREEN = 2;
  var canvas = null, ctx = null, image = null, pixels = 0, text = 0;
  var waker = null; // ends the wait in progress, if any
  var listeners = [];

  function on(target, type, fn, opts) {
    target.addEventListener(type, fn, opts);
    listeners.push([target, type, fn, opts]);
  }

  // A page event ends the wait early, after its handler has returned.
  function wake() {
    if (waker) Promise.resolve().then(waker);
  }

  // logical: the screen pixel under a mouse event (the canvas is scaled).
  function logical(e) {
    var r = canvas.getBoundingClientRect();
    return [Math.floor(((e.clientX - r.left) * W) / r.width),
            Math.floor(((e.clientY - r.top) * H) / r.height)];
  }

  function mouse(kind) {
    return function (e) {
      var p = logical(e);
      Module._web_mouse(kind, p[0], p[1], e.button);
      if (kind !== 0) e.preventDefault();
      wake();
    };
  }

  // A mouse wheel sends an event a notch; a touchpad sends many small ones,
  // which make a notch every WHEEL_PX pixels.
  var WHEEL_PX = 100, SMALL_PX = 40, wheelPx = 0;
  function wheel(e) {
    e.preventDefault();
    var d = e.deltaY, n = 0;
    if (e.deltaMode !== 0 || Math.abs(d) >= SMALL_PX) {
      n = d < 0 ? 1 : d > 0 ? -1 : 0;
      wheelPx = 0;
    } else {
      wheelPx += d;
      n = -Math.trunc(wheelPx / WHEEL_PX);
      wheelPx += n * WHEEL_PX;
    }
    if (n === 0) return;
    var p = logical(e);
    Module._web_mouse(0, p[0], p[1], 0);
    Module._web_wheel(n);
    wake();
  }

  function fullscreen() {
    var stage = canvas.parentElement || canvas;
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }

  function keydown(e) {
    // Keys typed into the page's own controls are theirs.
    var t = e.target && e.target.tagName;
    if (t === 'SELECT' || t === 'INPUT' || t === 'TEXTAREA') return;
    stringToUTF8(e.code || '', text, TEXT_MAX);
    stringToUTF8(e.key || '', text + TEXT_MAX, TEXT_MAX);
    var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) |
               (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) |
               (e.repeat ? 16 : 0);
    var r = Module._web_key(mods);
    if (r & KEY_TAKEN) e.preventDefault();
    if (r & KEY_FULLSCREEN) fullscreen();
    wake();
  }

  return {
    open: function (px, tx) {
      pixels = px;
      text = tx;
      canvas = Module.canvas;
      ctx = canvas.getContext('2d', { alpha: false });
      on(canvas, 'mousedown', mouse(1));
      on(window, 'mouseup', mouse(2));
      on(window, 'mousemove', mouse(0));
      on(canvas, 'wheel', wheel, { passive: false });
      on(window, 'keydown', keydown);
      on(window, 'resize', wake);
      // A browser may drop a canvas's pixels (memory pressure, a lost GPU)
      // and restore it empty.
      on(canvas, 'contextrestored', function () {
        Module._web_repaint();
        wake();
      });
    },

    // present: copies a rectangle of the converted screen onto the canvas.
    present: function (x, y, w, h) {
      if (!image || image.data.buffer !== HEAPU8.buffer)
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, W * H * 4), W, H);
      ctx.putImageData(image, 0, 0, x, y, w, h);
      if (Module.firstPicture === undefined) Module.firstPicture = performance.now();
    },

    // wait: wakes the program after ms, or at the next page event.
    wait: function (ms, wakeUp) {
      var timer = 0;
      var fire = function () {
        if (waker !== fire) return;
        waker = null;
        clearTimeout(timer);
        try {
          wakeUp();
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e; // the program ended: that is no error
        }
      };
      waker = fire;
      timer = setTimeout(fire, ms);
    },

    close: function () {
      listeners.forEach(function (l) { l[0].removeEventListener(l[1], l[2], l[3]); });
      listeners = [];
    },

    ready: function () {
      if (Module.onTitle) Module.onTitle();
    },

    ended: function (status) {
      if (Module.onEnded) Module.onEnded(status);
    },
  };
})();
