// The user's files of the program's folder, kept in the browser's IndexedDB
// so that a reload finds them again: every file that is not as the page
// brought it (added, converted, or written by the program). Without
// IndexedDB (a private window, say) nothing is kept and nothing fails.
// Beside the folder, the Studio keeps its pictures and settings.
const DB = 'tavrino', STORE = 'folder', STUDIO = 'studio';

function open() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 2);
    r.onupgradeneeded = () => {
      for (const name of [STORE, STUDIO])
        if (!r.result.objectStoreNames.contains(name)) r.result.createObjectStore(name);
    };
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

let db = null;
async function store(mode, name = STORE) {
  if (!db) db = await open();
  return db.transaction(name, mode).objectStore(name);
}

function done(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

// load: the kept files as [name, bytes] pairs; none when nothing can be read.
export async function load() {
  try {
    const s = await store('readonly');
    const [names, files] = await Promise.all([done(s.getAllKeys()), done(s.getAll())]);
    return names.map((n, i) => [n, new Uint8Array(files[i])]);
  } catch (e) {
    return [];
  }
}

// finished: resolves once a transaction has written everything to disk, and
// rejects when it aborts. A request's success is not enough: a full storage
// aborts the transaction after its put has succeeded (QuotaExceededError).
function finished(tx) {
  return new Promise((resolve, reject) => {
    tx.oncomplete = () => resolve();
    tx.onabort = () => reject(tx.error || new DOMException('aborted', 'AbortError'));
  });
}

// save: null once the file is kept, else why it is not: an Error whose name
// is QuotaExceededError when the browser's storage is full.
export async function save(name, bytes) {
  try {
    const s = await store('readwrite');
    s.put(bytes.slice(), name);
    await finished(s.transaction);
    return null;
  } catch (e) {
    return e instanceof Error || e instanceof DOMException ? e : new Error(String(e));
  }
}

// used: the bytes this page keeps in the browser, as the browser counts
// them, or null when it does not say.
export async function used() {
  try {
    const e = await navigator.storage.estimate();
    return typeof e.usage === 'number' ? e.usage : null;
  } catch (e) {
    return null;
  }
}

export async function clear() {
  try {
    if (!db) db = await open();
    const tx = db.transaction([STORE, STUDIO], 'readwrite');
    tx.objectStore(STORE).clear();
    tx.objectStore(STUDIO).clear();
    await finished(tx);
  } catch (e) { /* nothing was kept */ }
}

// studioLoad: the Studio's kept records as an object, key to value; empty
// when nothing can be read.
export async function studioLoad() {
  try {
    const s = await store('readonly', STUDIO);
    const [keys, values] = await Promise.all([done(s.getAllKeys()), done(s.getAll())]);
    return Object.fromEntries(keys.map((k, i) => [k, values[i]]));
  } catch (e) {
    return {};
  }
}

// studioSave: the records of an object, all or none (one transaction); null
// once kept, else why not.
export async function studioSave(records) {
  try {
    const s = await store('readwrite', STUDIO);
    for (const [k, v] of Object.entries(records)) s.put(v, k);
    await finished(s.transaction);
    return null;
  } catch (e) {
    return e instanceof Error || e instanceof DOMException ? e : new Error(String(e));
  }
}
