// The Studio: the fine renderer on the page, for people who want a
// stereogram without the old program. A depth picture and a texture (or
// random dots) in, or words raised as the depth (the Text source), or a 3D
// model drawn as the depth (the Model source: turned by a drag, scaled by a
// pinch or the wheel), the options beside, the preview redrawn on each change
// by a pool of workers that split its rows, and a PNG whose pixels are those
// of tavrino-convert --fine with the same options. It takes pictures from
// the folder, the files added, its gallery or a drop; scales big ones
// itself; keeps its pictures and settings in the browser; and shows the
// stereogram full screen at 1:1.
import { words } from './guide.js';
import { studioLoad, studioSave } from './keep.js';
import { decode, fillOptions, resized, saveBlob } from './pictures.js';

const $ = (id) => document.getElementById(id);
const WORKERS_MAX = 8;
const FALLBACK_DEPTH = 'sphere.bmp'; // a sample of the program's folder, shown first
const PIXELS_MAX = 16 << 20; // larger maps are scaled to fit: each worker holds the job
const TEXTURE_MIN = 32, TEXTURE_MAX = 1024; // the renderer's texture widths (fine/fine.h)
const GALLERY = ['heart', 'face', 'torus', 'stairs', 'pyramid', 'ripples', 'flower'];
const GALLERY_MODELS = ['knot', 'vase']; // made in code by studio-model.js
const ZOOM_MIN = 0.25, ZOOM_MAX = 8;
const TEXT_SIZE = [1280, 720]; // the words' map when no depth map gives one
const TEXT_REF_EM = 256;       // the em the words are measured at before they are fitted
const TEXT_EM_MIN = 8;         // the smallest letters made to fill a map (SCENE_TEXT_SIZE_MIN)
const TEXT_FONT = 'sans-serif';
const PORTRAIT_SHARE = 0.7;          // of the screen's height the preview may take in portrait
const MODEL_SIZE = [1280, 720];      // a model's map: the batch tool's with no --size
const SIDE_MAX = 16384;              // a map's widest and tallest (SCENE_SIZE_MAX)
const DEGREES_A_PIXEL = 0.5;         // a drag turns the model this much a CSS pixel
const SCALE_MIN = 10, SCALE_MAX = 120; // the model's size, in % of the map it fills
const SWING_DEGREES = 30;            // --swing's rock to either side
const FOV_MIN = 1, FOV_MAX = 150;    // the perspectives taken (scene/render.h)

let workers = [];
// The pictures as decoded, {w, h, rgba} (a map scaled to fit), or a 16-bit map {w, h, z}.
// Words as the depth give {w, h, text: true}; a model {w, h, model: true}.
let depthPic = null, texturePic = null;
let notes = { depth: '', texture: '' }; // what was scaled, one line
let sending = Promise.resolve();        // the texture being scaled and sent, in order
let restoring = false;                  // settings coming back from the browser's storage
let gen = 0, busy = false, again = false, changedAt = 0;
let bands = [], got = 0, started = 0;
let drawn = 0, lastMs = null, lastSize = null, waiters = [];
// The Model source: its worker, the calls waiting for its answers, the model
// shown ({name, triangles}), and a view being drawn or wanted.
let modelWorker = null, modelId = 0, model = null, viewBusy = false, viewAgain = false;
const modelCalls = new Map();
let modelTaken = null; // the message of the model shown, for a worker started anew
let playing = false; // the motion playing in the preview
let chosen = 0;      // counts the sources chosen, so that a model read late gives way
// The view of the model from which the render workers draw the depth, each
// its own band, when they hold the model; null when they were given a map.
let renderView = null;

// The last depth map and texture (or dots) given to the workers, for the
// film's own workers.
const sent = { depth: null, texture: null };

function post(message) {
  if (['depth', 'depth16', 'text'].includes(message.kind)) sent.depth = message;
  if (message.kind === 'texture' || message.kind === 'dots') sent.texture = message;
  postFrame(message);
}

// postFrame: a message for the workers that changes one frame of a motion
// only, not what the still and the film start from.
function postFrame(message) {
  for (const w of workers) w.postMessage(message);
}

// The renderer's depth from the Depth control's: the control's own, unless
// the true sizes (studio-true.js) give it from the viewing geometry.
let depthOf = (mu) => mu;
export function setDepthOf(f) { depthOf = f; }

function options() {
  return {
    depth: depthOf(parseFloat($('studio-mu').value)),
    oversample: parseInt($('studio-oversample').value, 10),
    crossEyed: $('studio-cross').checked,
    guides: $('studio-guides').checked,
  };
}

function dotsWanted() {
  return $('studio-dots').checked || !texturePic;
}

// repeatWidth: the Repeat width asked for, or 0 for the default.
function repeatWidth() {
  const r = Math.floor(Number($('studio-separation').value) || 0);
  return r >= TEXTURE_MIN && r <= TEXTURE_MAX ? r : 0;
}

// textureWidth: the width the texture is drawn at: the Repeat width; else its
// own when it is at most half the map (three repeats or more to fuse), and
// when wider, an eighth of the picture, as the dots (fine_dots_width). One
// narrower than the renderer takes is not enlarged but refused.
function textureWidth() {
  const r = repeatWidth();
  if (r) return r;
  if (texturePic.w <= depthPic.w / 2 || texturePic.w < TEXTURE_MIN) return texturePic.w;
  return Math.min(TEXTURE_MAX, Math.max(TEXTURE_MIN, Math.floor((depthPic.w + 3) / 7)));
}

// sendTexture: the workers' texture: the picture at its width, or dots of the seed.
function sendTexture() {
  sending = sending.then(async () => {
    if (!depthPic) return;
    if (dotsWanted()) {
      const seed = Math.max(0, Math.floor(Number($('studio-seed').value) || 0));
      // A width the renderer does not take is the default: the worker decides.
      const separation = Math.floor(Number($('studio-separation').value) || 0);
      const size = Math.min(8, Math.max(1, Math.floor(Number($('studio-dot-size').value) || 1)));
      post({ kind: 'dots', seed, separation, size });
      note('texture', '');
      return;
    }
    const t = texturePic, w = textureWidth();
    if (w === t.w) {
      post({ kind: 'texture', w: t.w, h: t.h, rgba: t.rgba });
      note('texture', '');
      return;
    }
    const h = Math.max(1, Math.round((t.h * w) / t.w));
    const rgba = await resized(t.w, t.h, t.rgba, w, h);
    post({ kind: 'texture', w, h, rgba });
    note('texture', words.textureScaled(t.w, t.h, w, h));
  });
  return sending;
}

// note: the line of what the Studio scaled.
function note(what, text) {
  notes[what] = text;
  $('studio-note').textContent = [notes.depth, notes.texture].filter((t) => t).join(' ');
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
  const view = renderView || undefined;
  workers.forEach((w, k) => w.postMessage({ kind: 'render', gen: g, band: k,
                                            bands: workers.length, ...o, view }));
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
    rested();
  }
}

// rested: the waiters of idle() look again.
function rested() {
  for (const r of waiters.splice(0)) r();
}

// changed: something the picture depends on changed: draw it again, and
// keep the settings.
async function changed(what) {
  changedAt = performance.now();
  if (!restoring) keepSettings();
  if (what === 'texture') await sendTexture();
  render();
}

// readable: the picture decoded (a big one scaled to fit), or null with the
// reason said in one line; the Studio's picture stays as it was.
async function readable(name, bytes) {
  if (!bytes || bytes.length === 0) {
    say(words.studioEmpty(name));
    return null;
  }
  const pic = await decode(bytes, PIXELS_MAX, true);
  if (!pic) {
    say(words.studioUnreadable(name));
    return null;
  }
  if (!pic.rgba) {
    say(words.studioTooBig(name, pic.w, pic.h));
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

function shownName(name, pic) {
  return `${name}, ${pic.from ? pic.from.join(' x ') : `${pic.w} x ${pic.h}`}`;
}

async function setDepth(name, bytes, keep = true) {
  const deep = bytes && bytes.length ? await grey16(bytes) : null;
  const pic = deep || (await readable(name, bytes));
  if (!pic) return false;
  depthPic = pic;
  leaveModel();
  $('studio-depth-name').textContent = shownName(name, pic);
  note('depth', pic.from ? words.depthScaled(pic.from[0], pic.from[1], pic.w, pic.h) : '');
  if (keep) studioSave({ depth: { name, bytes } });
  changedAt = performance.now();
  if (deep) post({ kind: 'depth16', w: deep.w, h: deep.h, z: deep.z });
  else post({ kind: 'depth', w: depthPic.w, h: depthPic.h, rgba: depthPic.rgba });
  await sendTexture(); // the dots, and a texture's default width, follow the map's size
  render();
  return true;
}

// textCoverage: the words white on black in the browser's bold sans-serif,
// w x h, as coverage bytes (0 to 255 a pixel), laid out as tavrino-convert
// --text lays them out: each line centred, the ink's box centred on the map,
// at the font size given or as large as fills the map less a sixteenth of
// its smaller side. A string (why not) when no letter shows or fits.
function textCoverage(text, w, h, size) {
  const lines = text.split('\n');
  const canvas = new OffscreenCanvas(w, h);
  const g = canvas.getContext('2d', { willReadFrequently: true });
  g.font = `bold ${TEXT_REF_EM}px ${TEXT_FONT}`;
  g.textAlign = 'left';
  g.textBaseline = 'alphabetic';
  let pitch = TEXT_REF_EM * 1.17;
  const placed = [];
  let ix0 = Infinity, ix1 = -Infinity, iy0 = Infinity, iy1 = -Infinity;
  lines.forEach((line, i) => {
    if (line.trim() === '') return; // a line of spaces only keeps its place
    const m = g.measureText(line);
    if (m.fontBoundingBoxAscent) pitch = m.fontBoundingBoxAscent + m.fontBoundingBoxDescent;
    const lx0 = -m.actualBoundingBoxLeft, lx1 = m.actualBoundingBoxRight;
    const centre = (lx0 + lx1) / 2;
    placed.push({ line, i, x: -centre, m });
    ix0 = Math.min(ix0, lx0 - centre);
    ix1 = Math.max(ix1, lx1 - centre);
  });
  for (const p of placed) {
    const base = p.i * pitch;
    iy0 = Math.min(iy0, base - p.m.actualBoundingBoxAscent);
    iy1 = Math.max(iy1, base + p.m.actualBoundingBoxDescent);
  }
  if (placed.length === 0 || !(ix1 > ix0) || !(iy1 > iy0)) return words.studioTextEmpty;
  let scale;
  if (size > 0) {
    scale = size / TEXT_REF_EM;
    if ((ix1 - ix0) * scale > w || (iy1 - iy0) * scale > h) return words.studioTextFitsNot;
  } else {
    const margin = Math.floor(Math.min(w, h) / 16);
    const roomW = w - 2 * margin, roomH = h - 2 * margin;
    if (roomW < 1 || roomH < 1) return words.studioTextFitsNot;
    scale = Math.min(roomW / (ix1 - ix0), roomH / (iy1 - iy0));
    if (scale * TEXT_REF_EM < TEXT_EM_MIN) return words.studioTextFitsNot;
  }
  g.fillStyle = '#000';
  g.fillRect(0, 0, w, h);
  g.fillStyle = '#fff';
  g.font = `bold ${scale * TEXT_REF_EM}px ${TEXT_FONT}`;
  const ox = w / 2 - ((ix0 + ix1) / 2) * scale, oy = h / 2 - ((iy0 + iy1) / 2) * scale;
  for (const p of placed) g.fillText(p.line, ox + p.x * scale, oy + p.i * pitch * scale);
  const px = g.getImageData(0, 0, w, h).data, coverage = new Uint8Array(w * h);
  let inside = false;
  for (let i = 0; i < coverage.length; ++i) {
    coverage[i] = px[4 * i];
    if (coverage[i] >= 128) inside = true;
  }
  return inside ? coverage : words.studioTextFitsNot;
}

// setText: the Text source's words as the depth map: of the size of the
// depth map shown (size, when given), else TEXT_SIZE. False, with the
// reason said, when they make no map.
async function setText(size) {
  const [w, h] = size || (depthPic && !depthPic.model ? [depthPic.w, depthPic.h] : TEXT_SIZE);
  const em = Math.floor(Number($('studio-font-size').value) || 0);
  const b = $('studio-bevel').value.trim();
  const bevel = b === '' ? -1 : Math.min(4096, Math.max(0, Math.floor(Number(b) || 0)));
  const coverage = textCoverage($('studio-words').value, w, h, em);
  if (typeof coverage === 'string') {
    say(coverage);
    return false;
  }
  depthPic = { w, h, text: true };
  leaveModel();
  $('studio-depth-name').textContent = words.studioTextName(w, h);
  note('depth', '');
  changedAt = performance.now();
  if (!restoring) {
    keepSettings();
    studioSave({ depth: { text: true, w, h } });
  }
  post({ kind: 'text', w, h, coverage, bevel });
  await sendTexture();
  render();
  return true;
}

// galleryWord: the gallery's word, made through the Text source.
async function galleryWord() {
  $('studio-words').value = words.galleryWord;
  $('studio-font-size').value = '';
  $('studio-bevel').value = '';
  return setText(TEXT_SIZE);
}

// modelCall: a message to the model's worker; its answer.
function modelCall(message) {
  const id = ++modelId;
  return new Promise((resolve) => {
    modelCalls.set(id, resolve);
    modelWorker.postMessage({ ...message, id });
  });
}

function modelAnswer(d) {
  const resolve = modelCalls.get(d.id);
  modelCalls.delete(d.id);
  if (d.lost) lostModelWorker();
  if (resolve) resolve(d);
}

function startModelWorker() {
  modelWorker = new Worker('studio-worker.js');
  modelWorker.onmessage = (e) => modelAnswer(e.data);
}

// lostModelWorker: the model's worker ran out of memory: another takes its
// place, given the model shown again, and what waited on it is refused.
function lostModelWorker() {
  modelWorker.terminate();
  const waiting = [...modelCalls.values()];
  modelCalls.clear();
  startModelWorker();
  if (modelTaken) modelWorker.postMessage({ ...modelTaken, id: 0 });
  for (const resolve of waiting) resolve({ refused: 'SCENE_NO_MEMORY' });
}

const num = (id, d) => {
  const v = Number($(id).value);
  return $(id).value.trim() !== '' && Number.isFinite(v) ? v : d;
};

// modelMargin: the free pixels on each side of a w x h map that make the
// model scale % of the size it has at the batch tool's margin; -1 for that
// margin itself, which is the batch tool's default.
function modelMargin(scale, w, h) {
  if (scale === 100) return -1;
  const side = Math.min(w, h), room = side - 2 * Math.floor(side / 16);
  return Math.min(Math.floor((side - 1) / 2), Math.max(0, Math.round((side - room * scale / 100) / 2)));
}

// modelSize: the model's map size as "Map size" gives it, WIDTHxHEIGHT as
// --size takes it; MODEL_SIZE when it gives none the Studio draws.
function modelSize() {
  const m = /^\s*(\d+)\s*[x×*]\s*(\d+)\s*$/i.exec($('studio-model-size').value);
  const w = m ? Number(m[1]) : 0, h = m ? Number(m[2]) : 0;
  return w >= 1 && h >= 1 && w <= SIDE_MAX && h <= SIDE_MAX && w * h <= PIXELS_MAX ? [w, h]
                                                                                : MODEL_SIZE;
}

// modelView: the view the Model source's controls give, as the worker's
// 'view' message takes it: tavrino-convert's --view YAW,PITCH,0 at --size
// WxH, with --perspective FOV when a field of view is given.
function modelView() {
  const [w, h] = modelSize();
  const scale = Math.min(SCALE_MAX, Math.max(SCALE_MIN, num('studio-scale', 100)));
  const fov = num('studio-fov', 0);
  return { w, h, yaw: num('studio-yaw', 0), pitch: num('studio-pitch', 0), roll: 0,
           fov: fov >= FOV_MIN && fov <= FOV_MAX ? fov : 0, margin: modelMargin(scale, w, h) };
}

// motion: the film's motion as the batch tool's options: --turn DEGREES,
// --swing, --zoom, --scroll.
function motion() {
  return { turn: num('studio-turn', 0), swing: $('studio-swing').checked,
           zoom: $('studio-zoom').checked, scroll: $('studio-scroll').checked };
}

// frameView: frame i of n of a model's film seen from view, moved as
// tavrino-convert moves it: turned by turn * i / n, rocked by --swing's
// sine, and with --zoom brought from half the map to the whole of it.
export function frameView(i, n, view, m) {
  const t = i / n;
  let yaw = view.yaw + m.turn * t;
  if (m.swing) yaw += SWING_DEGREES * Math.sin(2 * Math.PI * t);
  let margin = view.margin;
  if (m.zoom) {
    const side = Math.min(view.w, view.h);
    const near = view.margin >= 0 ? view.margin : Math.floor(side / 16);
    const far = Math.max(near, Math.floor(side / 4));
    const u = n > 1 ? i / (n - 1) : 1;
    margin = Math.round(far + (near - far) * u);
  }
  return { ...view, yaw, margin };
}

// modelDepth: the model's depth map seen so: {w, h, z}, or {refused}.
function modelDepth(view) {
  return modelCall({ kind: 'view', ...view });
}

// drawModel: the model's depth map at the controls' view, and the preview
// of it; changes that come while one is drawn make one more.
async function drawModel() {
  if (!model) return;
  if (model.shared) {
    // The render workers hold the model: each draws its band of the depth.
    const v = modelView();
    const same = depthPic && depthPic.model && depthPic.w === v.w && depthPic.h === v.h;
    depthPic = { w: v.w, h: v.h, model: true };
    renderView = v;
    if (!same) {
      postFrame({ kind: 'size', w: v.w, h: v.h });
      await sendTexture(); // the dots, and a texture's width, follow the map's size
    }
    render();
    return;
  }
  if (viewBusy) {
    viewAgain = true;
    return;
  }
  viewBusy = true;
  try {
    do {
      viewAgain = false;
      const r = await modelDepth(modelView());
      if (!model) break; // another source came meanwhile
      if (r.refused) say(words.modelRefused(model.name, r.refused));
      else await showModelDepth(r, post);
    } while (viewAgain);
  } finally {
    viewBusy = false;
    rested();
  }
}

// showModelDepth: a depth map the model's worker drew, to the workers by
// send, and drawn.
async function showModelDepth(r, send) {
  const same = depthPic && depthPic.model && depthPic.w === r.w && depthPic.h === r.h;
  depthPic = { w: r.w, h: r.h, model: true };
  renderView = null;
  send({ kind: 'depth16', w: r.w, h: r.h, z: r.z });
  if (!same) await sendTexture(); // the dots, and a texture's width, follow the map's size
  render();
}

// changedModel: the model's view changed: drawn again, and the settings kept.
function changedModel() {
  if (!model) return;
  changedAt = performance.now();
  if (!restoring) keepSettings();
  drawModel();
}

// takeModel: the model's worker's answer to a model: shown, or refused
// with the reason said (the model before stays).
async function takeModel(answer, name, keep, asked) {
  if (asked !== chosen) return false; // another source was chosen meanwhile
  if (answer.refused) {
    say(words.modelRefused(name, answer.refused, answer.file));
    return false;
  }
  // A model small enough goes to every render worker, which then draws its
  // own band of the depth: a turn costs a share of the z-buffer a worker.
  model = { name, triangles: answer.triangles, shared: !!answer.xyz };
  if (answer.xyz)
    for (const w of workers) w.postMessage({ kind: 'mesh', xyz: answer.xyz, tri: answer.tri });
  $('studio-model-name').textContent = words.modelName(name, answer.triangles);
  $('studio-depth-name').textContent = words.studioModelShown;
  note('depth', '');
  document.body.classList.add('model');
  if (keep && !restoring) studioSave({ depth: keep });
  changedAt = performance.now();
  await drawModel();
  return true;
}

// setModel: the model among files dropped or picked together ([name,
// bytes]): its first of an OBJ, STL, PLY, glTF or GLB file, with the
// others as the files a glTF names.
async function setModel(files, keep = true) {
  const empty = files.find(([, b]) => !b || b.length === 0);
  if (files.length === 1 && empty) {
    say(words.studioEmpty(empty[0]));
    return false;
  }
  const main = files.find(([n]) => /\.(stl|ply|obj|gltf|glb)$/i.test(n)) || files[0];
  if (!main) return false;
  const asked = ++chosen, message = { kind: 'model', name: main[0], files };
  const answer = await modelCall(message);
  if (!answer.refused && asked === chosen) modelTaken = message;
  return takeModel(answer, main[0], keep && { model: main[0], files }, asked);
}

// setGalleryModel: one of the gallery's models, made in code.
async function setGalleryModel(g) {
  const asked = ++chosen, message = { kind: 'model', gallery: g };
  const answer = await modelCall(message);
  if (!answer.refused && asked === chosen) modelTaken = message;
  return takeModel(answer, words.gallery[g], { gallery: g }, asked);
}

// leaveModel: another source takes the depth's place.
function leaveModel() {
  ++chosen;
  model = null;
  renderView = null;
  document.body.classList.remove('model');
  $('studio-model-name').textContent = words.modelChoose;
}

// showFrame: frame i of n of the motion, in the preview: the model moved,
// the map scrolled, fresh dots, as the film makes them.
async function showFrame(i, n) {
  const m = motion();
  changedAt = performance.now();
  if (model) {
    const v = m.turn || m.swing || m.zoom ? frameView(i, n, modelView(), m) : modelView();
    if (model.shared && !m.scroll) {
      renderView = v;
    } else {
      // The map scrolled, or a model too big for every worker: its worker draws it.
      const r = await modelDepth(v);
      if (!model) return;
      if (r.refused) return say(words.modelRefused(model.name, r.refused));
      renderView = null;
      postFrame({ kind: 'depth16', w: r.w, h: r.h, z: r.z });
    }
  } else if (m.scroll && sent.depth) {
    postFrame(sent.depth);
  }
  if (m.scroll && depthPic) postFrame({ kind: 'scroll', shift: Math.round((depthPic.w * i) / n) % depthPic.w });
  if ($('studio-fresh-dots').checked && sent.texture && sent.texture.kind === 'dots')
    postFrame({ ...sent.texture, seed: sent.texture.seed + i });
  render();
  await idle();
}

// play: the motion over and over in the preview at the film's rate, until
// Stop; then the still again.
async function play() {
  const button = $('studio-play');
  if (playing) {
    playing = false;
    return;
  }
  playing = true;
  button.textContent = words.studioStop;
  try {
    for (let i = 0; playing && depthPic; ++i) {
      const n = Math.min(10000, Math.max(1, Math.floor(num('studio-frame-count', 25))));
      const began = performance.now();
      await showFrame(i % n, n);
      const rest = 1000 / Math.min(120, Math.max(1, num('studio-fps', 25))) -
                   (performance.now() - began);
      if (rest > 0) await new Promise((r) => setTimeout(r, rest));
    }
  } finally {
    playing = false;
    button.textContent = words.studioPlay;
    if (sent.texture) postFrame(sent.texture);
    changedAt = performance.now();
    if (model) {
      drawModel();
    } else {
      if (sent.depth) postFrame(sent.depth);
      render();
    }
  }
}

async function setTexture(name, bytes, keep = true) {
  const pic = await readable(name, bytes);
  if (!pic) return false;
  texturePic = pic;
  $('studio-texture-name').textContent = shownName(name, pic);
  $('studio-dots').checked = false;
  if (keep) studioSave({ texture: { name, bytes } });
  await changed('texture');
  return true;
}

// The settings as kept in the browser, by control.
const SETTINGS = ['studio-mu', 'studio-oversample', 'studio-cross', 'studio-guides',
                  'studio-dots', 'studio-seed', 'studio-separation', 'studio-dot-size',
                  'studio-words', 'studio-font-size', 'studio-bevel',
                  'studio-yaw', 'studio-pitch', 'studio-scale', 'studio-fov',
                  'studio-model-size', 'studio-turn',
                  'studio-swing',
                  'studio-zoom'];

function keepSettings() {
  const settings = {};
  for (const id of SETTINGS) {
    const e = $(id);
    settings[id] = e.type === 'checkbox' ? e.checked : e.value;
  }
  studioSave({ settings });
}

function putSettings(settings) {
  for (const id of SETTINGS) {
    if (!(id in settings)) continue;
    const e = $(id);
    if (e.type === 'checkbox') e.checked = !!settings[id];
    else e.value = settings[id];
  }
  $('studio-mu-value').textContent = Number($('studio-mu').value).toFixed(2);
}

// restore: the Studio as it was left: true when a depth map came back.
async function restore() {
  const kept = await studioLoad();
  restoring = true;
  try {
    if (kept.texture) await setTexture(kept.texture.name, kept.texture.bytes, false);
    if (kept.settings) putSettings(kept.settings);
    if (kept.depth && kept.depth.text) return await setText([kept.depth.w, kept.depth.h]);
    if (kept.depth && kept.depth.gallery) return await setGalleryModel(kept.depth.gallery);
    if (kept.depth && kept.depth.model) return await setModel(kept.depth.files, false);
    return !!kept.depth && await setDepth(kept.depth.name, kept.depth.bytes, false);
  } finally {
    restoring = false;
  }
}

// fitPreview: the preview as large as its view holds, never enlarged; in
// portrait the view is as tall as the preview, up to most of the screen.
function fitPreview() {
  if (full) return showFull();
  const stage = $('studio'), canvas = $('studio-canvas');
  const portrait = matchMedia('(orientation: portrait)').matches;
  const room = portrait ? innerHeight * PORTRAIT_SHARE : stage.clientHeight;
  const k = Math.min(stage.clientWidth / canvas.width, room / canvas.height, 1);
  canvas.style.width = Math.floor(canvas.width * k) + 'px';
  canvas.style.height = Math.floor(canvas.height * k) + 'px';
}

function download() {
  $('studio-canvas').toBlob((blob) => saveBlob(blob, 'stereo.png'), 'image/png');
}

// dropBox: the box with id takes the files picked with its input, or dropped
// on it together, as a list of [name, bytes]; only the first when one.
function dropBox(id, take, one = false) {
  const box = $(id), input = box.querySelector('input');
  const read = async (list) => {
    const files = await Promise.all([...list].slice(0, one ? 1 : undefined).map(async (f) => [f.name,
                                                                new Uint8Array(await f.arrayBuffer())]));
    if (files.length) await take(files);
  };
  input.onchange = async () => {
    await read(input.files);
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
    if (e.dataTransfer) await read(e.dataTransfer.files);
  });
}

// A zone takes one picture, the first of those picked or dropped.
const zone = (id, take) => dropBox(id, ([[name, bytes]]) => take(name, bytes), true);

// The Model source takes the files picked or dropped together: a glTF's .bin
// and pictures come with it.
const modelZone = () => dropBox('studio-model-drop', setModel);

function label(id, text) {
  $(id).textContent = text;
}

// The pictures to pick: the files added, the folder's pictures and, for the
// depth, the gallery. An option's value is where it comes from and its name.
let source = { get: () => null, list: () => [], added: () => [] };

function fillPick(id, withGallery) {
  const groups = [[words.studioAdded, source.added().map(([n]) => ['added', n, n])],
                  [words.studioFolder, source.list().map((n) => ['folder', n, n])]];
  if (withGallery)
    groups.push([words.studioGallery, [...GALLERY.map((g) => ['gallery', g, words.gallery[g]]),
                                       ['word', 'word', words.gallery.word],
                                       ...GALLERY_MODELS.map((g) => ['model', g,
                                                                     words.gallery[g]])]]);
  fillOptions($(id), words.studioPickNone, groups);
}

// picked: the name and bytes of a pick's value, or null.
async function picked(value) {
  const at = value.indexOf(':'), from = value.slice(0, at), name = value.slice(at + 1);
  if (from === 'added') {
    const a = source.added().find(([n]) => n === name);
    return a ? [name, a[1]] : null;
  }
  if (from === 'folder') {
    const b = source.get(name);
    return b ? [name, b] : null;
  }
  if (from === 'gallery') return galleryMap(name);
  return null;
}

async function galleryMap(g) {
  try {
    const r = await fetch(`gallery/${g}.bmp`);
    if (!r.ok) return null;
    return [`${words.gallery[g]} (${g}.bmp)`, new Uint8Array(await r.arrayBuffer())];
  } catch (e) {
    return null;
  }
}

function fillPicks() {
  fillPick('studio-depth-pick', true);
  fillPick('studio-texture-pick', false);
}

function pick(id, withGallery, take) {
  const sel = $(id);
  const fill = () => { if (sel.value === '') fillPick(id, withGallery); };
  sel.addEventListener('focus', fill);
  sel.addEventListener('pointerdown', fill);
  sel.addEventListener('change', async () => {
    if (sel.value === 'word:word') {
      sel.value = '';
      sel.blur();
      await galleryWord();
      return;
    }
    if (sel.value.startsWith('model:')) {
      const g = sel.value.slice(6);
      sel.value = '';
      sel.blur();
      await setGalleryModel(g);
      return;
    }
    const got = sel.value && await picked(sel.value);
    if (got) await take(...got);
    sel.value = '';
    sel.blur();
  });
}

function fillGallery() {
  const box = $('studio-gallery');
  for (const g of GALLERY) {
    const b = document.createElement('button');
    b.id = `studio-gallery-${g}`;
    const img = document.createElement('img');
    img.loading = 'lazy';
    img.alt = '';
    img.src = `gallery/${g}.bmp`;
    const caption = document.createElement('span');
    caption.textContent = words.gallery[g];
    b.append(img, caption);
    b.onclick = async () => {
      b.blur();
      const got = await galleryMap(g);
      if (got) await setDepth(...got);
    };
    box.appendChild(b);
  }
  // The word: drawn through the Text source, its picture the words on black.
  const b = document.createElement('button');
  b.id = 'studio-gallery-word';
  const img = document.createElement('img');
  img.alt = '';
  const thumb = document.createElement('canvas');
  thumb.width = 140;
  thumb.height = 100;
  const t = thumb.getContext('2d');
  t.fillStyle = '#000';
  t.fillRect(0, 0, 140, 100);
  t.fillStyle = '#fff';
  t.font = `bold 28px ${TEXT_FONT}`;
  t.textAlign = 'center';
  t.textBaseline = 'middle';
  t.fillText(words.galleryWord, 70, 50, 130);
  img.src = thumb.toDataURL();
  const caption = document.createElement('span');
  caption.textContent = words.gallery.word;
  b.append(img, caption);
  b.onclick = async () => {
    b.blur();
    await galleryWord();
  };
  box.appendChild(b);
  // The models: their pictures are their depth maps, drawn once the model's
  // worker is up (modelThumbs).
  for (const g of GALLERY_MODELS) {
    const m = document.createElement('button');
    m.id = `studio-gallery-${g}`;
    const pic = document.createElement('img');
    pic.alt = '';
    const caption = document.createElement('span');
    caption.textContent = words.gallery[g];
    m.append(pic, caption);
    m.onclick = async () => {
      m.blur();
      await setGalleryModel(g);
    };
    box.appendChild(m);
  }
}

// modelThumbs: the gallery models' pictures, their depth maps in grey,
// drawn by the model's worker before any model of the page's is read (its
// model is the last drawn).
async function modelThumbs() {
  const [w, h] = [140, 100];
  for (const g of GALLERY_MODELS) {
    const taken = await modelCall({ kind: 'model', gallery: g });
    if (taken.refused) continue;
    const r = await modelDepth({ w, h, yaw: 20, pitch: 15, roll: 0, margin: -1 });
    if (r.refused) continue;
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const image = new ImageData(w, h);
    for (let i = 0; i < w * h; ++i) {
      const v = r.z[i] >> 8;
      image.data.set([v, v, v, 255], i * 4);
    }
    c.getContext('2d').putImageData(image, 0, 0);
    $(`studio-gallery-${g}`).querySelector('img').src = c.toDataURL();
  }
}

// The full view: the stereogram at one image pixel a screen pixel, zoomed by
// pinch or wheel; a tap enters and leaves it.
let full = false, zoom = 1;

function showFull() {
  const canvas = $('studio-canvas'), k = zoom / (devicePixelRatio || 1);
  canvas.style.width = Math.round(canvas.width * k) + 'px';
  canvas.style.height = Math.round(canvas.height * k) + 'px';
}

function setFull(on) {
  if (on === full) return;
  full = on;
  document.body.classList.toggle('full', on);
  if (on) {
    zoom = 1;
    $('studio-cross-full').checked = $('studio-cross').checked;
    const root = document.documentElement;
    if (root.requestFullscreen) root.requestFullscreen().catch(() => {});
  } else if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  }
  fitPreview();
}

// scaleModel: the model's size, in % of the map it fills, and drawn so.
function scaleModel(scale) {
  $('studio-scale').value = String(Math.round(Math.min(SCALE_MAX, Math.max(SCALE_MIN, scale))));
  changedModel();
}

function zoomTo(z) {
  zoom = Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, z));
  showFull();
}

// Taps and pinches on the preview, by pointer events: a tap is one pointer
// that stays put; two pointers pinch.
function watchPreview() {
  const stage = $('studio'), pointers = new Map();
  let pinch = null, tap = null;
  const inBar = (e) => $('studio-look').contains(e.target);
  // Outside the full view a model shown turns under one pointer's drag and
  // scales under two.
  const turning = () => !full && model;
  let last = null;
  stage.addEventListener('pointerdown', (e) => {
    if (inBar(e)) return;
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
    if (pointers.size === 1) tap = { x: e.clientX, y: e.clientY, t: performance.now() };
    last = pointers.size === 1 ? [e.clientX, e.clientY] : null;
    if (pointers.size === 2 && (full || turning())) {
      const [a, b] = [...pointers.values()];
      pinch = { d: Math.hypot(a[0] - b[0], a[1] - b[1]) || 1, zoom,
                scale: num('studio-scale', 100) };
      tap = null;
    }
    if (turning()) stage.setPointerCapture(e.pointerId);
  });
  stage.addEventListener('pointermove', (e) => {
    if (!pointers.has(e.pointerId)) return;
    pointers.set(e.pointerId, [e.clientX, e.clientY]);
    if (tap && Math.hypot(e.clientX - tap.x, e.clientY - tap.y) > 10) tap = null;
    if (pinch && pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      const k = Math.hypot(a[0] - b[0], a[1] - b[1]) / pinch.d;
      if (full) zoomTo(pinch.zoom * k);
      else if (turning()) scaleModel(pinch.scale * k);
    } else if (turning() && pointers.size === 1 && !tap && last) {
      // Dragged right, the front moves right; dragged down, the top comes forward.
      const yaw = num('studio-yaw', 0) + (e.clientX - last[0]) * DEGREES_A_PIXEL;
      const pitch = num('studio-pitch', 0) + (e.clientY - last[1]) * DEGREES_A_PIXEL;
      $('studio-yaw').value = String(Math.round((((yaw % 360) + 540) % 360 - 180) * 10) / 10);
      $('studio-pitch').value = String(Math.round(Math.min(90, Math.max(-90, pitch)) * 10) / 10);
      last = [e.clientX, e.clientY];
      changedModel();
    }
  });
  const up = (e) => {
    if (!pointers.delete(e.pointerId)) return;
    if (pointers.size < 2) pinch = null;
    if (pointers.size === 0 && tap && e.type === 'pointerup' &&
        performance.now() - tap.t < 600 && depthPic)
      setFull(!full);
    if (pointers.size === 0) tap = null;
  };
  stage.addEventListener('pointerup', up);
  stage.addEventListener('pointercancel', up);
  stage.addEventListener('wheel', (e) => {
    if (turning()) {
      e.preventDefault();
      scaleModel(num('studio-scale', 100) * Math.exp(-e.deltaY / 500));
      return;
    }
    if (!full) return;
    e.preventDefault();
    zoomTo(zoom * Math.exp(-e.deltaY / 500));
  }, { passive: false });
  document.addEventListener('keydown', (e) => { if (full && e.key === 'Escape') setFull(false); });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && full) setFull(false);
  });
}

// idle: a promise of the moment when nothing is being drawn or wanted.
function idle() {
  return new Promise((resolve) => {
    const look = () => (busy || again || viewBusy ? waiters.push(look) : resolve());
    look();
  });
}

// startStudio: the view's texts, its workers and its first picture: the one
// kept from last time, else the sample depth map from the program's folder
// (get), with dots. more gives the folder's pictures (list) and the files
// added ([name, bytes] pairs) to pick from.
export function startStudio(get, more = {}) {
  source = { get, list: more.list || (() => []), added: more.added || (() => []) };
  label('studio-png', words.studioPng);
  label('studio-full', words.studioFull);
  label('studio-full-close', words.studioClose);
  label('studio-look-text', words.studioLook);
  label('studio-cross-full-label', words.studioCross);
  label('studio-depth-pick-label', words.studioPick);
  label('studio-texture-pick-label', words.studioPick);
  label('studio-gallery-label', words.studioGallery);
  label('studio-dot-size-label', words.studioDotSize);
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
  label('studio-text-label', words.studioText);
  label('studio-words-label', words.studioWords);
  label('studio-font-size-label', words.studioFontSize);
  label('studio-bevel-label', words.studioBevel);
  // The Text source follows each change of its words, size and bevel.
  for (const id of ['studio-words', 'studio-font-size', 'studio-bevel'])
    $(id).addEventListener('input', () => { if (workers.length) setText(); });
  label('studio-texture-name', words.studioNone);
  label('studio-model-label', words.studioModel);
  label('studio-model-name', words.modelChoose);
  label('studio-yaw-label', words.studioYaw);
  label('studio-pitch-label', words.studioPitch);
  label('studio-scale-label', words.studioScale);
  label('studio-turn-label', words.filmTurn);
  label('studio-swing-label', words.filmSwing);
  label('studio-zoom-label', words.filmZoom);
  label('studio-play', words.studioPlay);
  label('studio-fov-label', words.studioFov);
  label('studio-model-size-label', words.studioModelSize);
  for (const id of ['studio-yaw', 'studio-pitch', 'studio-scale', 'studio-fov',
                    'studio-model-size'])
    $(id).addEventListener('input', changedModel);
  for (const id of ['studio-turn', 'studio-swing', 'studio-zoom', 'studio-scroll'])
    $(id).addEventListener('input', () => { if (!restoring) keepSettings(); });
  $('studio-play').onclick = play;
  modelZone();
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
  for (const id of ['studio-dots', 'studio-seed', 'studio-separation', 'studio-dot-size'])
    $(id).addEventListener('input', () => changed('texture'));
  $('studio-cross-full').addEventListener('input', () => {
    $('studio-cross').checked = $('studio-cross-full').checked;
    changed();
  });
  pick('studio-depth-pick', true, setDepth);
  pick('studio-texture-pick', false, setTexture);
  fillGallery();
  $('studio-png').onclick = download;
  $('studio-full').onclick = () => setFull(true);
  $('studio-full-close').onclick = () => setFull(false);
  watchPreview();
  new ResizeObserver(fitPreview).observe($('studio'));

  let shown = null;
  return {
    // show: the first time, the workers start and the kept pictures, or
    // the sample, come in.
    show() {
      if (shown) return shown;
      fillPicks();
      shown = (async () => {
        const n = Math.max(1, Math.min(WORKERS_MAX, navigator.hardwareConcurrency || 2));
        for (let k = 0; k < n; ++k) {
          const w = new Worker('studio-worker.js');
          w.onmessage = (e) => done(e.data);
          workers.push(w);
        }
        startModelWorker();
        await modelThumbs();
        if (await restore()) return;
        const sample = get(FALLBACK_DEPTH);
        if (sample && !depthPic) await setDepth(FALLBACK_DEPTH, sample);
      })();
      return shown;
    },
    // open: a picture as the depth map or the texture, once the Studio is up.
    async open(kind, name, bytes) {
      await this.show();
      fillPicks();
      if (kind === 'model') await setModel([[name, bytes]]);
      else await (kind === 'depth' ? setDepth : setTexture)(name, bytes);
    },
    get full() { return full; },
    // job: what the preview is drawn from, once the texture is sent: the
    // workers' depth and texture messages and the options.
    async job() {
      await sending;
      // A model's map comes from its worker: the render workers may hold
      // bands of it alone.
      let depth = sent.depth;
      if (model) {
        const r = await modelDepth(modelView());
        depth = r.refused ? null : { kind: 'depth16', w: r.w, h: r.h, z: r.z };
      }
      return { depth, texture: sent.texture, options: options(),
               model: model ? { view: modelView(), motion: motion() } : null };
    },
    // For scripts and tests: the last preview's time from the change (ms),
    // its size, how many have been drawn, and a promise of the next rest.
    get lastMs() { return lastMs; },
    get lastSize() { return lastSize; },
    get drawn() { return drawn; },
    get workers() { return workers.length; },
    idle,
    // For the film: the model's view and a depth map of it at another.
    modelDepth,
    // For tests: the depth map the workers were given last, {w, h, z} of a
    // model's or a 16-bit map's.
    get depth() { return sent.depth; },
  };
}
