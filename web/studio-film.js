// The Studio's films: its stereogram drawn frame after frame, as WebM
// (VP9, or VP8 where the browser has no VP9 encoder, through WebCodecs and
// webm-muxer) or as an animated GIF (gifenc) that loops. The frames' depth
// maps are files given together (taken in the order of their names), or the
// Studio's depth map (a picture, or its words) in every frame, moving with
// fresh dots (frame i's dots are those of seed SEED + i, as tavrino-convert
// --fresh-dots draws them) or scrolled across, as --scroll moves words; or
// the Studio's model, turned, rocked or brought nearer as --turn, --swing
// and --zoom move it, each frame's map drawn by the model's worker. The
// frames are drawn by workers of the film's own, each a band of
// rows, from the same job the preview has, so that every frame's pixels are
// those of the batch tool's PNG frame with the same options.
import { words } from './guide.js';
import { decode, saveBlob } from './pictures.js';
import { frameView } from './studio-ui.js';
import { GIFEncoder, applyPalette, quantize } from './vendor/gifenc.js';
import { ArrayBufferTarget, Muxer } from './vendor/webm-muxer.js';

const $ = (id) => document.getElementById(id);
const WORKERS_MAX = 8;
const FRAMES_MAX = 10000;        // as the batch tool's films
const FPS_MIN = 1, FPS_MAX = 120;
const PIXELS_MAX = 16 << 20;     // a frame's map, as the Studio's (scaled to fit beyond)
const KEY_SECONDS = 2;           // a key frame every two seconds, as the batch tool's
const BITS_A_PIXEL = 2;          // VP9 and VP8 rates: a stereogram's grain is all detail
// VP9 at a fixed quantizer, as the batch tool's crf; VP8, which WebCodecs
// gives no quantizer, at a rate.
const CODECS = [['vp09.00.10.08', 'V_VP9', 'quantizer'], ['vp8', 'V_VP8', 'constant']];
const QUANTIZER = 4; // of VP9's 0-63: the batch tool's crf (bench/motion/page.py)

let frames = []; // [name, bytes] of the depth frames given, in order of their names
let running = false;

// byName: names in the order people number files: map2 before map10.
const byName = (a, b) => a[0].localeCompare(b[0], undefined, { numeric: true });

function say(text) {
  $('studio-film-state').textContent = text;
}

function count() {
  if (frames.length) return frames.length;
  const n = Math.floor(Number($('studio-frame-count').value) || 0);
  return Math.min(FRAMES_MAX, Math.max(1, n));
}

function fps() {
  const f = Number($('studio-fps').value) || 25;
  return Math.min(FPS_MAX, Math.max(FPS_MIN, f));
}

// Painter: the film's workers, given the Studio's job once and each frame's
// changes (its depth map, its dots); frame() draws one frame, RGB.
class Painter {
  constructor(n) {
    this.workers = [];
    this.waiting = new Map();
    this.gen = 0;
    for (let k = 0; k < n; ++k) {
      const w = new Worker('studio-worker.js');
      w.onmessage = (e) => this.got(e.data);
      this.workers.push(w);
    }
  }

  post(message) {
    for (const w of this.workers) w.postMessage(message);
  }

  got(d) {
    const job = this.waiting.get(d.gen);
    if (!job) return;
    job.bands[d.band] = d;
    if (++job.got === this.workers.length) {
      this.waiting.delete(d.gen);
      job.resolve(job.bands);
    }
  }

  // frame: the picture of the job as last given: {width, height, rgb}, or
  // {refused} with the renderer's name for why not.
  async frame(options) {
    const gen = ++this.gen, n = this.workers.length;
    const bands = await new Promise((resolve) => {
      this.waiting.set(gen, { bands: new Array(n), got: 0, resolve });
      this.workers.forEach((w, band) => w.postMessage({ kind: 'render', gen, band, bands: n,
                                                        ...options }));
    });
    const refused = bands.find((b) => b.refused);
    if (refused) return { refused: refused.refused };
    const { width, height } = bands[0];
    const rgb = new Uint8Array(width * height * 3);
    for (const b of bands) rgb.set(b.rows, b.y0 * width * 3);
    return { width, height, rgb };
  }

  end() {
    for (const w of this.workers) w.terminate();
  }
}

// film: calls take(i, frame, job) for every frame in order, drawn from the
// Studio's job, until take answers false; false when it could not (said on
// the page).
async function film(studio, take) {
  const job = await studio.job();
  if (!job.depth) {
    say(words.filmNoDepth);
    return false;
  }
  const n = count();
  const painter = new Painter(Math.max(1, Math.min(WORKERS_MAX,
                                                   navigator.hardwareConcurrency || 2)));
  try {
    painter.post(job.depth);
    painter.post(job.texture);
    const fresh = $('studio-fresh-dots').checked && job.texture.kind === 'dots';
    const scroll = $('studio-scroll').checked;
    const m = job.model && job.model.motion;
    const moving = !frames.length && m && (m.turn || m.swing || m.zoom);
    let size = null;
    for (let i = 0; i < n; ++i) {
      if (frames.length) {
        const [name, bytes] = frames[i];
        const pic = await decode(bytes, PIXELS_MAX, true);
        if (!pic || !pic.rgba) {
          say(words.filmUnreadable(i + 1, name));
          return false;
        }
        if (size && (pic.w !== size[0] || pic.h !== size[1])) {
          say(words.filmSizes(i + 1, name, pic.w, pic.h, size[0], size[1]));
          return false;
        }
        size = [pic.w, pic.h];
        painter.post({ kind: 'depth', w: pic.w, h: pic.h, rgba: pic.rgba });
      }
      if (moving) {
        const r = await studio.modelDepth(frameView(i, n, job.model.view, m));
        if (r.refused) {
          say(words.studioRefused);
          return false;
        }
        painter.post({ kind: 'depth16', w: r.w, h: r.h, z: r.z });
      }
      // Scrolled: the map of the frame moved left by i / n of its width, each
      // frame from the map as it came.
      if (scroll) {
        if (i > 0 && !frames.length && !moving) painter.post(job.depth);
        const w = frames.length ? size[0] : mapWidth(job.depth);
        painter.post({ kind: 'scroll', shift: Math.round((w * i) / n) % w });
      }
      // The dots follow the map's size, and with fresh dots the frame.
      if (job.texture.kind === 'dots' && (fresh || frames.length))
        painter.post({ ...job.texture, seed: job.texture.seed + (fresh ? i : 0) });
      const f = await painter.frame(job.options);
      if (f.refused) {
        say(words.studioRefused);
        return false;
      }
      say(words.filmProgress(i + 1, n));
      if ((await take(i, f, job)) === false) return true; // the frames wanted are done
    }
    return true;
  } finally {
    painter.end();
  }
}

// mapWidth: the width of the depth map a worker's message gives.
const mapWidth = (m) => m.w;

// rgba: a frame's pixels with an opaque alpha.
function rgba(f) {
  const w = f.width, h = f.height, out = new Uint8Array(w * h * 4);
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const i = (y * w + x) * 3, o = i / 3 * 4;
      out[o] = f.rgb[i];
      out[o + 1] = f.rgb[i + 1];
      out[o + 2] = f.rgb[i + 2];
      out[o + 3] = 255;
    }
  }
  return out;
}

// i420: a frame as 4:2:0 video in BT.601's limited range, padded to even
// w x h by its last column and row again, converted here rather than by the
// browser, whose own conversion of RGBA loses more of the fine grain than
// the encoder does (bench/motion/page.py); the batch tool's films' matrix.
function i420(f, w, h) {
  let rgb = f.rgb;
  if (w !== f.width || h !== f.height) {
    rgb = new Uint8Array(w * h * 3);
    for (let y = 0; y < h; ++y) {
      const from = Math.min(y, f.height - 1) * f.width * 3;
      rgb.set(f.rgb.subarray(from, from + f.width * 3), y * w * 3);
      if (w !== f.width) rgb.copyWithin((y * w + w - 1) * 3, (y * w + w - 2) * 3, (y * w + w - 1) * 3);
    }
  }
  const out = new Uint8Array((w * h * 3) / 2), u0 = w * h, v0 = u0 + (w * h) / 4;
  for (let y = 0, o = 0; y < h; y += 2) {
    for (let x = 0; x < w; x += 2, ++o) {
      // The block's four pixels: their luma each, their chroma together.
      const a = (y * w + x) * 3, b = a + w * 3;
      const r = rgb[a] + rgb[a + 3] + rgb[b] + rgb[b + 3];
      const g = rgb[a + 1] + rgb[a + 4] + rgb[b + 1] + rgb[b + 4];
      const bl = rgb[a + 2] + rgb[a + 5] + rgb[b + 2] + rgb[b + 5];
      out[y * w + x] = ((66 * rgb[a] + 129 * rgb[a + 1] + 25 * rgb[a + 2] + 128) >> 8) + 16;
      out[y * w + x + 1] = ((66 * rgb[a + 3] + 129 * rgb[a + 4] + 25 * rgb[a + 5] + 128) >> 8) + 16;
      out[(y + 1) * w + x] = ((66 * rgb[b] + 129 * rgb[b + 1] + 25 * rgb[b + 2] + 128) >> 8) + 16;
      out[(y + 1) * w + x + 1] =
        ((66 * rgb[b + 3] + 129 * rgb[b + 4] + 25 * rgb[b + 5] + 128) >> 8) + 16;
      out[u0 + o] = ((-38 * r - 74 * g + 112 * bl + 512) >> 10) + 128;
      out[v0 + o] = ((112 * r - 94 * g - 18 * bl + 512) >> 10) + 128;
    }
  }
  return out;
}

// at: where frame i starts, in ms, so that the frames keep the rate's pace.
const at = (i, rate) => Math.round((1000 * i) / rate);

// encoderFor: the first of VP9 and VP8 this browser encodes at w x h.
async function encoderFor(w, h, rate) {
  if (typeof VideoEncoder === 'undefined') return null;
  for (const [codec, name, bitrateMode] of CODECS) {
    const config = { codec, width: w, height: h, framerate: rate, bitrateMode,
                     bitrate: Math.round(w * h * rate * BITS_A_PIXEL),
                     // Each frame out as it goes in, as the batch tool's
                     // encoder: no frames held back to look ahead.
                     latencyMode: 'realtime' };
    try {
      if ((await VideoEncoder.isConfigSupported(config)).supported)
        return { config, name, each: bitrateMode === 'quantizer' ? { vp9: { quantizer: QUANTIZER } }
                                                                 : {} };
    } catch (e) { /* a codec string it does not know */ }
  }
  return null;
}

async function webm(studio) {
  const rate = fps();
  let encoder = null, muxer = null, target = null, failed = null, each = {};
  const ok = await film(studio, async (i, f) => {
    const w = f.width + (f.width & 1), h = f.height + (f.height & 1);
    if (!encoder) {
      const chosen = await encoderFor(w, h, rate);
      if (!chosen) throw new Error('no encoder');
      target = new ArrayBufferTarget();
      muxer = new Muxer({ target, video: { codec: chosen.name, width: w, height: h,
                                           frameRate: rate } });
      encoder = new VideoEncoder({ output: (chunk, meta) => muxer.addVideoChunk(chunk, meta),
                                   error: (e) => { failed = e; } });
      encoder.configure(chosen.config);
      each = chosen.each;
    }
    const frame = new VideoFrame(i420(f, w, h), {
      format: 'I420', codedWidth: w, codedHeight: h,
      colorSpace: { primaries: 'bt709', transfer: 'bt709', matrix: 'bt470bg', fullRange: false },
      timestamp: at(i, rate) * 1000, duration: (at(i + 1, rate) - at(i, rate)) * 1000 });
    encoder.encode(frame, { ...each,
                            keyFrame: i % Math.max(1, Math.round(rate * KEY_SECONDS)) === 0 });
    frame.close();
    // A few frames queued at most: memory stays at a few frames.
    while (encoder.encodeQueueSize > 2 && !failed)
      await new Promise((r) => encoder.addEventListener('dequeue', r, { once: true }));
  }).catch((e) => {
    say(e.message === 'no encoder' ? words.filmNoEncoder : words.filmFailed);
    return false;
  });
  if (!ok) {
    if (encoder && encoder.state !== 'closed') encoder.close();
    return null;
  }
  await encoder.flush();
  encoder.close();
  if (failed) {
    say(words.filmFailed);
    return null;
  }
  muxer.finalize();
  return new Blob([target.buffer], { type: 'video/webm' });
}

async function gif(studio) {
  const rate = fps(), out = GIFEncoder();
  let palette = null;
  const ok = await film(studio, async (i, f, job) => {
    const px = rgba(f);
    if (!palette) {
      // One palette for every frame, so that a colour keeps its index and
      // nothing flickers: the texture's, or with dots the first frame's.
      palette = quantize(job.texture.kind === 'texture' ? new Uint8Array(job.texture.rgba) : px,
                         256);
    }
    // Delays are hundredths of a second, each frame's end where its share
    // of the whole time falls.
    const cs = (k) => Math.round((100 * k) / rate);
    out.writeFrame(applyPalette(px, palette), f.width, f.height,
                   { palette: i === 0 ? palette : undefined, delay: (cs(i + 1) - cs(i)) * 10,
                     repeat: 0 });
  });
  if (!ok) return null;
  out.finish();
  return new Blob([out.bytes()], { type: 'image/gif' });
}

// startFilm: the film's controls under the Studio's (studio: what
// startStudio returns). For scripts and tests, frame(i) draws frame i alone.
export function startFilm(studio) {
  for (const [id, text] of [['studio-film-label', words.film],
                            ['studio-frames-label', words.filmFrames],
                            ['studio-frames-name', words.filmFramesNone],
                            ['studio-frame-count-label', words.filmCount],
                            ['studio-fps-label', words.filmFps],
                            ['studio-fresh-dots-label', words.filmFresh],
                            ['studio-scroll-label', words.filmScroll],
                            ['studio-webm', words.filmWebm],
                            ['studio-gif', words.filmGif]])
    $(id).textContent = text;
  const input = $('studio-frames-zone').querySelector('input');
  input.onchange = async () => {
    const files = [...input.files];
    const got = await Promise.all(files.map(async (f) => [f.name,
                                                          new Uint8Array(await f.arrayBuffer())]));
    frames = got.sort(byName).slice(0, FRAMES_MAX);
    $('studio-frames-name').textContent = frames.length ?
      words.filmFramesGiven(frames.length, frames[0][0], frames[frames.length - 1][0]) :
      words.filmFramesNone;
    $('studio-frame-count').disabled = frames.length > 0;
    input.value = '';
  };
  const export_ = async (make, name) => {
    if (running) return;
    running = true;
    $('studio-webm').disabled = $('studio-gif').disabled = true;
    try {
      const blob = await make(studio);
      if (blob) {
        saveBlob(blob, name);
        say(words.filmMade(count(), name));
      }
    } finally {
      running = false;
      $('studio-webm').disabled = $('studio-gif').disabled = false;
    }
  };
  $('studio-webm').onclick = () => export_(webm, 'stereo.webm');
  $('studio-gif').onclick = () => export_(gif, 'stereo.gif');
  return {
    get running() { return running; },
    // frame: frame i (from 0) as {width, height, rgb}, drawn as the film draws it.
    async frame(i) {
      let got = null;
      const ok = await film(studio, async (k, f) => {
        if (k < i) return true;
        got = f;
        return false;
      });
      return ok ? got : null;
    },
  };
}
