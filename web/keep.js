// The user's files of the program's folder, kept in the browser's IndexedDB
// so that a reload finds them again: every file that is not as the page
// brought it (added, converted, or written by the program). Without
// IndexedDB (a private window, say) nothing is kept and nothing fails.
const DB = 'tavrino', STORE = 'folder';

function open() {
  return new Promise((resolve, reject) => {
    const r = indexedDB.open(DB, 1);
    r.onupgradeneeded = () => r.result.createObjectStore(STORE);
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });
}

let db = null;
async function store(mode) {
  if (!db) db = await open();
  return db.transaction(STORE, mode).objectStore(STORE);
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

// save: true once the file is kept.
export async function save(name, bytes) {
  try {
    const s = await store('readwrite');
    await done(s.put(bytes.slice(), name));
    return true;
  } catch (e) {
    return false;
  }
}

export async function clear() {
  try {
    const s = await store('readwrite');
    await done(s.clear());
  } catch (e) { /* nothing was kept */ }
}
