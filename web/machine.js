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

  // key: a key-down as the page names it; what the program made of it.
  function key(code, name, mods) {
    stringToUTF8(code, text, TEXT_MAX);
    stringToUTF8(name, text + TEXT_MAX, TEXT_MAX);
    var r = Module._web_key(mods);
    wake();
    return r;
  }

  function keydown(e) {
    if (e.target === soft) {
      // A phone's keyboard types through the input event (below); only the
      // keys that type nothing go from here.
      if (e.isComposing || e.keyCode === 229) return;
      if (e.key && e.key.length === 1 && !e.ctrlKey && !e.altKey) return;
      if (e.key === 'Enter' || e.key === 'Escape') setTimeout(function () { soft.blur(); });
    } else {
      // Keys typed into the page's own controls are theirs, and so are all
      // keys while the canvas is out of sight (another view of the page).
      if (canvas.offsetParent === null) return;
      var t = e.target && e.target.tagName;
      if (t === 'SELECT' || t === 'INPUT' || t === 'TEXTAREA') return;
    }
    var mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.shiftKey ? 4 : 0) |
               (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) |
               (e.repeat ? 16 : 0);
    var r = key(e.code || '', e.key || '', mods);
    if (r & KEY_TAKEN) e.preventDefault();
    if (r & KEY_FULLSCREEN) fullscreen();
  }

  // The phone's keyboard: an input kept out of sight, focused when a tap
  // lands on one of the program's name fields. What it holds is compared
  // with what it held: characters added are typed, characters gone are
  // Backspaces, so word suggestions and compositions arrive as typing.
  var soft = null, softHad = '';
  // The name fields' wells, where a tap asks for the keyboard (View's,
  // Convert's BACKGROUND and source 'volume').
  var WELLS = [[310, 230, 540, 270], [245, 210, 475, 250], [245, 330, 475, 370]];
  var WELL_EDGE = 32, WELL_SHADE = 185; // colours of a well's outer and inner top-left lines

  function typeText(s) {
    var chars = Array.from(s);
    for (var i = 0; i < chars.length; i += 12) {
      stringToUTF8(chars.slice(i, i + 12).join(''), text, TEXT_MAX);
      Module._web_text();
    }
    wake();
  }

  function softInput() {
    var now = soft.value, p = 0;
    while (p < now.length && p < softHad.length && now[p] === softHad[p]) ++p;
    for (var n = softHad.length - p; n > 0; --n) key('Backspace', 'Backspace', 0);
    if (now.length > p) typeText(now.slice(p));
    softHad = now;
  }

  // fieldAt: whether a name field's well is up under the screen point.
  function fieldAt(x, y) {
    var at = Module._web_screen();
    var px = function (u, v) { return HEAPU8[at + v * W + u]; };
    return WELLS.some(function (w) {
      return x > w[0] && x < w[2] && y > w[1] && y < w[3] && px(w[0], w[1]) === WELL_EDGE &&
             px(w[2], w[1]) === WELL_EDGE && px(w[0], w[3]) === WELL_EDGE &&
             px(w[0] + 1, w[1] + 1) === WELL_SHADE;
    });
  }

  function makeSoft() {
    soft = document.createElement('input');
    soft.type = 'text';
    soft.id = 'soft-keys';
    soft.setAttribute('aria-label', 'Keyboard for the name field');
    soft.autocomplete = 'off';
    soft.setAttribute('autocapitalize', 'off');
    soft.setAttribute('autocorrect', 'off');
    soft.spellcheck = false;
    soft.setAttribute('enterkeyhint', 'done');
    // In sight for the browser (a hidden input gets no keyboard), not for
    // the user; 16 px keeps phones from zooming in on it.
    soft.style.cssText = 'position:absolute;left:0;top:0;width:1px;height:1px;opacity:0;' +
                         'border:0;padding:0;font-size:16px;pointer-events:none';
    (canvas.parentElement || document.body).appendChild(soft);
    on(soft, 'input', softInput);
    on(soft, 'focus', function () { soft.value = softHad = ''; });
  }

  // A tap is the left button at the finger; in a key wait it is the key.
  var tapping = null; // the touch that acts as the button, and where it is
  function touch(kind) {
    return function (e) {
      e.preventDefault();
      var t = null;
      if (kind === 1) {
        if (tapping || e.changedTouches.length === 0) return;
        t = e.changedTouches[0];
        if (Module._web_tap()) {
          tapping = { id: t.identifier, key: true };
          wake();
          return;
        }
        var p = logical(t);
        tapping = { id: t.identifier, key: false, x: p[0], y: p[1], field: fieldAt(p[0], p[1]) };
        Module._web_mouse(0, p[0], p[1], 0);
        Module._web_mouse(1, p[0], p[1], 0);
        wake();
        return;
      }
      for (var i = 0; i < e.changedTouches.length; ++i)
        if (tapping && e.changedTouches[i].identifier === tapping.id) t = e.changedTouches[i];
      if (!t || tapping.key) {
        if (t && kind === 2) tapping = null;
        return;
      }
      var q = logical(t);
      Module._web_mouse(kind === 2 ? 2 : 0, q[0], q[1], 0);
      wake();
      if (kind === 2) {
        if (tapping.field) soft.focus();
        else if (document.activeElement === soft) soft.blur();
        tapping = null;
      }
    };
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
      on(canvas, 'touchstart', touch(1), { passive: false });
      on(canvas, 'touchmove', touch(0), { passive: false });
      on(canvas, 'touchend', touch(2), { passive: false });
      on(canvas, 'touchcancel', touch(2), { passive: false });
      on(window, 'keydown', keydown);
      makeSoft();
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
      if (soft) soft.remove();
      soft = null;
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
