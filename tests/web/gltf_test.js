// gltf_test.js SITE SOURCE: the page's glTF reader (web/studio-model.js) under node, on
// its own: a table of hostile models and the refusal each must give, what a
// good one gives (nodes' matrices, strips), and a sweep of damaged copies of
// a good .gltf and .glb, each of which must be read or refused, never throw
// anything else or hang. The gallery's models are checked for sound meshes.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const context = vm.createContext({ atob, TextDecoder, console });
vm.runInContext(fs.readFileSync(path.join(process.argv[2], 'studio-model.js'), 'utf8'), context);
const { readGltf, Refused, GALLERY_MODELS, MODEL_TRIANGLES_MAX } = vm.runInContext(
  '({ readGltf, Refused, GALLERY_MODELS, MODEL_TRIANGLES_MAX })', context);

let failures = 0;
const ok = (m) => console.log(`ok: ${m}`);
const fail = (m) => { ++failures; console.log(`FAIL: ${m}`); };

// A tetrahedron: four vertices, four triangles, in one buffer (positions,
// then 16-bit indices).
const POS = new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1]);
const IDX = new Uint16Array([0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3]);
const BIN = Buffer.concat([Buffer.from(POS.buffer), Buffer.from(IDX.buffer)]);

// model: a glTF's JSON, changed by edit, with its buffer named uri.
function model(uri, edit = () => {}) {
  const g = {
    asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes: [{ mesh: 0 }],
    buffers: [{ byteLength: BIN.length, uri }],
    bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: 48 },
                  { buffer: 0, byteOffset: 48, byteLength: 24 }],
    accessors: [{ bufferView: 0, componentType: 5126, count: 4, type: 'VEC3' },
                { bufferView: 1, componentType: 5123, count: 12, type: 'SCALAR' }],
    meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1 }] }],
  };
  if (uri === undefined) delete g.buffers[0].uri;
  edit(g);
  return g;
}

const text = (g) => new Uint8Array(Buffer.from(JSON.stringify(g)));
const dataUri = `data:application/octet-stream;base64,${BIN.toString('base64')}`;

function glb(g, bin = BIN) {
  let js = Buffer.from(JSON.stringify(g));
  js = Buffer.concat([js, Buffer.alloc(-js.length % 4 & 3, 0x20)]);
  const b = Buffer.concat([bin, Buffer.alloc(-bin.length % 4 & 3)]);
  const head = Buffer.alloc(12), jh = Buffer.alloc(8), bh = Buffer.alloc(8);
  head.write('glTF', 0);
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(12 + 8 + js.length + 8 + b.length, 8);
  jh.writeUInt32LE(js.length, 0);
  jh.writeUInt32LE(0x4e4f534a, 4);
  bh.writeUInt32LE(b.length, 0);
  bh.writeUInt32LE(0x004e4942, 4);
  return new Uint8Array(Buffer.concat([head, jh, js, bh, b]));
}

// read: what the reader makes of bytes: {xyz, tri} or {why, file}.
function read(bytes, binary, files = new Map()) {
  try {
    return readGltf(bytes, binary, files);
  } catch (e) {
    if (e instanceof Refused) return { why: e.why, file: e.file };
    throw e;
  }
}

const bin = new Map([['tet.bin', new Uint8Array(BIN)]]);
const many = Array.from({ length: 10001 }, () => ({ mesh: 0 }));
const cases = [
  // what, bytes, binary, files, the refusal (null: read) and its file
  ['a .gltf with its .bin', text(model('tet.bin')), false, bin, null],
  ['a .gltf whose .bin lies in a folder of the names', text(model('parts/tet.bin')), false, bin,
   null],
  ['a .gltf with a data: URI', text(model(dataUri)), false, new Map(), null],
  ['a .glb', glb(model(undefined)), true, new Map(), null],
  ['a URL', text(model('https://example.com/tet.bin')), false, bin, 'SCENE_OUTSIDE_FILE',
   'https://example.com/tet.bin'],
  ['a file of the folder above', text(model('../tet.bin')), false, bin, 'SCENE_OUTSIDE_FILE',
   '../tet.bin'],
  ['.. spelt in percent escapes', text(model('%2E%2E/tet.bin')), false, bin,
   'SCENE_OUTSIDE_FILE', '../tet.bin'],
  ['an absolute path', text(model('/etc/tet.bin')), false, bin, 'SCENE_OUTSIDE_FILE',
   '/etc/tet.bin'],
  ['a drive letter', text(model('C:\\tet.bin')), false, bin, 'SCENE_OUTSIDE_FILE', 'C:\\tet.bin'],
  ['a .bin not dropped with it', text(model('other.bin')), false, bin, 'SCENE_MISSING_FILE',
   'other.bin'],
  ['a buffer shorter than it says', text(model('tet.bin', (g) => { g.buffers[0].byteLength = 999; })),
   false, bin, 'SCENE_TRUNCATED'],
  ['2^31 vertices announced', text(model('tet.bin', (g) => { g.accessors[0].count = 2 ** 31; })),
   false, bin, 'SCENE_TRUNCATED'],
  ['a view past its buffer', text(model('tet.bin', (g) => { g.bufferViews[1].byteOffset = 60; })),
   false, bin, 'SCENE_TRUNCATED'],
  ['an index past the vertices', text(model('tet.bin', (g) => { g.accessors[0].count = 3; })),
   false, bin, 'SCENE_BAD_INDEX'],
  ['a node that is its own child', text(model('tet.bin', (g) => { g.nodes[0].children = [0]; })),
   false, bin, 'SCENE_NOT_MODEL'],
  ['4,004 triangles a node, 10,001 nodes placing one mesh',
   text(model('tet.bin', (g) => {
     g.nodes = [{ children: many.map((_, i) => i + 1) }, ...many];
     g.accessors[1].count = 12;
     g.meshes[0].primitives = Array(1001).fill(g.meshes[0].primitives[0]);
   })), false, bin, 'SCENE_TOO_MANY'],
  ['40 nodes each with the next twice as its children (2^40 places)',
   text(model('tet.bin', (g) => {
     g.nodes = Array.from({ length: 40 }, (_, i) => ({ children: [i + 1, i + 1] }));
     g.nodes.push({ mesh: 0 });
   })), false, bin, 'SCENE_NOT_MODEL'],
  ['glTF 1.0', text(model('tet.bin', (g) => { g.asset.version = '1.0'; })), false, bin,
   'SCENE_NOT_MODEL'],
  ['no JSON', new Uint8Array(Buffer.from('{"asset": ')), false, bin, 'SCENE_NOT_MODEL'],
  ['a .glb cut short', glb(model(undefined)).subarray(0, 100), true, new Map(), 'SCENE_TRUNCATED'],
];
for (const [what, bytes, binary, files, why, file] of cases) {
  const got = read(bytes, binary, files);
  if (why === null && got.tri && got.tri.length === 12 && got.xyz.length === 12)
    ok(`${what}: read, 4 triangles`);
  else if (why !== null && got.why === why && (file === undefined || got.file === file))
    ok(`${what}: ${why}${file ? ` (${file})` : ''}`);
  else fail(`${what}: ${JSON.stringify(got.why ? got : { triangles: got.tri.length / 3 })},` +
            ` not ${why} ${file || ''}`);
}
// The page's limit is the batch tool's.
{
  const h = fs.readFileSync(path.join(process.argv[3], 'scene', 'scene.h'), 'utf8');
  const m = /SCENE_TRIANGLES_MAX = ([0-9']+);/.exec(h);
  const max = m && Number(m[1].replace(/'/g, ''));
  if (max === MODEL_TRIANGLES_MAX) ok(`the triangle limit is scene/scene.h's, ${max}`);
  else fail(`the page's triangle limit ${MODEL_TRIANGLES_MAX} is not scene/scene.h's ${max}`);
}

// The nodes place the mesh: a matrix of the parent, the child's translation,
// rotation and scale; a strip of four vertices is two triangles.
{
  const g = model('tet.bin', (g) => {
    g.nodes = [{ matrix: [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1], children: [1] },
               { mesh: 0, translation: [0, 1, 0], rotation: [0, 0, Math.SQRT1_2, Math.SQRT1_2],
                 scale: [3, 1, 1] }];
  });
  const got = read(text(g), false, bin);
  // Vertex 1, (1, 0, 0): scaled to (3, 0, 0), turned a quarter about z to
  // (0, 3, 0), moved to (0, 4, 0), then doubled and moved to (10, 8, 0).
  const v1 = got.xyz ? [...got.xyz.subarray(3, 6)].map((x) => Math.round(x * 1e5) / 1e5) : null;
  if (v1 && v1.join() === '10,8,0') ok('the nodes\' matrices: vertex 1 lands at (10, 8, 0)');
  else fail(`the nodes' matrices: vertex 1 lands at ${v1}`);
  const strip = read(text(model('tet.bin', (g) => {
    g.meshes[0].primitives[0].mode = 5;
    g.accessors[1].count = 4;
  })), false, bin);
  if (strip.tri && strip.tri.join() === '0,2,1,1,2,0')
    ok('a strip of four indices: two triangles, the second turned to keep the winding');
  else fail(`a strip of four indices: ${strip.tri ? strip.tri.join() : strip.why}`);
}

// Damaged copies: every byte of a good .gltf and .glb may be changed; each
// copy is read to a sound mesh or refused.
function sweep(what, good, binary, files) {
  let state = 12345;
  const random = () => (state = (state * 1103515245 + 12345) >>> 0) / 2 ** 32;
  let read_ = 0, refused = 0, wrong = null;
  for (let k = 0; k < 3000 && !wrong; ++k) {
    const b = new Uint8Array(good);
    for (let n = 1 + Math.floor(random() * 4); n > 0; --n)
      b[Math.floor(random() * b.length)] = Math.floor(random() * 256);
    const cut = random() < 0.2 ? b.subarray(0, Math.floor(random() * b.length)) : b;
    let got;
    try {
      got = read(cut, binary, files);
    } catch (e) {
      wrong = `copy ${k}: ${e}`;
      break;
    }
    if (got.why) ++refused;
    else if (got.tri.some((i) => i >= got.xyz.length / 3)) wrong = `copy ${k}: an index past the vertices`;
    else ++read_;
  }
  if (wrong) fail(`damaged copies of ${what}: ${wrong}`);
  else ok(`damaged copies of ${what}: ${read_} read to sound meshes, ${refused} refused`);
}
sweep('a .gltf', text(model('tet.bin')), false, bin);
sweep('a .glb', glb(model(undefined)), true, new Map());

// The gallery's models: finite vertices, every index a vertex, no triangle
// in one point.
for (const [name, make] of Object.entries(GALLERY_MODELS)) {
  const { xyz, tri } = make();
  const n = xyz.length / 3;
  const bad = !xyz.every(Number.isFinite) || tri.some((i) => i >= n) ||
    Array.from({ length: tri.length / 3 }, (_, t) => tri.subarray(3 * t, 3 * t + 3))
      .some(([a, b, c]) => a === b || b === c || a === c);
  if (!bad && tri.length > 0) ok(`the gallery's ${name}: ${tri.length / 3} sound triangles`);
  else fail(`the gallery's ${name}: a vertex not finite, an index past ${n}, or a triangle in a point`);
}
process.exit(failures ? 1 : 0);
