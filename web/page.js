// The page around the program: starts it, fits the canvas to the window,
// moves files in and out of its folder (converting what it cannot read and
// keeping the user's files across reloads), shows the guidance panel, and
// gives scripts window.tavrino.
import { fillGuide, words } from './guide.js';
import * as keep from './keep.js';
import { fit as fitPicture, saveBlob, take } from './pictures.js';
import { startReveal } from './reveal-ui.js';
import { startFilm } from './studio-film.js';
import { startTrueSize } from './studio-true.js';
import { startStudio } from './studio-ui.js';

const FOLDER = '/tavrino'; // the program's folder in its file system
const $ = (id) => document.getElementById(id);
const canvas = $('screen'), stage = $('stage');
const endedBox = $('ended'), consoleText = $('console');
let run = null;        // the program running, or ended, on the page
let saving = Promise.resolve(); // the files being kept, in order
// The files written that are not in the browser's storage (being kept, or
// refused by it), name to bytes; and each file's bytes as last downloaded.
const unkept = new Map(), downloaded = new Map();

// The bar in the page's language.
$('add').textContent = words.add;
$('drop-hint').textContent = words.drop;
$('get-stereo').textContent = words.stereo;
$('get-file').textContent = words.download;
$('files').setAttribute('aria-label', words.files);
$('clear').textContent = words.clear;
$('again').textContent = words.again;
$('front-program').textContent = words.frontProgram;
$('front-studio').textContent = words.frontStudio;
$('front-reveal').textContent = words.frontReveal;
fillGuide($('guide'));

// fitCanvas: the largest 4:3 canvas that the stage holds.
function fitCanvas() {
  let w = stage.clientWidth;
  const h = stage.clientHeight;
  if (w * 3 > h * 4) w = Math.floor((h * 4) / 3);
  canvas.style.width = w + 'px';
  canvas.style.height = Math.floor((w * 3) / 4) + 'px';
}
new ResizeObserver(fitCanvas).observe(stage);
// The right button is the program's, and it ends it: no menu comes after,
// not even over the notice that then covers the canvas.
stage.addEventListener('contextmenu', (e) => e.preventDefault());

// plainName: a name that stays inside the folder.
function plainName(name) {
  return typeof name === 'string' && name !== '' && name !== '.' && name !== '..' &&
         name.indexOf('/') < 0 && name.indexOf('\0') < 0;
}

const path = (name) => FOLDER + '/' + name;

function isFile(fs, p) {
  try { return fs.isFile(fs.stat(p).mode); } catch (e) { return false; }
}

// stamp: when a file of the folder was last written, or null.
function stamp(name) {
  try { return run.fs.stat(path(name)).mtime.getTime(); } catch (e) { return null; }
}

function put(name, bytes) {
  if (!run || !run.fs || !plainName(name)) return false;
  if (bytes instanceof ArrayBuffer) bytes = new Uint8Array(bytes);
  if (!(bytes instanceof Uint8Array)) return false;
  try { run.fs.writeFile(path(name), bytes); } catch (e) { return false; }
  keepFile(name, bytes);
  return true;
}

function get(name) {
  if (!run || !run.fs || !plainName(name) || !isFile(run.fs, path(name))) return null;
  return run.fs.readFile(path(name));
}

function list() {
  if (!run || !run.fs) return [];
  return run.fs.readdir(FOLDER).filter((n) => n !== '.' && n !== '..' &&
                                              isFile(run.fs, path(n))).sort();
}

const folder = { put, get, list };

// keepFile: the file goes to the browser's storage, after those before it;
// until it is there, leaving asks first.
function keepFile(name, bytes) {
  if (run) run.stamps.set(name, stamp(name));
  const copy = bytes.slice();
  unkept.set(name, copy);
  saving = saving.then(async () => {
    const failed = await keep.save(name, copy);
    if (!failed) {
      if (unkept.get(name) === copy) unkept.delete(name);
    } else {
      await tellNotKept(name, copy.length, failed);
    }
  });
}

// megabytes: a size for people, in the page's language.
function megabytes(n) {
  return words.megabytes((n / 1e6).toFixed(1));
}

// tellNotKept: the notice of a file the browser's storage refused: how much
// the page keeps there, and how to make room. One such notice at a time.
let notKeptBox = null;
async function tellNotKept(name, size, why) {
  let text;
  if (why.name === 'QuotaExceededError') {
    const used = await keep.used();
    text = words.storageFull(name, megabytes(size), used === null ? null : megabytes(used));
  } else {
    text = words.notKept(name, why.name || String(why));
  }
  if (notKeptBox) notKeptBox.remove();
  notKeptBox = showNotice({ text });
  notKeptBox.classList.add('not-kept');
}

// keepChanged: keeps what the program wrote since the last look.
function keepChanged() {
  if (!run || !run.fs) return;
  for (const n of list()) {
    if (n.startsWith('.')) continue; // a file being written, or hidden
    const t = stamp(n);
    if (run.stamps.get(n) !== t) keepFile(n, get(n));
  }
}

function same(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

function download(name) {
  const bytes = get(name);
  if (!bytes) return;
  downloaded.set(name, bytes);
  saveBlob(new Blob([bytes], { type: 'application/octet-stream' }), name);
}

function refresh() {
  const sel = $('files'), had = sel.value;
  const names = list();
  sel.textContent = '';
  for (const n of names) {
    const o = document.createElement('option');
    o.textContent = o.value = n;
    sel.appendChild(o);
  }
  if (names.indexOf(had) >= 0) sel.value = had;
  $('get-stereo').disabled = names.indexOf('stereo.bmp') < 0;
}

// NOTICES_MAX: the notices shown at most, the newest first.
const NOTICES_MAX = 8;

function showNotice(n) {
  const box = document.createElement('div');
  box.className = 'notice';
  const p = document.createElement('p');
  p.textContent = n.text;
  box.appendChild(p);
  // A picture the Studio suits: there from the bytes as they came.
  if (n.studio && (n.original || n.name)) {
    const b = document.createElement('button');
    b.textContent = words.openStudio;
    b.className = 'open-studio';
    b.onclick = () => {
      const from = n.original || { name: n.name, bytes: get(n.name) };
      if (from.bytes) studio.open(n.studio, from.name, from.bytes);
      location.hash = '#studio';
    };
    box.appendChild(b);
  }
  for (const o of n.offers || []) {
    const b = document.createElement('button');
    b.textContent = o.label;
    b.onclick = () => {
      b.disabled = true;
      b.blur();
      showNotice(fitPicture(n.name, o.how, folder, o.w, o.h));
      refresh();
    };
    box.appendChild(b);
  }
  const list = $('notices');
  list.prepend(box);
  while (list.children.length > NOTICES_MAX) list.lastChild.remove();
  return box;
}

// addFiles: each file in turn, converted when the program cannot read it.
// The bytes as they came stay for the Studio while the page is open.
const added = new Map();
let adding = Promise.resolve();
function addFiles(files) {
  for (const f of Array.from(files)) {
    adding = adding.then(async () => {
      try {
        const bytes = new Uint8Array(await f.arrayBuffer());
        const n = await take(f.name, bytes, folder);
        if (n.studio) {
          n.original = { name: f.name, bytes };
          added.set(f.name, bytes);
        }
        showNotice(n);
      } catch (e) {
        showNotice({ text: words.unreadable(f.name) });
      }
      refresh();
    });
  }
  return adding;
}

// start: a fresh program; kept holds the files of the folder to put back.
function start(kept) {
  const r = { fs: null, status: null, ready: null, module: null, stamps: new Map() };
  let titled, failed;
  r.ready = new Promise((res, rej) => { titled = res; failed = rej; });
  r.ready.catch(() => {});
  consoleText.textContent = '';
  endedBox.hidden = true;
  run = r;
  createTavrino({
    canvas,
    print: (s) => { consoleText.textContent += s + '\n'; },
    printErr: (s) => console.warn(s),
    onRuntimeInitialized() {
      r.fs = this.FS;
      r.fs.chdir(FOLDER);
      for (const [n, b] of kept || []) {
        if (!plainName(n)) continue;
        r.fs.writeFile(path(n), b);
      }
      // What is there now is either the page's own or kept already.
      for (const n of list()) r.stamps.set(n, stamp(n));
      refresh();
    },
    onTitle: () => titled(),
    onEnded(status) {
      r.status = status;
      failed(new Error('Tavrino ended with status ' + status + ' before its title screen'));
      $('ended-text').textContent = status === 0 ? words.ended : words.endedWith(status);
      endedBox.hidden = false;
      keepChanged();
      refresh();
    },
    onAbort(what) {
      r.status = 1;
      failed(new Error(String(what)));
      consoleText.textContent += String(what) + '\n';
      endedBox.hidden = false;
    },
  }).then((m) => { r.module = m; });
}

// A button of the bar gives the keyboard back to the program once clicked.
for (const b of document.querySelectorAll('#bar button'))
  b.addEventListener('click', () => b.blur());
$('files').onchange = (e) => e.target.blur();

$('again').onclick = () => {
  keepChanged(); // what the program wrote last goes to the storage first
  start(list().map((n) => [n, get(n)]));
};
$('add').onclick = () => $('picker').click();
$('picker').onchange = (e) => {
  addFiles(e.target.files);
  e.target.value = '';
};
$('get-stereo').onclick = () => download('stereo.bmp');
$('get-file').onclick = () => download($('files').value);
$('files').onfocus = refresh;
$('files').onmousedown = refresh;

// Clearing asks for a second press within a few seconds; then the page
// starts again with its own files only.
let clearArmed = 0, clearing = false;
$('clear').onclick = async () => {
  if (Date.now() - clearArmed > 4000) {
    clearArmed = Date.now();
    $('clear').textContent = words.clearSure;
    setTimeout(() => { $('clear').textContent = words.clear; }, 4000);
    return;
  }
  clearArmed = 0;
  await saving;
  await keep.clear();
  clearing = true;
  location.reload();
};

setInterval(() => {
  $('get-stereo').disabled = !run || !run.fs || !isFile(run.fs, path('stereo.bmp'));
  keepChanged();
}, 1000);

document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.id = 'drop';
});
document.addEventListener('dragleave', () => { document.body.id = ''; });
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.id = '';
  // The Studio's drops are its own; elsewhere in it they are no files for the
  // folder. In the Reveal's view a drop anywhere is a stereogram to reveal.
  if (!e.dataTransfer) return;
  if (inReveal()) reveal.drop(e.dataTransfer.files);
  else if (!inStudio()) addFiles(e.dataTransfer.files);
});

// The Studio: a second view of the page, at #studio; the program's is at
// #program, and a page without either opens the Studio on a narrow screen
// (a phone), the program on a wide one. The program runs on behind the
// Studio, and gets no keys meanwhile (its canvas is out of sight).
const studio = startStudio(get, {
  list: () => list().filter((n) => /\.bmp$/i.test(n)),
  added: () => [...added.keys()].map((n) => [n, added.get(n)]),
});
const inStudio = () => document.body.classList.contains('studio');
// Reveal and How to look: a third view, at #reveal.
const reveal = startReveal({
  get,
  list: () => list().filter((n) => /\.(bmp|png|jpe?g|gif|webp)$/i.test(n)),
  added: () => [...added.keys()].map((n) => [n, added.get(n)]),
});
const inReveal = () => document.body.classList.contains('reveal');
const NARROW = '(max-width: 600px)';
function showView() {
  const seeing = location.hash === '#reveal';
  const want = !seeing && (location.hash === '#studio' ||
                           (location.hash !== '#program' && matchMedia(NARROW).matches));
  document.body.classList.toggle('studio', want);
  document.body.classList.toggle('reveal', seeing);
  $('front-studio').setAttribute('aria-pressed', String(want));
  $('front-reveal').setAttribute('aria-pressed', String(seeing));
  $('front-program').setAttribute('aria-pressed', String(!want && !seeing));
  if (want) studio.show();
  if (seeing) reveal.show();
}
window.addEventListener('hashchange', showView);
const VIEWS = { 'front-studio': '#studio', 'front-program': '#program', 'front-reveal': '#reveal' };
for (const id of Object.keys(VIEWS))
  $(id).onclick = () => {
    $(id).blur();
    location.hash = VIEWS[id];
  };
window.tavrinoStudio = studio;
window.tavrinoFilm = startFilm(studio);
window.tavrinoReveal = reveal;
window.tavrinoTrueSize = startTrueSize();

// Leaving asks first while a file of the folder is neither downloaded nor
// kept in the browser's storage.
window.addEventListener('beforeunload', (e) => {
  keepChanged();
  if (clearing) return;
  for (const n of unkept.keys()) {
    const now = get(n);
    if (now && !same(now, downloaded.get(n))) {
      e.preventDefault();
      e.returnValue = '';
      return;
    }
  }
});

start(await keep.load());
run.ready.then(showView, () => {});
window.tavrino = {
  get ready() { return run.ready; },
  put,
  get,
  list,
  get exitStatus() { return run.status; },
  // kept: resolves once every file added so far has gone to the browser's
  // storage, with the names of those it refused (none when all are kept).
  kept() {
    keepChanged();
    return adding.then(() => saving).then(() => [...unkept.keys()].sort());
  },
};
