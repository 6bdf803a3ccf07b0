// One of the Studio's workers: an instance of the fine renderer (studio.js,
// from web/studio.cpp) that keeps the job it was given and renders the band
// of rows it is asked for. The model's worker is one more of them, which
// holds the Model source's triangles and draws their depth maps.
importScripts('studio.js', 'studio-model.js');
const studio = createStudio();

// into: bytes copied into the instance, at an address the call frees. A
// model's worker may find no memory for them: that is its Refused.
function into(m, bytes) {
  const at = m._studio_buffer(bytes.length);
  if (!at) throw new Refused('SCENE_NO_MEMORY');
  m.HEAPU8.set(bytes, at);
  return at;
}

// The most triangles a model may have for its worker to hand them to the
// render workers, each of which then draws its own band of the depth: a
// copy a worker.
const SHARED_TRIANGLES_MAX = 1000000;

// lost: a model's worker that ran out of memory inside the renderer, which
// leaves the instance unusable: the page starts another.
let lost = false;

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
  } else if (d.kind === 'model') {
    // The model of the files dropped together (d.name the model's own, d.files
    // [name, bytes] of them all), or a gallery model (d.gallery): the answer
    // names the reader's refusal, and the file it is about when that is
    // another, or null when the model is taken.
    let refused = null, file = null;
    try {
      let mesh = null;
      if (d.gallery) {
        mesh = GALLERY_MODELS[d.gallery]();
      } else {
        const format = modelFormat(d.name), bytes = new Map(d.files).get(d.name);
        if (format === 'gltf' || format === 'glb')
          mesh = readGltf(bytes, format === 'glb', new Map(d.files));
        else
          refused = m._studio_model(into(m, bytes), bytes.length, ['stl', 'ply', 'obj'].indexOf(format));
      }
      if (mesh) {
        const xyz = into(m, new Uint8Array(mesh.xyz.buffer));
        const tri = into(m, new Uint8Array(mesh.tri.buffer));
        refused = m._studio_mesh(xyz, mesh.xyz.length / 3, tri, mesh.tri.length / 3);
      }
      refused = refused ? m.UTF8ToString(m._studio_scene_refusal(refused)) : null;
    } catch (e) {
      if (!(e instanceof Refused)) lost = true;
      refused = e instanceof Refused ? e.why : 'SCENE_NO_MEMORY';
      file = e.file || null;
    }
    const triangles = lost ? 0 : m._studio_model_triangles();
    let xyz = null, tri = null;
    if (!refused && triangles <= SHARED_TRIANGLES_MAX) {
      const v = m._studio_model_xyz() >> 2, t = m._studio_model_tri() >> 2;
      xyz = m.HEAPF32.slice(v, v + m._studio_model_vertices() * 3);
      tri = m.HEAPU32.slice(t, t + triangles * 3);
    }
    postMessage({ kind: 'model', id: d.id, refused, file, lost, triangles, xyz, tri },
                xyz ? [xyz.buffer, tri.buffer] : []);
  } else if (d.kind === 'size') {
    // The size of the model's map to come, which the dots' width follows.
    m._studio_map_size(d.w, d.h);
  } else if (d.kind === 'mesh') {
    // The model's triangles, as the model's worker read them, for this
    // worker to draw its band of their depth.
    const xyz = into(m, new Uint8Array(d.xyz.buffer, d.xyz.byteOffset, d.xyz.byteLength));
    const tri = into(m, new Uint8Array(d.tri.buffer, d.tri.byteOffset, d.tri.byteLength));
    m._studio_mesh(xyz, d.xyz.length / 3, tri, d.tri.length / 3);
  } else if (d.kind === 'view') {
    // The model's depth map as the batch tool's --view and --size draw it.
    let refused = null, z = null;
    try {
      const r = m._studio_model_depth(d.w, d.h, d.yaw, d.pitch, d.roll || 0, d.fov || 0,
                                      d.margin);
      refused = r ? m.UTF8ToString(m._studio_scene_refusal(r)) : null;
      if (!r) {
        const at = m._studio_depth_data() >> 1;
        z = m.HEAPU16.slice(at, at + d.w * d.h);
      }
    } catch (e) {
      lost = true;
      refused = 'SCENE_NO_MEMORY';
    }
    postMessage({ kind: 'view', id: d.id, refused, lost, w: d.w, h: d.h, z },
                z ? [z.buffer] : []);
  } else if (d.kind === 'texture') {
    m._studio_texture(into(m, d.rgba), d.w, d.h);
  } else if (d.kind === 'dots') {
    m._studio_dots(d.seed, d.separation, d.size || 1);
  } else if (d.kind === 'render') {
    // With a view, the depth is the model's, seen so, of which this worker
    // draws the rows its band needs once the layout says where they lie.
    const v = d.view;
    if (v) m._studio_map_size(v.w, v.h);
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
    if (v) {
      const r = m._studio_model_rows(v.w, v.h, v.yaw, v.pitch, v.roll || 0, v.fov || 0, v.margin,
                                     Math.max(0, y0 - lay.strip), Math.max(0, y1 - lay.strip));
      if (r) {
        postMessage({ gen: d.gen, band: d.band,
                      refused: m.UTF8ToString(m._studio_scene_refusal(r)) });
        return;
      }
    }
    const at = m._studio_rows(y0, y1);
    const rows = m.HEAPU8.slice(at, at + (y1 - y0) * width * 3);
    postMessage({ gen: d.gen, band: d.band, ...lay, y0, y1, rows }, [rows.buffer]);
  }
};
