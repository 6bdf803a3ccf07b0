// The Reveal's worker: fine/reveal.cpp compiled for the page (reveal.js, from
// web/reveal.cpp), out of the page's thread, since a big stereogram takes a
// second or more; and the viewing geometry of true sizes, asked by the Studio.
importScripts('reveal.js');
const module = createReveal();

onmessage = async (e) => {
  const m = await module, d = e.data;
  if (d.kind === 'reveal') {
    const at = m._reveal_buffer(d.rgba.length);
    m.HEAPU8.set(d.rgba, at);
    const t0 = performance.now();
    const r = JSON.parse(m.UTF8ToString(m._reveal_run(at, d.w, d.h, d.crossEyed ? 1 : 0)));
    if (r.status === 0) {
      const n = r.width * r.height;
      const z = new Uint16Array(m.HEAPU8.buffer, m._reveal_map(), n).slice();
      const relief = m._reveal_relief();
      const shaded = m.HEAPU8.slice(relief, relief + n);
      r.ms = performance.now() - t0;
      postMessage({ id: d.id, ...r, z, shaded }, [z.buffer, shaded.buffer]);
    } else {
      r.ms = performance.now() - t0;
      postMessage({ id: d.id, ...r });
    }
  } else if (d.kind === 'geometry') {
    const g = JSON.parse(m.UTF8ToString(m._reveal_geometry(d.eye, d.distance, d.mu, d.dpi)));
    postMessage({ id: d.id, ...g });
  }
};
