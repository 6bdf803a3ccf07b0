// Pictures for the program's folder: what it can read is kept as it is;
// anything else the browser can decode becomes an 8-bit BMP (a grey
// picture a 256-grey ramp, index = grey; a colour one 256 colours chosen by
// image-q's Wu quantizer). Names become 8.3 names the program's fields
// accept, and each picture gets a notice of what it can be used as.
import * as iq from './vendor/image-q.js';
import { words } from './guide.js';

export const SCREEN_W = 1024, SCREEN_H = 768;
export const TEX_MIN = 128, TEX_MAX = 256; // a BACKGROUND's width
const DEPTH_MAX_W = SCREEN_W - TEX_MIN;   // a depth map beside the narrowest BACKGROUND
export const PIXELS_MAX = 50e6;            // larger pictures are refused, not converted
const SAMPLE_MAX = 1 << 18;                // pixels the palette is chosen from
const BMP_SIDE_MAX = 32767;                // the program's reader refuses longer sides

// bmpInfo: what a BMP's headers say, or null when it is no BMP.
export function bmpInfo(b) {
  if (b.length < 26 || b[0] !== 0x42 || b[1] !== 0x4d) return null;
  const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
  const dib = v.getUint32(14, true), offset = v.getUint32(10, true);
  let w, h, bits, compression = 0, used = 0;
  if (dib === 12) {
    w = v.getUint16(18, true);
    h = v.getInt16(20, true);
    bits = v.getUint16(24, true);
  } else {
    if (b.length < 34) return null;
    w = v.getInt32(18, true);
    h = v.getInt32(22, true);
    bits = v.getUint16(28, true);
    compression = v.getUint32(30, true);
    if (b.length >= 50) used = v.getUint32(46, true);
  }
  const palette = bits <= 8 && (compression === 0 || (compression === 1 && bits === 8) ||
                                (compression === 2 && bits === 4));
  return { w, h: Math.abs(h), topDown: h < 0, bits, compression, dib, offset, used, palette };
}

// bmpIndices: the palette and the indices of an uncompressed palette BMP,
// top row first; null for any other.
export function bmpIndices(b) {
  const i = bmpInfo(b);
  if (!i || !i.palette || i.compression !== 0 || i.w <= 0 || i.h <= 0) return null;
  const entry = i.dib === 12 ? 3 : 4, count = i.used || 1 << i.bits;
  const pal = new Uint8Array(768);
  for (let k = 0; k < Math.min(count, 256); ++k) {
    const at = 14 + i.dib + k * entry;
    if (at + 2 >= b.length) break;
    pal[3 * k] = b[at + 2];
    pal[3 * k + 1] = b[at + 1];
    pal[3 * k + 2] = b[at];
  }
  const stride = Math.floor((i.w * i.bits + 31) / 32) * 4;
  if (i.offset + stride * i.h > b.length) return null;
  const idx = new Uint8Array(i.w * i.h), per = 8 / i.bits, mask = (1 << i.bits) - 1;
  for (let y = 0; y < i.h; ++y) {
    const row = i.offset + (i.topDown ? y : i.h - 1 - y) * stride;
    for (let x = 0; x < i.w; ++x) {
      const byte = b[row + Math.floor(x / per)];
      idx[y * i.w + x] = (byte >> (8 - i.bits * (x % per + 1))) & mask;
    }
  }
  return { w: i.w, h: i.h, pal, idx };
}

// writeBmp: an 8-bit uncompressed BMP with a 256-entry palette (RGB
// triplets in pal), indices top row first.
export function writeBmp(w, h, pal, idx) {
  const stride = (w + 3) & ~3, data = 14 + 40 + 1024, size = data + stride * h;
  const b = new Uint8Array(size), v = new DataView(b.buffer);
  b[0] = 0x42;
  b[1] = 0x4d;
  v.setUint32(2, size, true);
  v.setUint32(10, data, true);
  v.setUint32(14, 40, true);
  v.setInt32(18, w, true);
  v.setInt32(22, h, true);
  v.setUint16(26, 1, true);
  v.setUint16(28, 8, true);
  v.setUint32(34, stride * h, true);
  v.setUint32(38, 2835, true);
  v.setUint32(42, 2835, true);
  v.setUint32(46, 256, true);
  for (let k = 0; k < 256; ++k) {
    b[54 + 4 * k] = pal[3 * k + 2];
    b[55 + 4 * k] = pal[3 * k + 1];
    b[56 + 4 * k] = pal[3 * k];
  }
  for (let y = 0; y < h; ++y)
    b.set(idx.subarray(y * w, (y + 1) * w), data + (h - 1 - y) * stride);
  return b;
}

export function greyRamp() {
  const pal = new Uint8Array(768);
  for (let k = 0; k < 256; ++k) pal[3 * k] = pal[3 * k + 1] = pal[3 * k + 2] = k;
  return pal;
}

function isGreyRamp(pal) {
  for (let k = 0; k < 256; ++k)
    if (pal[3 * k] !== k || pal[3 * k + 1] !== k || pal[3 * k + 2] !== k) return false;
  return true;
}

// declared: the sizes a PNG, JPEG, GIF, WebP or BMP header gives, read
// before anything is decoded; null when there are none.
function declared(b) {
  const be16 = (i) => b[i] << 8 | b[i + 1], le16 = (i) => b[i] | b[i + 1] << 8;
  const le24 = (i) => le16(i) + b[i + 2] * 65536, be32 = (i) => be16(i) * 65536 + be16(i + 2);
  const tag = (i) => String.fromCharCode(b[i], b[i + 1], b[i + 2], b[i + 3]);
  // A PNG's sizes are its first chunk's, when that is the header it must be.
  if (b.length >= 24 && tag(0) === '\x89PNG')
    return tag(12) === 'IHDR' ? { w: be32(16), h: be32(20) } : null;
  if (b.length >= 10 && tag(0).startsWith('GIF')) return { w: le16(6), h: le16(8) };
  if (b.length >= 30 && tag(0) === 'RIFF' && tag(8) === 'WEBP') {
    if (tag(12) === 'VP8X') return { w: 1 + le24(24), h: 1 + le24(27) };
    if (tag(12) === 'VP8L') {
      const v = le16(21) + le16(23) * 65536;
      return { w: 1 + (v & 0x3fff), h: 1 + Math.floor(v / 16384) % 16384 };
    }
    if (tag(12) === 'VP8 ') return { w: le16(26) & 0x3fff, h: le16(28) & 0x3fff };
  }
  if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) { // the frame, past the segments before it
    for (let p = 2; p + 9 <= b.length && b[p] === 0xff;) {
      const m = b[p + 1];
      if (m === 0xff) ++p; // a fill byte
      else if (m === 0x01 || (m >= 0xd0 && m <= 0xd7)) p += 2; // no length
      else if (m === 0xd9 || m === 0xda) return null; // the end, or data, before any frame
      else if (m >= 0xc0 && m <= 0xcf && m !== 0xc4 && m !== 0xc8 && m !== 0xcc)
        return { w: be16(p + 7), h: be16(p + 5) };
      else p += 2 + be16(p + 2);
    }
    return null;
  }
  return bmpInfo(b);
}

// decode: the picture as RGBA by the browser's own decoder, as stored (no
// colour management, so that the values are those in the file), or null
// when it cannot read it; rgba null when it has more than most pixels, which
// its header says before the browser spends anything on it. With fit, a
// picture of more than most pixels (but no more than the page takes) comes
// scaled down to fit instead, its stored size in from. The Studio reads its
// pictures with it too.
const AS_STORED = { colorSpaceConversion: 'none', premultiplyAlpha: 'none' };
export async function decode(bytes, most = PIXELS_MAX, fit = false) {
  const d = declared(bytes);
  if (d && d.w * d.h > (fit ? Math.max(most, PIXELS_MAX) : most))
    return { w: d.w, h: d.h, rgba: null };
  const blob = new Blob([bytes]);
  let bitmap;
  try {
    bitmap = await createImageBitmap(blob, AS_STORED);
  } catch (e) {
    return null;
  }
  const w = bitmap.width, h = bitmap.height; // before close(), which zeroes them
  if (w * h <= most) return { w, h, rgba: pixels(bitmap) };
  bitmap.close();
  if (!fit || w * h > PIXELS_MAX) return { w, h, rgba: null };
  const k = Math.sqrt(most / (w * h));
  const sw = Math.max(1, Math.floor(w * k)), sh = Math.max(1, Math.floor(h * k));
  try {
    bitmap = await createImageBitmap(blob, { ...AS_STORED, resizeWidth: sw, resizeHeight: sh,
                                             resizeQuality: 'high' });
  } catch (e) {
    return null;
  }
  return { w: sw, h: sh, rgba: pixels(bitmap), from: [w, h] };
}

// pixels: a bitmap's RGBA; the bitmap is closed.
function pixels(bitmap) {
  const w = bitmap.width, h = bitmap.height;
  const c = new OffscreenCanvas(w, h);
  const ctx = c.getContext('2d', { willReadFrequently: true });
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  return ctx.getImageData(0, 0, w, h).data;
}

// resized: RGBA pixels w x h scaled to sw x sh by the browser's best filter.
export async function resized(w, h, rgba, sw, sh) {
  const from = new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, w * h * 4), w, h);
  const bitmap = await createImageBitmap(from, { ...AS_STORED, resizeWidth: sw, resizeHeight: sh,
                                                 resizeQuality: 'high' });
  return pixels(bitmap);
}

// toIndexed: RGBA (transparent parts over black, depth 0) as a palette
// picture: the grey ramp when every pixel is grey, the picture's own
// colours when it has at most 256, else a Wu palette and the nearest entry.
export function toIndexed(w, h, rgba) {
  const n = w * h, rgb = new Uint8Array(n * 3);
  let grey = true;
  for (let p = 0; p < n; ++p) {
    const a = rgba[4 * p + 3];
    for (let c = 0; c < 3; ++c) rgb[3 * p + c] = Math.round((rgba[4 * p + c] * a) / 255);
    if (rgb[3 * p] !== rgb[3 * p + 1] || rgb[3 * p] !== rgb[3 * p + 2]) grey = false;
  }
  const idx = new Uint8Array(n);
  if (grey) {
    for (let p = 0; p < n; ++p) idx[p] = rgb[3 * p];
    return { w, h, pal: greyRamp(), idx, grey: true, colours: 256 };
  }
  const seen = new Map();
  for (let p = 0; p < n && seen.size <= 256; ++p) {
    const key = (rgb[3 * p] << 16) | (rgb[3 * p + 1] << 8) | rgb[3 * p + 2];
    if (!seen.has(key)) seen.set(key, seen.size);
  }
  const pal = new Uint8Array(768);
  if (seen.size <= 256) {
    for (const [key, k] of seen) {
      pal[3 * k] = key >> 16;
      pal[3 * k + 1] = (key >> 8) & 255;
      pal[3 * k + 2] = key & 255;
    }
    for (let p = 0; p < n; ++p)
      idx[p] = seen.get((rgb[3 * p] << 16) | (rgb[3 * p + 1] << 8) | rgb[3 * p + 2]);
    return { w, h, pal, idx, grey: false, colours: seen.size };
  }
  // The palette is chosen from an even sample of at most SAMPLE_MAX pixels.
  const step = Math.max(1, Math.ceil(n / SAMPLE_MAX)), m = Math.ceil(n / step);
  const sample = new Uint8Array(m * 4);
  for (let s = 0, p = 0; s < m; ++s, p += step) {
    sample.set(rgb.subarray(3 * p, 3 * p + 3), 4 * s);
    sample[4 * s + 3] = 255;
  }
  const points = iq.utils.PointContainer.fromUint8Array(sample, m, 1);
  const chosen = iq.buildPaletteSync([points], {
    colors: 256, paletteQuantization: 'wuquant', colorDistanceFormula: 'euclidean' });
  const entries = chosen.getPointContainer().getPointArray();
  entries.forEach((e, k) => {
    pal[3 * k] = e.r;
    pal[3 * k + 1] = e.g;
    pal[3 * k + 2] = e.b;
  });
  // The nearest entry of each colour, worked out once a colour.
  const near = new Int16Array(1 << 24).fill(-1);
  for (let p = 0; p < n; ++p) {
    const r = rgb[3 * p], g = rgb[3 * p + 1], b = rgb[3 * p + 2], key = (r << 16) | (g << 8) | b;
    let k = near[key];
    if (k < 0) {
      let best = Infinity;
      for (let e = 0; e < entries.length; ++e) {
        const dr = r - pal[3 * e], dg = g - pal[3 * e + 1], db = b - pal[3 * e + 2];
        const d = dr * dr + dg * dg + db * db;
        if (d < best) { best = d; k = e; }
      }
      near[key] = k;
    }
    idx[p] = k;
  }
  return { w, h, pal, idx, grey: false, colours: entries.length };
}

// The characters a name field takes, besides letters and digits.
const NAME_SIGNS = '-_~';

// stem83: the part of a name before its extension, as at most 8 characters
// that the program's fields accept: Latin letters and digits upper-cased,
// Cyrillic letters as capitals, - _ ~; others dropped.
function stem83(name) {
  const dot = name.lastIndexOf('.');
  const base = dot > 0 ? name.slice(0, dot) : name;
  let out = '';
  for (const ch of base.toUpperCase().replace(/Ё/g, 'Е')) {
    if (/[A-Z0-9]/.test(ch) || NAME_SIGNS.includes(ch) || (ch >= 'А' && ch <= 'Я')) out += ch;
    if (out.length === 8) break;
  }
  return out || 'PICTURE';
}

// is83: a name the program lists and its fields can type: at most 8 + 3
// characters, ending in .bmp.
export function is83(name) {
  const m = /^([^.]{1,8})\.bmp$/i.exec(name);
  if (!m) return false;
  for (const ch of m[1])
    if (!(/[A-Za-z0-9]/.test(ch) || NAME_SIGNS.includes(ch) || (ch >= 'А' && ch <= 'Я') ||
          (ch >= 'а' && ch <= 'о')))
      return false;
  return true;
}

function same(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// freeName: first (stem.BMP unless given), unless another file of the
// folder has that name in any case; then STEM~1.BMP, STEM~2.BMP ... A file
// with the same bytes keeps its name.
function freeName(stem, bytes, folder, first = stem + '.BMP') {
  const taken = new Map(folder.list().map((n) => [n.toUpperCase(), n]));
  for (let k = 0; ; ++k) {
    const tail = '~' + k;
    const name = k === 0 ? first : stem.slice(0, 8 - tail.length) + tail + '.BMP';
    const had = taken.get(name.toUpperCase());
    if (had === undefined || same(folder.get(had), bytes)) return had || name;
  }
}

// uses: what a w x h picture can be in a conversion, and the offers to
// make it fit. A colour picture is no depth map (its colours are no depths),
// and a grey one is no BACKGROUND to crop: each is offered what suits it.
function uses(w, h, grey) {
  const t = w < TEX_MIN ? words.texNarrow : w > TEX_MAX ? words.texWide
                        : words.texOk(SCREEN_W - w, Math.min(h, SCREEN_H));
  const d = !grey ? words.depthColour : w > DEPTH_MAX_W ? words.depthWide
                  : words.depthOk(Math.min(TEX_MAX, SCREEN_W - w), h);
  const offers = [];
  if (w > TEX_MAX && !grey) offers.push({ label: words.crop, how: 'crop' });
  if (w > TEX_MAX && !grey) offers.push({ label: words.scaleTex, how: 'texture' });
  if (grey && (w > DEPTH_MAX_W || h > SCREEN_H)) {
    const k = Math.min(DEPTH_MAX_W / w, SCREEN_H / h);
    const sw = Math.max(1, Math.floor(w * k)), sh = Math.max(1, Math.floor(h * k));
    offers.push({ label: words.scaleDepth(sw, sh), how: 'depth', w: sw, h: sh });
  }
  return { text: grey ? `${d[0].toUpperCase()}${d.slice(1)}; ${t[0].toLowerCase()}${t.slice(1)}.`
                      : `${t}; ${d}.`, offers };
}

// notice: the sentence about a stored picture, and the offers to make it
// fit when fit() can read it (not a compressed BMP); grey tells a depth map.
// Every picture is the Studio's too: a grey one as its depth, any other as
// its texture, from the bytes as they came.
function notice(from, name, what, w, h, grey, fits = true) {
  const u = uses(w, h, grey);
  return { text: `${from} → ${name}: ${what}, ${w} x ${h}. ${u.text}`, name, w, h,
           offers: fits ? u.offers : [], studio: grey ? 'depth' : 'texture' };
}

// take: puts a file (name, bytes) into the folder as the program can use
// it; the notice for the page.
export async function take(fileName, bytes, folder) {
  if (bytes.length === 0) return { text: words.empty(fileName) };
  const info = bmpInfo(bytes);
  // A header the program's reader refuses is no picture to keep or fit.
  if (info && info.palette && (info.w > BMP_SIDE_MAX || info.h > BMP_SIDE_MAX))
    return { text: words.tooLong(fileName, info.w, info.h) };
  if (info && info.palette && info.w > 0) {
    const first = is83(fileName) ? fileName : stem83(fileName) + '.BMP';
    const had = folder.list().find((n) => n.toUpperCase() === first.toUpperCase());
    const name = freeName(stem83(fileName), bytes, folder, first);
    if (!folder.put(name, bytes)) return { text: words.unreadable(fileName) };
    const what = name === had || !had ? words.kept(info.bits) : words.keptBeside(info.bits, had);
    const grey = info.compression === 0 && isGreyRamp(bmpIndices(bytes)?.pal || new Uint8Array(1));
    return notice(fileName, name, what, info.w, info.h, grey, info.compression === 0);
  }
  const pic = await decode(bytes);
  if (!pic) return { text: words.unreadable(fileName) };
  if (!pic.rgba) return { text: words.tooBig(fileName, pic.w, pic.h) };
  const q = toIndexed(pic.w, pic.h, pic.rgba);
  const out = writeBmp(q.w, q.h, q.pal, q.idx);
  const name = freeName(stem83(fileName), out, folder);
  if (!folder.put(name, out)) return { text: words.unreadable(fileName) };
  return notice(fileName, name, q.grey ? words.greys : words.colours(q.colours), q.w, q.h,
                q.grey);
}

// fit: a new file made from a stored picture: crop (the left TEX_MAX
// columns), texture (scaled to TEX_MAX wide) or depth (scaled to w x h). A
// grey-ramp picture is averaged (its indices are greys and depths); any
// other takes the nearest pixel, as its indices are colours. The file it
// was made from stays as it is.
export function fit(name, how, folder, w, h) {
  const src = bmpIndices(folder.get(name) || new Uint8Array(0));
  if (!src) return { text: words.unreadable(name) };
  let ow, oh;
  if (how === 'crop') {
    ow = Math.min(TEX_MAX, src.w);
    oh = src.h;
  } else if (how === 'texture') {
    ow = Math.min(TEX_MAX, src.w);
    oh = Math.max(1, Math.round((src.h * ow) / src.w));
  } else {
    ow = w;
    oh = h;
  }
  const idx = new Uint8Array(ow * oh);
  if (how === 'crop') {
    for (let y = 0; y < oh; ++y) idx.set(src.idx.subarray(y * src.w, y * src.w + ow), y * ow);
  } else if (isGreyRamp(src.pal)) {
    const kx = src.w / ow, ky = src.h / oh;
    for (let y = 0; y < oh; ++y) {
      const y0 = Math.floor(y * ky), y1 = Math.max(y0 + 1, Math.floor((y + 1) * ky));
      for (let x = 0; x < ow; ++x) {
        const x0 = Math.floor(x * kx), x1 = Math.max(x0 + 1, Math.floor((x + 1) * kx));
        let sum = 0;
        for (let yy = y0; yy < y1; ++yy)
          for (let xx = x0; xx < x1; ++xx) sum += src.idx[yy * src.w + xx];
        idx[y * ow + x] = Math.round(sum / ((y1 - y0) * (x1 - x0)));
      }
    }
  } else {
    for (let y = 0; y < oh; ++y) {
      const sy = Math.min(src.h - 1, Math.floor(((y + 0.5) * src.h) / oh));
      for (let x = 0; x < ow; ++x)
        idx[y * ow + x] = src.idx[sy * src.w + Math.min(src.w - 1, Math.floor(((x + 0.5) * src.w) / ow))];
    }
  }
  const out = writeBmp(ow, oh, src.pal, idx);
  const stem = stem83(name);
  const made = freeName(stem.slice(0, 6) + '~1', out, folder);
  if (!folder.put(made, out)) return { text: words.unreadable(name) };
  return notice(name, made, how === 'crop' ? words.cropped : words.scaled, ow, oh,
                isGreyRamp(src.pal));
}

// fillOptions: a picker's options anew: first none (an empty value), then each
// group [title, items] that has items, an item [from, name, text] whose value
// is where it comes from and its name, "from:name".
export function fillOptions(sel, none, groups) {
  sel.textContent = '';
  const first = document.createElement('option');
  first.value = '';
  first.textContent = none;
  sel.appendChild(first);
  for (const [title, items] of groups) {
    if (items.length === 0) continue;
    const group = document.createElement('optgroup');
    group.label = title;
    for (const [from, name, text] of items) {
      const o = document.createElement('option');
      o.value = `${from}:${name}`;
      o.textContent = text;
      group.appendChild(o);
    }
    sel.appendChild(group);
  }
}

// saveBlob: hands blob to the browser as a download called name.
export function saveBlob(blob, name) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}
