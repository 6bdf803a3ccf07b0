// Reveal and How to look: the page's third view. Reveal takes any picture the
// browser decodes and shows the depth hidden in it, found by fine/reveal.cpp
// in a worker (the same map as tavrino-convert --reveal's), shaded or as the
// map, and gives it as depth.png. How to look has a practice picture drawn
// by the Studio's renderer, with its two guide dots a far repeat apart.
import { words } from './guide.js';
import { decode, fillOptions, saveBlob } from './pictures.js';

const $ = (id) => document.getElementById(id);
// The most pixels revealed: the decoder holds some twenty floats a pixel.
const REVEAL_PIXELS_MAX = 16 << 20;
const LOOK_WIDTH_MAX = 640; // CSS pixels of the practice picture, at most
const LOOK_REPEAT = 100;    // its far repeat in CSS pixels, about an inch on most screens
const LOOK_DEPTH = 0.25;    // a shallow step: the easiest to fuse

let worker = null, asked = 0;
const answers = new Map();

// ask: a message to the Reveal's worker; its answer.
export function ask(message, transfer = []) {
  if (!worker) {
    worker = new Worker('reveal-worker.js');
    worker.onmessage = (e) => {
      const done = answers.get(e.data.id);
      answers.delete(e.data.id);
      if (done) done(e.data);
    };
  }
  const id = ++asked;
  return new Promise((resolve) => {
    answers.set(id, resolve);
    worker.postMessage({ id, ...message }, transfer);
  });
}

// ---- PNG ------------------------------------------------------------------

const CRC = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = CRC[(c ^ bytes[i]) & 255] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(kind, data) {
  const out = new Uint8Array(12 + data.length), v = new DataView(out.buffer);
  v.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = kind.charCodeAt(i);
  out.set(data, 8);
  v.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
  return out;
}

// greyPng: a grey PNG of w x h samples (a Uint16Array gives 16 bits, a
// Uint8Array 8), compressed by the browser.
export async function greyPng(w, h, samples) {
  const deep = samples instanceof Uint16Array, bpp = deep ? 2 : 1, stride = w * bpp;
  const raw = new Uint8Array(h * (stride + 1));
  for (let y = 0; y < h; ++y) {
    const row = y * (stride + 1) + 1;
    for (let x = 0; x < w; ++x) {
      const v = samples[y * w + x];
      if (deep) raw[row + 2 * x] = v >> 8, raw[row + 2 * x + 1] = v & 255;
      else raw[row + x] = v;
    }
  }
  const s = new Blob([raw]).stream().pipeThrough(new CompressionStream('deflate'));
  const idat = new Uint8Array(await new Response(s).arrayBuffer());
  const head = new Uint8Array(13), v = new DataView(head.buffer);
  v.setUint32(0, w);
  v.setUint32(4, h);
  head[8] = deep ? 16 : 8; // grey, no interlace
  return new Blob([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', head),
                   chunk('IDAT', idat), chunk('IEND', new Uint8Array(0))], { type: 'image/png' });
}

// ---- Reveal ---------------------------------------------------------------

let picture = null; // the stereogram last given: {name, w, h, rgba}
let found = null;   // what its reveal gave: the worker's answer
let revealing = Promise.resolve(), runs = 0, answered = 0;

function state(text) {
  $('reveal-state').textContent = text;
}

// show: the map found, shaded or as its depths, at one pixel a CSS pixel.
function showFound() {
  const c = $('reveal-canvas');
  if (!found || found.status !== 0) {
    c.hidden = true;
    $('reveal-png').disabled = true;
    return;
  }
  const { width: w, height: h } = found, shaded = $('reveal-shaded').checked;
  c.width = w, c.height = h;
  const img = new ImageData(w, h);
  for (let i = 0; i < w * h; ++i) {
    const g = shaded ? found.shaded[i] : Math.round((found.z[i] * 255) / 65535);
    img.data[4 * i] = img.data[4 * i + 1] = img.data[4 * i + 2] = g;
    img.data[4 * i + 3] = 255;
  }
  c.getContext('2d').putImageData(img, 0, 0);
  c.style.width = w + 'px';
  c.hidden = false;
  $('reveal-png').disabled = false;
}

// run: the picture revealed anew, as the toggles stand.
function run() {
  if (!picture) return revealing;
  const p = picture, cross = $('reveal-cross').checked, n = ++runs;
  state(words.revealBusy(p.name));
  const t0 = performance.now();
  revealing = revealing.then(async () => {
    const rgba = p.rgba.slice();
    const r = await ask({ kind: 'reveal', w: p.w, h: p.h, rgba, crossEyed: cross },
                        [rgba.buffer]);
    if (n !== runs) return; // another picture, or another toggle, came meanwhile
    found = r;
    found.name = p.name;
    found.pageMs = performance.now() - t0;
    showFound();
    state(r.status === 0 ? words.revealMade(r.width, r.height, r.far, r.near, r.pageMs)
                         : words.noRepeat(p.name));
    ++answered;
  });
  return revealing;
}

// take: a file for the Reveal, decoded by the browser.
async function take(name, bytes) {
  $('reveal-name').textContent = name;
  const pic = bytes && bytes.length ? await decode(bytes, REVEAL_PIXELS_MAX) : null;
  if (!pic || !pic.rgba) {
    picture = found = null;
    ++runs, ++answered;
    showFound();
    state(!bytes || !bytes.length ? words.revealEmpty(name)
          : pic ? words.revealTooBig(name, pic.w, pic.h) : words.revealUnreadable(name));
    return;
  }
  picture = { name, w: pic.w, h: pic.h, rgba: new Uint8Array(pic.rgba.buffer) };
  await run();
}

async function download() {
  if (!found || found.status !== 0) return;
  const shaded = $('reveal-shaded').checked;
  const blob = await greyPng(found.width, found.height, shaded ? found.shaded : found.z);
  saveBlob(blob, 'depth.png');
}

// ---- How to look ----------------------------------------------------------

let look = null; // the practice picture: {width, height, strip, separation, dpr}
let lookWorker = null, lookGen = 0, lookWanted = null, lookDrawn = null;

// practice: the practice picture for the box's width: a square standing out
// of random dots, its guide dots on a strip above, at one picture pixel a
// device pixel.
function practice() {
  const box = $('look-box'), dpr = devicePixelRatio || 1;
  const cssWidth = Math.min(LOOK_WIDTH_MAX, Math.floor(box.clientWidth - 24));
  if (cssWidth < 120) return lookDrawn || Promise.resolve();
  const width = Math.round(cssWidth * dpr);
  const cross = $('look-cross-eyed').checked;
  const key = `${width} ${dpr} ${cross}`;
  if (lookWanted === key) return lookDrawn;
  lookWanted = key;
  const separation = Math.max(32, Math.round(Math.min(LOOK_REPEAT * dpr, width / 4)));
  const w = width - separation, h = Math.round(width * 0.45);
  const z = new Uint16Array(w * h), side = Math.round(h * 0.55);
  const x0 = Math.round((w - side) / 2), y0 = Math.round((h - side) / 2);
  for (let y = y0; y < y0 + side; ++y) z.fill(65535, y * w + x0, y * w + x0 + side);
  if (!lookWorker) lookWorker = new Worker('studio-worker.js');
  const gen = ++lookGen;
  lookWorker.postMessage({ kind: 'depth16', w, h, z });
  lookWorker.postMessage({ kind: 'dots', seed: 7, separation,
                           size: Math.min(8, Math.max(1, Math.round(2 * dpr))) });
  lookDrawn = new Promise((resolve) => {
    lookWorker.onmessage = (e) => {
      const d = e.data;
      if (d.gen !== lookGen) return;
      if (d.gen !== gen || d.refused) return resolve();
      const c = $('look-canvas'), img = new ImageData(d.width, d.height);
      for (let i = 0; i < d.width * d.height; ++i) {
        img.data[4 * i] = d.rows[3 * i];
        img.data[4 * i + 1] = d.rows[3 * i + 1];
        img.data[4 * i + 2] = d.rows[3 * i + 2];
        img.data[4 * i + 3] = 255;
      }
      c.width = d.width, c.height = d.height;
      c.getContext('2d').putImageData(img, 0, 0);
      c.style.width = d.width / dpr + 'px';
      c.style.height = d.height / dpr + 'px';
      look = { width: d.width, height: d.height, strip: d.strip, separation, dpr };
      resolve();
    };
  });
  lookWorker.postMessage({ kind: 'render', gen, band: 0, bands: 1, depth: LOOK_DEPTH,
                           oversample: 4, crossEyed: cross, guides: true });
  return lookDrawn;
}

// fillPick: the pictures to pick, the files added and the folder's (such as
// the program's stereo.bmp); an option's value is where it comes from and its name.
function fillPick(source) {
  fillOptions($('reveal-pick'), words.studioPickNone,
              [[words.studioAdded, source.added().map(([n]) => ['added', n, n])],
               [words.studioFolder, source.list().map((n) => ['folder', n, n])]]);
}

// startReveal: the view's texts and controls; what page.js and scripts use.
// source gives the pictures to pick: get(name) and list() of the folder, and
// added(), the files added as [name, bytes] pairs.
export function startReveal(source) {
  const label = (id, text) => { $(id).textContent = text; };
  label('look-title', words.lookTitle);
  label('look-wall', words.lookWall);
  label('look-cross', words.lookCross);
  label('look-cross-eyed-label', words.lookCrossEyed);
  label('reveal-title', words.revealTitle);
  label('reveal-intro', words.revealIntro);
  label('reveal-zone-label', words.revealZone);
  label('reveal-name', words.studioChoose);
  label('reveal-cross-label', words.revealCross);
  label('reveal-shaded-label', words.revealShaded);
  label('reveal-png', words.revealPng);
  const zone = $('reveal-zone'), input = zone.querySelector('input');
  input.onchange = async () => {
    const f = input.files[0];
    input.value = '';
    if (f) await take(f.name, new Uint8Array(await f.arrayBuffer()));
  };
  label('reveal-pick-label', words.studioPick);
  const sel = $('reveal-pick');
  const fill = () => { if (sel.value === '') fillPick(source); };
  sel.addEventListener('focus', fill);
  sel.addEventListener('pointerdown', fill);
  sel.addEventListener('change', async () => {
    const at = sel.value.indexOf(':'), from = sel.value.slice(0, at), n = sel.value.slice(at + 1);
    const added = from === 'added' && source.added().find(([a]) => a === n);
    const bytes = added ? added[1] : from === 'folder' ? source.get(n) : null;
    sel.value = '';
    sel.blur();
    if (bytes) await take(n, bytes);
  });
  $('reveal-cross').addEventListener('input', run);
  $('reveal-shaded').addEventListener('input', showFound);
  $('reveal-png').onclick = download;
  $('look-cross-eyed').addEventListener('input', practice);
  let shown = false;
  new ResizeObserver(() => { if (shown) practice(); }).observe($('look-box'));
  return {
    show() {
      shown = true;
      return practice();
    },
    // drop: files dropped on the view; the first is revealed.
    async drop(files) {
      const f = files && files[0];
      if (f) await take(f.name, new Uint8Array(await f.arrayBuffer()));
    },
    // For scripts and tests: the reveal under way, what it found, the
    // practice picture's layout.
    idle: () => revealing.then(() => lookDrawn),
    get answered() { return answered; },
    get found() {
      return found && { status: found.status, width: found.width, height: found.height,
                        far: found.far, near: found.near, ms: found.ms, pageMs: found.pageMs };
    },
    get look() { return look; },
    take,
  };
}
