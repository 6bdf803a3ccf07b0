// One of the Studio's workers: an instance of the fine renderer (studio.js,
// from web/studio.cpp) that keeps the job it was given and renders the band
// of rows it is asked for.
importScripts('studio.js');
const studio = createStudio();

// into: bytes copied into the instance, at an address the call frees.
function into(m, bytes) {
  const at = m._studio_buffer(bytes.length);
  m.HEAPU8.set(bytes, at);
  return at;
}

onmessage = async (e) => {
  const m = await studio, d = e.data;
  if (d.kind === 'depth') {
    m._studio_depth(into(m, d.rgba), d.w, d.h);
  } else if (d.kind === 'texture') {
    m._studio_texture(into(m, d.rgba), d.w, d.h);
  } else if (d.kind === 'dots') {
    m._studio_dots(d.seed, d.separation);
  } else if (d.kind === 'render') {
    const size = m._studio_buffer(12);
    const r = m._studio_layout(d.depth, d.oversample, d.crossEyed ? 1 : 0, d.guides ? 1 : 0, size);
    const [w, h, strip] = new Int32Array(m.HEAPU8.buffer, size, 3);
    m._free(size);
    if (r !== 0) {
      postMessage({ gen: d.gen, band: d.band, refused: r });
      return;
    }
    const y0 = Math.floor((d.band * h) / d.bands), y1 = Math.floor(((d.band + 1) * h) / d.bands);
    const at = m._studio_rows(y0, y1);
    const rows = m.HEAPU8.slice(at, at + (y1 - y0) * w * 3);
    postMessage({ gen: d.gen, band: d.band, w, h, strip, y0, y1, rows }, [rows.buffer]);
  }
};
