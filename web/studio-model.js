// The Model source's side of the model's worker (a classic script, loaded by
// studio-worker.js): which reader a file's name asks for, glTF 2.0 read here
// (the JSON and its buffers, into the vertices and triangles that scene/'s
// z-buffer draws), and the gallery's models, made in code. glTF reads only
// the files dropped with it, never a URL: nothing here fetches.
'use strict';

// As scene/scene.h's SCENE_TRIANGLES_MAX: the most triangles a model may have.
const MODEL_TRIANGLES_MAX = 10000000;
// The most places a glTF's nodes may put things: nodes that share children
// could otherwise ask for 2^40 of them in a small file.
const MODEL_PLACES_MAX = 1000000;

// modelFormat: the reader a file's name asks for, by its ending in any case;
// null for a name of no model.
function modelFormat(name) {
  const m = /\.(stl|ply|obj|gltf|glb)$/i.exec(name);
  return m ? m[1].toLowerCase() : null;
}

// A refusal of the glTF reader: the name of scene/scene.h's SceneRefusal,
// and the file it is about when that is another than the model.
class Refused extends Error {
  constructor(why, file) {
    super(why);
    this.why = why;
    this.file = file;
  }
}

// localName: a name a model gives for another file stays in its folder: no
// URL, no absolute path, no "..", as scene_local_name.
function localName(name) {
  if (!name || name[0] === '/' || name[0] === '\\' || name.includes(':') || name.includes('\0'))
    return false;
  return !name.split(/[/\\]/).includes('..');
}

// dataUri: the bytes a base64 data: URI holds, or null for another URI.
function dataUri(uri) {
  const m = /^data:[^,]*;base64,(.*)$/s.exec(uri);
  if (!m) return null;
  let text;
  try {
    text = atob(m[1]);
  } catch (e) {
    throw new Refused('SCENE_NOT_MODEL');
  }
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) out[i] = text.charCodeAt(i);
  return out;
}

// gltfParts: the JSON of a .gltf or .glb and a .glb's binary chunk.
function gltfParts(bytes, binary) {
  if (!binary) return { json: bytes, bin: null };
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length < 12 || v.getUint32(0, true) !== 0x46546c67 || v.getUint32(4, true) !== 2)
    throw new Refused('SCENE_NOT_MODEL');
  const length = v.getUint32(8, true);
  if (length > bytes.length) throw new Refused('SCENE_TRUNCATED');
  if (length < 20) throw new Refused('SCENE_NOT_MODEL');
  let json = null, bin = null;
  for (let at = 12; at < length;) {
    if (length - at < 8) throw new Refused('SCENE_TRUNCATED');
    const n = v.getUint32(at, true), type = v.getUint32(at + 4, true);
    if (n > length - at - 8) throw new Refused('SCENE_TRUNCATED');
    const chunk = bytes.subarray(at + 8, at + 8 + n);
    if (type === 0x4e4f534a && !json) json = chunk;
    else if (type === 0x004e4942 && !bin) bin = chunk;
    at += 8 + n;
  }
  if (!json) throw new Refused('SCENE_NOT_MODEL');
  return { json, bin };
}

const COMPONENT = { 5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4 };
const COUNT = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT2: 4, MAT3: 9, MAT4: 16 };

// readGltf: a glTF 2.0 model, .gltf (JSON) or .glb, every mesh placed as
// its nodes place it; its buffers from data: URIs, the .glb's own chunk, or
// the files given with it (name to bytes). {xyz, tri}, or a Refused thrown.
function readGltf(bytes, binary, files) {
  const parts = gltfParts(bytes, binary);
  let g;
  try {
    g = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(parts.json));
  } catch (e) {
    throw new Refused('SCENE_NOT_MODEL');
  }
  if (!g || typeof g !== 'object' || !g.asset || !/^2\./.test(String(g.asset.version)))
    throw new Refused('SCENE_NOT_MODEL');
  const list = (x) => (Array.isArray(x) ? x : []);
  const buffersSeen = new Map();
  // buffer: buffer i's bytes, read once; each named file checked first.
  const buffer = (i) => {
    if (buffersSeen.has(i)) return buffersSeen.get(i);
    const b = list(g.buffers)[i];
    if (!b || typeof b !== 'object') throw new Refused('SCENE_NOT_MODEL');
    let got;
    if (b.uri === undefined) {
      if (!parts.bin) throw new Refused('SCENE_NOT_MODEL');
      got = parts.bin;
    } else {
      const uri = String(b.uri);
      got = dataUri(uri);
      if (!got) {
        let name;
        try {
          name = decodeURIComponent(uri);
        } catch (e) {
          name = uri;
        }
        if (!localName(name)) throw new Refused('SCENE_OUTSIDE_FILE', name);
        got = files.get(name) || files.get(name.split(/[/\\]/).pop());
        if (!got) throw new Refused('SCENE_MISSING_FILE', name);
      }
    }
    if (!(b.byteLength <= got.length)) throw new Refused('SCENE_TRUNCATED');
    buffersSeen.set(i, got);
    return got;
  };
  // accessor: accessor i as {count, n, get(k, c)}: its k-th element's
  // component c, every element checked to lie within its buffer.
  const accessor = (i, types) => {
    const a = list(g.accessors)[i];
    if (!a || typeof a !== 'object' || a.sparse || !types.includes(a.componentType))
      throw new Refused('SCENE_NOT_MODEL');
    const n = COUNT[a.type], size = COMPONENT[a.componentType], count = a.count;
    if (!n || !Number.isSafeInteger(count) || count < 0) throw new Refused('SCENE_NOT_MODEL');
    if (a.bufferView === undefined) return { count, n, get: () => 0 };
    const bv = list(g.bufferViews)[a.bufferView];
    if (!bv || typeof bv !== 'object') throw new Refused('SCENE_NOT_MODEL');
    const bytesOf = buffer(bv.buffer);
    const viewAt = bv.byteOffset || 0, viewLength = bv.byteLength;
    if (!(viewLength >= 0) || viewAt + viewLength > bytesOf.length)
      throw new Refused('SCENE_TRUNCATED');
    const stride = bv.byteStride || n * size, at = viewAt + (a.byteOffset || 0);
    if (count > 0 && (a.byteOffset || 0) + stride * (count - 1) + n * size > viewLength)
      throw new Refused('SCENE_TRUNCATED');
    const v = new DataView(bytesOf.buffer, bytesOf.byteOffset, bytesOf.byteLength);
    const read = { 5120: (o) => v.getInt8(o), 5121: (o) => v.getUint8(o),
                   5122: (o) => v.getInt16(o, true), 5123: (o) => v.getUint16(o, true),
                   5125: (o) => v.getUint32(o, true), 5126: (o) => v.getFloat32(o, true) }[
      a.componentType];
    return { count, n, get: (k, c) => read(at + k * stride + c * size) };
  };

  // The meshes as the nodes place them: every node's matrix, from the roots
  // of the scene shown (all nodes that are no child when there is none).
  const nodes = list(g.nodes);
  let roots;
  const scene = list(g.scenes)[g.scene === undefined ? 0 : g.scene];
  if (scene && Array.isArray(scene.nodes)) {
    roots = scene.nodes;
  } else {
    const child = new Set();
    for (const n of nodes) for (const c of list(n && n.children)) child.add(c);
    roots = nodes.map((_, i) => i).filter((i) => !child.has(i));
  }
  const placed = []; // [mesh, matrix]
  let places = 0;
  const walk = (i, parent, path) => {
    const node = nodes[i];
    if (!node || typeof node !== 'object' || path.has(i) || ++places > MODEL_PLACES_MAX)
      throw new Refused('SCENE_NOT_MODEL');
    const m = multiply(parent, nodeMatrix(node));
    if (node.mesh !== undefined) placed.push([node.mesh, m]);
    path.add(i);
    for (const c of list(node.children)) walk(c, m, path);
    path.delete(i);
  };
  for (const r of roots) walk(r, IDENTITY, new Set());

  // First the count, so that nothing is made for a model above the limit;
  // each mesh's primitives are read once, however often it is placed.
  let triangles = 0, vertices = 0;
  const prims = [], meshes = new Map();
  const primitives = (mi) => {
    if (meshes.has(mi)) return meshes.get(mi);
    const mesh = list(g.meshes)[mi];
    if (!mesh || typeof mesh !== 'object') throw new Refused('SCENE_NOT_MODEL');
    const got = [];
    for (const p of list(mesh.primitives)) {
      const mode = p.mode === undefined ? 4 : p.mode;
      if (mode < 4 || mode > 6 || !p.attributes || p.attributes.POSITION === undefined) continue;
      const pos = accessor(p.attributes.POSITION, [5126]);
      if (pos.n !== 3) throw new Refused('SCENE_NOT_MODEL');
      const idx = p.indices === undefined ? null : accessor(p.indices, [5121, 5123, 5125]);
      if (idx && idx.n !== 1) throw new Refused('SCENE_NOT_MODEL');
      const k = idx ? idx.count : pos.count;
      got.push({ pos, idx, mode, t: mode === 4 ? Math.floor(k / 3) : Math.max(0, k - 2) });
    }
    meshes.set(mi, got);
    return got;
  };
  for (const [mi, m] of placed) {
    for (const p of primitives(mi)) {
      triangles += p.t;
      vertices += p.pos.count;
      if (triangles > MODEL_TRIANGLES_MAX) throw new Refused('SCENE_TOO_MANY');
      if (vertices > 0xffffffff) throw new Refused('SCENE_TOO_MANY');
      prims.push({ ...p, m });
    }
  }
  const xyz = new Float32Array(vertices * 3), tri = new Uint32Array(triangles * 3);
  let v0 = 0, t0 = 0;
  for (const { pos, idx, mode, m, t } of prims) {
    for (let k = 0; k < pos.count; ++k) {
      const x = pos.get(k, 0), y = pos.get(k, 1), z = pos.get(k, 2);
      const o = (v0 + k) * 3;
      xyz[o] = m[0] * x + m[4] * y + m[8] * z + m[12];
      xyz[o + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
      xyz[o + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
    const index = (k) => {
      const i = idx ? idx.get(k, 0) : k;
      if (i >= pos.count) throw new Refused('SCENE_BAD_INDEX');
      return v0 + i;
    };
    for (let j = 0; j < t; ++j, ++t0) {
      let a, b, c;
      if (mode === 4) [a, b, c] = [3 * j, 3 * j + 1, 3 * j + 2];
      else if (mode === 5) [a, b, c] = j % 2 ? [j + 1, j, j + 2] : [j, j + 1, j + 2];
      else [a, b, c] = [0, j + 1, j + 2];
      tri[3 * t0] = index(a);
      tri[3 * t0 + 1] = index(b);
      tri[3 * t0 + 2] = index(c);
    }
    v0 += pos.count;
  }
  return { xyz, tri };
}

const IDENTITY = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

// multiply: a times b, 4 x 4 matrices by columns as glTF gives them.
function multiply(a, b) {
  const out = new Array(16).fill(0);
  for (let c = 0; c < 4; ++c)
    for (let r = 0; r < 4; ++r)
      for (let k = 0; k < 4; ++k) out[c * 4 + r] += a[k * 4 + r] * b[c * 4 + k];
  return out;
}

// nodeMatrix: a node's own matrix: its matrix, or its translation times its
// rotation times its scale.
function nodeMatrix(n) {
  const num = (x, k, d) => (Array.isArray(x) && x.length === k && x.every(Number.isFinite) ? x : d);
  if (n.matrix !== undefined) return num(n.matrix, 16, IDENTITY);
  const [tx, ty, tz] = num(n.translation, 3, [0, 0, 0]);
  const [x, y, z, w] = num(n.rotation, 4, [0, 0, 0, 1]);
  const [sx, sy, sz] = num(n.scale, 3, [1, 1, 1]);
  return [
    (1 - 2 * (y * y + z * z)) * sx, 2 * (x * y + z * w) * sx, 2 * (x * z - y * w) * sx, 0,
    2 * (x * y - z * w) * sy, (1 - 2 * (x * x + z * z)) * sy, 2 * (y * z + x * w) * sy, 0,
    2 * (x * z + y * w) * sz, 2 * (y * z - x * w) * sz, (1 - 2 * (x * x + y * y)) * sz, 0,
    tx, ty, tz, 1];
}

// The gallery's models, made here: {xyz, tri} of a torus knot and a vase.

// grid: a surface over u (around, closed) and v, rows x cols quads, each
// point where at(u, v) puts it, u and v from 0 to 1.
function grid(cols, rows, closedV, at) {
  const vs = closedV ? rows : rows + 1;
  const xyz = new Float32Array(cols * vs * 3), tri = new Uint32Array(cols * rows * 6);
  for (let j = 0; j < vs; ++j)
    for (let i = 0; i < cols; ++i) xyz.set(at(i / cols, j / rows), (j * cols + i) * 3);
  let o = 0;
  for (let j = 0; j < rows; ++j)
    for (let i = 0; i < cols; ++i) {
      const a = j * cols + i, b = j * cols + ((i + 1) % cols);
      const c = ((j + 1) % vs) * cols + i, d = ((j + 1) % vs) * cols + ((i + 1) % cols);
      tri.set([a, b, d, a, d, c], o);
      o += 6;
    }
  return { xyz, tri };
}

// A (2, 3) torus knot: a tube round the curve that winds twice about the
// axis and three times through the hole.
function torusKnot() {
  const P = 2, Q = 3, TUBE = 0.42;
  const curve = (t) => {
    const a = 2 * Math.PI * t, r = 2 + Math.cos(Q * a);
    return [r * Math.cos(P * a), r * Math.sin(P * a), -Math.sin(Q * a)];
  };
  const sub = (a, b) => a.map((x, k) => x - b[k]);
  const unit = (a) => { const n = Math.hypot(...a); return a.map((x) => x / n); };
  const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                           a[0] * b[1] - a[1] * b[0]];
  return grid(24, 384, true, (u, v) => {
    const e = 1e-4, c = curve(v), t = unit(sub(curve(v + e), curve(v - e)));
    // The tube's ring lies across the curve, its first axis towards the bend.
    const bend = curve(v + e).map((x, k) => x + curve(v - e)[k] - 2 * c[k]);
    const n = unit(cross(cross(t, bend), t)), b = cross(t, n);
    const a = 2 * Math.PI * u, ca = Math.cos(a) * TUBE, sa = Math.sin(a) * TUBE;
    return [c[0] + n[0] * ca + b[0] * sa, c[1] + n[1] * ca + b[1] * sa,
            c[2] + n[2] * ca + b[2] * sa];
  });
}

// A vase: a surface of revolution about y, with a foot, a belly and a lip,
// and a floor.
function vase() {
  const radius = (v) => 0.35 + 0.35 * Math.sin(Math.PI * (0.15 + 1.1 * v)) ** 2 * (1 - 0.55 * v) +
                        0.12 * v ** 6;
  const wall = grid(96, 64, false, (u, v) => {
    const a = 2 * Math.PI * u, r = radius(v);
    return [r * Math.cos(a), 2.2 * v - 1.1, r * Math.sin(a)];
  });
  // The floor: a fan from the centre of the foot.
  const n = wall.xyz.length / 3, cols = 96;
  const xyz = new Float32Array(wall.xyz.length + 3);
  xyz.set(wall.xyz);
  xyz.set([0, -1.1, 0], n * 3);
  const tri = new Uint32Array(wall.tri.length + cols * 3);
  tri.set(wall.tri);
  for (let i = 0; i < cols; ++i) tri.set([n, (i + 1) % cols, i], wall.tri.length + i * 3);
  return { xyz, tri };
}

const GALLERY_MODELS = { knot: torusKnot, vase };
