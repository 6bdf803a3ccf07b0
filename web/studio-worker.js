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
  } else if (d.kind === 'depth16') {
    m._studio_depth16(into(m, new Uint8Array(d.z.buffer, d.z.byteOffset, d.z.byteLength)),
                      d.w, d.h);
  } else if (d.kind === 'text') {
    // Words the page drew, as coverage, raised with their bevel (-1: the default).
    m._studio_text_depth(into(m, d.coverage), d.w, d.h, d.bevel);
  } else if (d.kind === 'scroll') {
    m._studio_scroll(d.shift);
  } else if (d.kind === 'texture') {
    m._studio_texture(into(m, d.rgba), d.w, d.h);
  } else if (d.kind === 'dots') {
    m._studio_dots(d.seed, d.separation, d.size || 1);
  } else if (d.kind === 'render') {
    // The layout comes as a named object: {width, height, strip}, or {refused}.
    const lay = JSON.parse(m.UTF8ToString(
      m._studio_layout(d.depth, d.oversample, d.crossEyed ? 1 : 0, d.guides ? 1 : 0)));
    if (lay.refused) {
      postMessage({ gen: d.gen, band: d.band, refused: lay.refused });
      return;
    }
    const { width, height } = lay;
    const y0 = Math.floor((d.band * height) / d.bands);
    const y1 = Math.floor(((d.band + 1) * height) / d.bands);
    const at = m._studio_rows(y0, y1);
    const rows = m.HEAPU8.slice(at, at + (y1 - y0) * width * 3);
    postMessage({ gen: d.gen, band: d.band, ...lay, y0, y1, rows }, [rows.buffer]);
  }
};
