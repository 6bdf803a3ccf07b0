// The Studio at true sizes: an on-screen ruler measures the screen against a
// bank card, and the eye separation and the viewing distance then set the
// Repeat width and the depth from the viewing geometry, by the batch tool's
// own formula (fine/viewing.cpp, in reveal.js). The screen's measure and
// these settings are kept in the browser.
import { words } from './guide.js';
import { studioLoad, studioSave } from './keep.js';
import { setDepthOf } from './studio-ui.js';

const $ = (id) => document.getElementById(id);
const CARD_MM = 85.6;     // a bank card's width (ISO/IEC 7810 ID-1)
const NOMINAL_DPI = 96;   // CSS pixels an inch, as CSS has it: the ruler's first width
const RULER_MIN = 40;     // CSS pixels

let geometry = null; // reveal.js's instance, once loaded
let kept = { cssDpi: 0, eye: '63mm', distance: '45cm', on: false };

// length: text such as "63mm", "6.3cm" or "2.5in" in millimetres, as
// tavrino-convert reads --eye-sep and --distance; 0 when it is none.
function length(text) {
  const m = /^\s*([0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*(mm|cm|in)\s*$/.exec(text);
  if (!m) return 0;
  const mm = Number(m[1]) * { mm: 1, cm: 10, in: 25.4 }[m[2]];
  return mm > 0 && mm <= 1e5 ? mm : 0;
}

// deviceDpi: the screen's pixels an inch, from its CSS pixels an inch: the
// Studio's picture is shown at one picture pixel a device pixel.
const deviceDpi = () => kept.cssDpi * (devicePixelRatio || 1);

// sizes: the geometry for the Depth control's mu, or null when the true
// sizes are off or cannot be had.
function sizes(mu) {
  const eye = length(kept.eye), distance = length(kept.distance);
  if (!kept.on || !geometry || !kept.cssDpi || !eye || !distance) return null;
  const at = geometry._reveal_geometry(eye, distance, mu, deviceDpi());
  return JSON.parse(geometry.UTF8ToString(at));
}

function save() {
  studioSave({ trueSize: { ...kept } });
}

// apply: the Studio's Repeat width from the geometry, and its depth through
// the hook; said in one line.
function apply() {
  const on = $('studio-true-on'), sep = $('studio-separation');
  on.disabled = !kept.cssDpi;
  on.checked = kept.on && !!kept.cssDpi;
  $('studio-ruler-state').textContent = kept.cssDpi
    ? words.rulerKept(kept.cssDpi, deviceDpi()) : words.rulerNone;
  const g = sizes(parseFloat($('studio-mu').value));
  sep.disabled = !!g;
  setDepthOf(g ? (mu) => { const s = sizes(mu); return s ? s.depth : mu; } : (mu) => mu);
  if (!g) {
    const bad = kept.on && (!length(kept.eye) || !length(kept.distance));
    $('studio-true-state').textContent = bad ? words.trueBadLength : '';
    return;
  }
  $('studio-true-state').textContent = words.trueMade(g.far, g.near, g.repeat);
  sep.value = String(g.repeat);
  sep.dispatchEvent(new Event('input', { bubbles: true }));
}

// ---- The ruler --------------------------------------------------------------

let rulerWidth = 0;

function showRuler(w) {
  rulerWidth = Math.max(RULER_MIN, Math.min(w, innerWidth - 16));
  const bar = $('ruler-bar');
  bar.style.width = rulerWidth + 'px';
  // A tick every centimetre of the card.
  bar.style.backgroundSize = `${(rulerWidth * 10) / CARD_MM}px 24px`;
  const css = (rulerWidth * 25.4) / CARD_MM;
  $('ruler-dpi').textContent = words.rulerDpi(rulerWidth, css, css * (devicePixelRatio || 1));
}

function openRuler() {
  $('ruler').hidden = false;
  showRuler(((kept.cssDpi || NOMINAL_DPI) * CARD_MM) / 25.4);
}

function watchRuler() {
  const bar = $('ruler-bar'), grip = $('ruler-grip');
  let dragging = false;
  const to = (e) => showRuler(e.clientX - bar.getBoundingClientRect().left);
  bar.addEventListener('pointerdown', (e) => {
    dragging = true;
    bar.setPointerCapture(e.pointerId);
    to(e);
  });
  bar.addEventListener('pointermove', (e) => { if (dragging) to(e); });
  bar.addEventListener('pointerup', () => { dragging = false; });
  bar.addEventListener('pointercancel', () => { dragging = false; });
  grip.tabIndex = 0;
  grip.addEventListener('keydown', (e) => {
    const step = e.key === 'ArrowRight' ? 1 : e.key === 'ArrowLeft' ? -1 : 0;
    if (!step) return;
    e.preventDefault();
    showRuler(rulerWidth + step * (e.shiftKey ? 10 : 1));
  });
  $('ruler-done').onclick = () => {
    kept.cssDpi = (rulerWidth * 25.4) / CARD_MM;
    $('ruler').hidden = true;
    save();
    apply();
  };
  $('ruler-cancel').onclick = () => { $('ruler').hidden = true; };
}

// loadGeometry: reveal.js on the page's own thread, for the Studio asks for
// the geometry at every change of the depth.
function loadGeometry() {
  return new Promise((resolve, reject) => {
    const s = document.createElement('script');
    s.src = 'reveal.js';
    s.onload = () => createReveal().then(resolve, reject);
    s.onerror = reject;
    document.head.appendChild(s);
  });
}

// startTrueSize: the block's texts and controls; resolves once the kept
// measure is back and the geometry loaded. For scripts and tests: the
// screen's CSS pixels an inch, and the geometry as it stands.
export function startTrueSize() {
  const label = (id, text) => { $(id).textContent = text; };
  label('studio-true-label', words.trueTitle);
  label('studio-ruler', words.rulerMeasure);
  label('studio-eye-label', words.trueEye);
  label('studio-distance-label', words.trueDistance);
  label('studio-true-on-label', words.trueOn);
  label('ruler-text', words.rulerText);
  label('ruler-done', words.rulerDone);
  label('ruler-cancel', words.studioClose);
  watchRuler();
  $('studio-ruler').onclick = openRuler;
  for (const [id, key] of [['studio-eye', 'eye'], ['studio-distance', 'distance']])
    $(id).addEventListener('input', () => {
      kept[key] = $(id).value;
      save();
      apply();
    });
  $('studio-true-on').addEventListener('input', () => {
    kept.on = $('studio-true-on').checked;
    save();
    apply();
  });
  const ready = (async () => {
    const had = (await studioLoad()).trueSize;
    if (had) kept = { ...kept, ...had };
    $('studio-eye').value = kept.eye;
    $('studio-distance').value = kept.distance;
    try {
      geometry = await loadGeometry();
    } catch (e) {
      geometry = null; // no true sizes, the rest of the Studio as it was
    }
    apply();
  })();
  return {
    ready,
    get cssDpi() { return kept.cssDpi; },
    sizes: () => sizes(parseFloat($('studio-mu').value)),
  };
}
