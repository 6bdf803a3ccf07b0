// The Studio: the fine renderer on the page, for people who want a
// stereogram without the old program. A depth picture and a texture (or
// random dots) in, the options beside, the preview redrawn on each change
// by a pool of workers that split its rows, and a PNG whose pixels are those
// of tavrino-convert --fine with the same options.
import { words } from './guide.js';
import { decode } from './pictures.js';

const $ = (id) => document.getElementById(id);
const WORKERS_MAX = 8;
const FALLBACK_DEPTH = 'sphere.bmp'; // a sample of the program's folder, shown first
const PIXELS_MAX = 16 << 20; // larger pictures are refused: each worker holds the job
const PORTRAIT_SHARE = 0.7;          // of the screen's height the preview may take in portrait

let workers = [];
let depthPic = null, texturePic = null; // {w, h, rgba}; a 16-bit map {w, h, z}
let gen = 0, busy = false, again = false, changedAt = 0;
let bands = [], got = 0, started = 0;
let drawn = 0, lastMs = null, lastSize = null, waiters = [];

function post(message) {
  for (const w of workers) w.postMessage(message);
}

function options() {
  return {
    depth: parseFloat($('studio-mu').value),
    oversample: parseInt($('studio-oversample').value, 10),
    crossEyed: $('studio-cross').checked,
    guides: $('studio-guides').checked,
  };
}

function dotsWanted() {
  return $('studio-dots').checked || !texturePic;
}

// sendTexture: the workers' texture: the picture, or dots of the seed.
function sendTexture() {
  if (!depthPic) return;
  if (dotsWanted()) {
    const seed = Math.max(0, Math.floor(Number($('studio-seed').value) || 0));
    // A width the renderer does not take is the default: the worker decides.
    const separation = Math.floor(Number($('studio-separation').value) || 0);
    post({ kind: 'dots', seed, separation });
  } else {
    post({ kind: 'texture', w: texturePic.w, h: texturePic.h, rgba: texturePic.rgba });
  }
}

function say(text) {
  $('studio-state').textContent = text;
}

// render: the preview anew, once the one being drawn is done.
function render() {
  if (!depthPic || workers.length === 0) return;
  if (busy) {
    again = true;
    return;
  }
  busy = true;
  const g = ++gen;
  bands = new Array(workers.length);
  got = 0;
  started = performance.now();
  const o = options();
  workers.forEach((w, k) => w.postMessage({ kind: 'render', gen: g, band: k,
                                            bands: workers.length, ...o }));
}

// What the page says of the renderer's refusals, by their names in
// fine/fine.h; any other gets the general sentence.
const REFUSALS = { FINE_TEXTURE_NARROW: 'texNarrowFine', FINE_TEXTURE_WIDE: 'texWideFine',
                   FINE_TOO_WIDE: 'tooWideFine', FINE_TOO_TALL: 'tooTallFine' };

function done(d) {
  if (d.gen !== gen) return;
  bands[d.band] = d;
  if (++got < workers.length) return;
  busy = false;
  const refused = bands.find((b) => b.refused);
  if (refused) {
    say(words[REFUSALS[refused.refused]] || words.studioRefused);
    $('studio-png').disabled = true;
  } else {
    const { width: w, height: h } = bands[0];
    const canvas = $('studio-canvas');
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
      fitPreview();
    }
    const image = new ImageData(w, h), px = image.data;
    for (const b of bands) {
      const rows = b.rows;
      for (let i = 0, o = b.y0 * w * 4; i < rows.length; i += 3, o += 4) {
        px[o] = rows[i];
        px[o + 1] = rows[i + 1];
        px[o + 2] = rows[i + 2];
        px[o + 3] = 255;
      }
    }
    canvas.getContext('2d').putImageData(image, 0, 0);
    lastMs = performance.now() - changedAt;
    lastSize = [w, h];
    ++drawn;
    say(words.studioMade(w, h, lastMs, workers.length));
    $('studio-png').disabled = false;
  }
  if (again) {
    again = false;
    render();
  } else {
    for (const r of waiters.splice(0)) r();
  }
}

// changed: something the picture depends on changed: draw it again.
function changed(what) {
  changedAt = performance.now();
  if (what === 'texture') sendTexture();
  render();
}

// readable: the picture decoded, or null with the reason said.
async function readable(name, bytes) {
  const pic = await decode(bytes, PIXELS_MAX);
  if (!pic) {
    say(words.unreadable(name));
    return null;
  }
  if (!pic.rgba) {
    say(words.tooBig(name, pic.w, pic.h));
    return null;
  }
  return pic;
}

const PNG_SIGNATURE = [137, 80, 78, 71, 13, 10, 26, 10];
const IHDR = 0x49484452, IDAT = 0x49444154, IEND = 0x49454e44, TRNS = 0x74524e53;

// unfilter: PNG row filter f undone on row (in place), prev the row above
// (zeros over the first), bpp bytes a pixel; false for an unknown filter.
function unfilter(f, row, prev, bpp) {
  for (let i = 0; i < row.length; ++i) {
    const a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
    let p;
    if (f === 0) p = 0;
    else if (f === 1) p = a;
    else if (f === 2) p = b;
    else if (f === 3) p = (a + b) >> 1;
    else if (f === 4) {
      const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
      p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    } else return false;
    row[i] = (row[i] + p) & 255;
  }
  return true;
}

// grey16: the depth of a 16-bit grey PNG (with or without alpha, not
// interlaced) at all its 16 bits, as tavrino-convert takes it: the browser's
// decoders give 8 bits a sample. Only the container is read here; the
// browser inflates. Alpha lies over black (transparent is far). Null for any
// other picture, which goes to the browser's decoder.
async function grey16(bytes) {
  if (bytes.length < 33 || PNG_SIGNATURE.some((v, i) => bytes[i] !== v)) return null;
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (v.getUint32(12) !== IHDR) return null;
  const w = v.getUint32(16), h = v.getUint32(20), type = bytes[25];
  if (bytes[24] !== 16 || (type !== 0 && type !== 4) || bytes[26] || bytes[27] || bytes[28])
    return null;
  if (w === 0 || h === 0 || w * h > PIXELS_MAX) return null;
  const parts = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const n = v.getUint32(at), kind = v.getUint32(at + 4);
    if (at + 12 + n > bytes.length || kind === TRNS) return null;
    if (kind === IDAT) parts.push(bytes.subarray(at + 8, at + 8 + n));
    if (kind === IEND) break;
    at += 12 + n;
  }
  let raw;
  try {
    const s = new Blob(parts).stream().pipeThrough(new DecompressionStream('deflate'));
    raw = new Uint8Array(await new Response(s).arrayBuffer());
  } catch (e) {
    return null; // damaged: the browser's decoder says so
  }
  const bpp = type === 4 ? 4 : 2, stride = w * bpp;
  if (raw.length < h * (stride + 1)) return null;
  const z = new Uint16Array(w * h);
  let prev = new Uint8Array(stride);
  for (let y = 0; y < h; ++y) {
    const row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    if (!unfilter(raw[y * (stride + 1)], row, prev, bpp)) return null;
    for (let x = 0; x < w; ++x) {
      let g = (row[x * bpp] << 8) | row[x * bpp + 1];
      if (bpp === 4) { // over black, rounded as tavrino-convert rounds it
        const n = g * ((row[x * bpp + 2] << 8) | row[x * bpp + 3]) + 32767;
        g = (n - (n % 65535)) / 65535;
      }
      z[y * w + x] = g;
    }
    prev = row;
  }
  return { w, h, z };
}

async function setDepth(name, bytes) {
  const deep = await grey16(bytes);
  const pic = deep || (await readable(name, bytes));
  if (!pic) return;
  depthPic = pic;
  $('studio-depth-name').textContent = `${name}, ${depthPic.w} x ${depthPic.h}`;
  changedAt = performance.now();
  if (deep) post({ kind: 'depth16', w: deep.w, h: deep.h, z: deep.z });
  else post({ kind: 'depth', w: depthPic.w, h: depthPic.h, rgba: depthPic.rgba });
  sendTexture(); // the dots follow the map's size
  render();
}

async function setTexture(name, bytes) {
  const pic = await readable(name, bytes);
  if (!pic) return;
  texturePic = pic;
  $('studio-texture-name').textContent = `${name}, ${texturePic.w} x ${texturePic.h}`;
  $('studio-dots').checked = false;
  changed('texture');
}

// fitPreview: the preview as large as its view holds, never enlarged; in
// portrait the view is as tall as the preview, up to most of the screen.
function fitPreview() {
  const stage = $('studio'), canvas = $('studio-canvas');
  const portrait = matchMedia('(orientation: portrait)').matches;
  const room = portrait ? innerHeight * PORTRAIT_SHARE : stage.clientHeight;
  const k = Math.min(stage.clientWidth / canvas.width, room / canvas.height, 1);
  canvas.style.width = Math.floor(canvas.width * k) + 'px';
  canvas.style.height = Math.floor(canvas.height * k) + 'px';
}

function download() {
  $('studio-canvas').toBlob((blob) => {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = 'stereo.png';
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(a.href), 10000);
  }, 'image/png');
}

// A zone takes a file from its picker or a drop.
function zone(id, take) {
  const box = $(id), input = box.querySelector('input');
  input.onchange = async () => {
    const f = input.files[0];
    if (f) await take(f.name, new Uint8Array(await f.arrayBuffer()));
    input.value = '';
  };
  box.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.stopPropagation();
    box.classList.add('over');
  });
  box.addEventListener('dragleave', () => box.classList.remove('over'));
  box.addEventListener('drop', async (e) => {
    e.preventDefault();
    e.stopPropagation();
    box.classList.remove('over');
    const f = e.dataTransfer && e.dataTransfer.files[0];
    if (f) await take(f.name, new Uint8Array(await f.arrayBuffer()));
  });
}

function label(id, text) {
  $(id).textContent = text;
}

// startStudio: the view's texts, its workers and its first picture: the
// sample depth map from the program's folder (get), with dots.
export function startStudio(get) {
  label('to-program', words.toProgram);
  label('studio-png', words.studioPng);
  label('studio-depth-label', words.studioDepthPic);
  label('studio-texture-label', words.studioTexture);
  label('studio-dots-label', words.studioDots);
  label('studio-seed-label', words.studioSeed);
  label('studio-separation-label', words.studioSeparation);
  label('studio-mu-label', words.studioMu);
  label('studio-oversample-label', words.studioOversample);
  label('studio-cross-label', words.studioCross);
  label('studio-guides-label', words.studioGuides);
  label('studio-depth-name', words.studioChoose);
  label('studio-texture-name', words.studioNone);
  zone('studio-depth-zone', setDepth);
  zone('studio-texture-zone', setTexture);
  const mu = $('studio-mu');
  // tavrino-convert's default depth exactly (1/3), which no step of 0.01 is.
  mu.value = String(1 / 3);
  const showMu = () => { $('studio-mu-value').textContent = Number(mu.value).toFixed(2); };
  showMu();
  mu.addEventListener('input', () => { showMu(); changed(); });
  for (const id of ['studio-oversample', 'studio-cross', 'studio-guides'])
    $(id).addEventListener('input', () => changed());
  for (const id of ['studio-dots', 'studio-seed', 'studio-separation'])
    $(id).addEventListener('input', () => changed('texture'));
  $('studio-png').onclick = download;
  new ResizeObserver(fitPreview).observe($('studio'));

  let shown = false;
  return {
    // show: the first time, the workers start and the sample comes in.
    async show() {
      if (shown) return;
      shown = true;
      const n = Math.max(1, Math.min(WORKERS_MAX, navigator.hardwareConcurrency || 2));
      for (let k = 0; k < n; ++k) {
        const w = new Worker('studio-worker.js');
        w.onmessage = (e) => done(e.data);
        workers.push(w);
      }
      const sample = get(FALLBACK_DEPTH);
      if (sample && !depthPic) await setDepth(FALLBACK_DEPTH, sample);
    },
    // For scripts and tests: the last preview's time from the change (ms),
    // its size, how many have been drawn, and a promise of the next rest.
    get lastMs() { return lastMs; },
    get lastSize() { return lastSize; },
    get drawn() { return drawn; },
    get workers() { return workers.length; },
    idle() {
      return busy || again ? new Promise((r) => waiters.push(r)) : Promise.resolve();
    },
  };
}
