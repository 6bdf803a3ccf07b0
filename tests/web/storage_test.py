#!/usr/bin/env python3
"""The page's files against the browser's storage, in headless Chromium.

storage_test.py SITE

An 8.3 BMP added under the name of a file the folder has (sphere.bmp, the
page's own; stereo.bmp, as the program wrote it) is stored beside it under a
free name, and the notice says so. The page's origin has a small quota from
the start (DevTools' Storage.overrideQuotaForOrigin), and a picture larger
than what is left is added: the page says that the storage is full and how much it keeps,
the file is not in IndexedDB, leaving asks first until the file is downloaded,
and the notice is in Russian when the browser is. Exits 77 (skipped) when the
build or chromium is missing. Shares page_test.py's driver of the page.
"""
import io
import json
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import page_test  # noqa: E402
from page_test import fail, ok, wait_js  # noqa: E402

LEAVE = ("(() => { const e = new Event('beforeunload', { cancelable: true });"
         " window.dispatchEvent(e); return e.defaultPrevented; })()")
# The names IndexedDB holds for the page, read past the page's own code.
STORED = ("new Promise((res, rej) => { const r = indexedDB.open('tavrino');"
          " r.onerror = () => rej(r.error); r.onsuccess = () => {"
          " const q = r.result.transaction('folder').objectStore('folder').getAllKeys();"
          " q.onsuccess = () => { r.result.close(); res(q.result); }; }; })")
QUOTA = 1_500_000  # bytes of storage for the page: room for small files, not for 2 MB
NOTICES = "[...document.querySelectorAll('.notice p')].map(p => p.textContent)"


def palette_bmp(w, h, seed):
    """An 8-bit BMP of random indices by Pillow: noise that no storage compresses."""
    from PIL import Image

    rnd = random.Random(seed)
    im = Image.frombytes("P", (w, h), rnd.randbytes(w * h))
    im.putpalette([rnd.randrange(256) for _ in range(768)])
    out = io.BytesIO()
    im.save(out, "BMP")
    return out.getvalue()


def add_files(cdp, paths):
    picker = cdp("Runtime.evaluate", expression="document.getElementById('picker')")
    cdp("DOM.setFileInputFiles", files=paths, objectId=picker["result"]["objectId"])


def uploads_keep_both(page, cdp, work):
    """A palette BMP added under a name the folder has keeps the folder's
    file and goes beside it as STEM~1.BMP; the same bytes again make no third
    file."""
    page.put("stereo.bmp", palette_bmp(64, 40, 1))
    for name, seed in (("sphere.bmp", 2), ("stereo.bmp", 3)):
        had = page.get(name)
        added = palette_bmp(200, 120, seed)
        path = os.path.join(work, "up", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").write(added)
        new = name.split(".")[0].upper() + "~1.BMP"
        add_files(cdp, [path])
        try:
            wait_js(cdp, f"tavrino.list().includes({json.dumps(new)})", timeout=10)
        except RuntimeError:
            fail(f"a {name} added over the folder's is not stored as {new}:"
                 f" {cdp.js('tavrino.list()')}")
            continue
        notice = f"{name} → {new}: 8-bit BMP, kept as it is under a new name: the folder's" \
                 f" {name} stays as it was"
        notices = cdp.js(NOTICES)
        if page.get(name) == had and page.get(new) == added and \
                any(n.startswith(notice) for n in notices):
            ok(f"a {name} added over the folder's is kept as {new}, the folder's {name}"
               " as it was, and the notice says so")
        else:
            fail(f"a {name} added over the folder's: the folder's kept {page.get(name) == had},"
                 f" {new} holds it {page.get(new) == added}, notices {notices[:2]}")
        before = cdp.js("tavrino.list()")
        add_files(cdp, [path])
        time.sleep(0.5)
        cdp.js("tavrino.kept()", timeout=10)
        if cdp.js("tavrino.list()") != before:
            fail(f"the same {name} added twice made another file: {cdp.js('tavrino.list()')}")
    kept = cdp.js(STORED, timeout=10)
    if {"SPHERE~1.BMP", "STEREO~1.BMP", "stereo.bmp"} <= set(kept):
        ok("the files added beside the folder's are in the browser's storage")
    else:
        fail(f"the browser's storage holds {kept}")


def full_storage(page, cdp, work):
    """Under the small quota, a picture larger than what is left is
    not claimed as kept: the page says the storage is full and how much it
    keeps there, leaving asks first, and still does after a small file that
    fits is kept; a download of the file ends the question."""
    huge = palette_bmp(1600, 1250, 4)  # 2 MB
    path = os.path.join(work, "huge.bmp")
    open(path, "wb").write(huge)
    add_files(cdp, [path])
    wait_js(cdp, "tavrino.list().includes('huge.bmp')", timeout=20)
    refused = cdp.js("tavrino.kept()", timeout=20)
    stored = cdp.js(STORED, timeout=10)
    full = cdp.js("(() => { const n = document.querySelector('.notice.not-kept p');"
                  " return n && n.textContent; })()")
    want = ("huge.bmp (2.0 MB) was not kept: the browser's storage for this page is full,"
            " and a reload would lose it. The page keeps ")
    if refused == ["huge.bmp"] and "huge.bmp" not in stored:
        ok("a file the storage refused is not counted as kept")
    else:
        fail(f"a file larger than the quota: kept() says {refused} are not kept, the"
             f" storage holds {stored}")
    if full and full.startswith(want) and "Clear my files" in full:
        ok(f"the page says the storage is full, how much it keeps and what to remove: {full}")
    else:
        fail(f"no notice that the storage is full: {full!r}")
    if cdp.js(LEAVE):
        ok("leaving asks first while a file is not kept")
    else:
        fail("leaving does not ask first although huge.bmp is not kept")
    page.put("small.bmp", palette_bmp(16, 16, 5))
    refused = cdp.js("tavrino.kept()", timeout=20)
    if refused != ["huge.bmp"] or "small.bmp" not in cdp.js(STORED, timeout=10):
        fail(f"after a small file that fits, kept() says {refused} are not kept")
    if not cdp.js(LEAVE):
        fail("leaving no longer asks first once another file was kept")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    cdp.js("(() => { const s = document.getElementById('files'); s.focus();"
           " s.value = 'huge.bmp'; })()")
    page.click_element("get-file")
    got = os.path.join(downloads, "huge.bmp")
    end = time.time() + 20
    while not (os.path.exists(got) and os.path.getsize(got) == len(huge)) and time.time() < end:
        time.sleep(0.05)
    if not os.path.exists(got) or open(got, "rb").read() != huge:
        return fail(f"no download of huge.bmp: {os.listdir(downloads)}")
    if cdp.js(LEAVE):
        fail("leaving asks first although the file not kept was downloaded")
    else:
        ok("once the file not kept is downloaded, leaving does not ask")
    return huge


def russian_reload(page, cdp, work):
    """A reload finds what was kept and not what the storage refused, as the
    notice said; in Russian the notice is in Russian."""
    agent = cdp("Browser.getVersion")["userAgent"]
    cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage="ru-RU,ru")
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    names = cdp.js("tavrino.list()")
    if "huge.bmp" not in names and {"small.bmp", "SPHERE~1.BMP", "STEREO~1.BMP"} <= set(names):
        ok("a reload brings back the files kept, and not the one the storage refused")
    else:
        fail(f"after a reload the folder holds {names}")
    add_files(cdp, [os.path.join(work, "huge.bmp")])
    wait_js(cdp, "tavrino.list().includes('huge.bmp')", timeout=20)
    cdp.js("tavrino.kept()", timeout=20)
    full = cdp.js("(() => { const n = document.querySelector('.notice.not-kept p');"
                  " return n && n.textContent; })()")
    want = "huge.bmp (2,0 МБ) не сохранен: хранилище браузера для этой страницы заполнено"
    if full and full.startswith(want) and "Удалить мои файлы" in full:
        ok("in Russian the page says in Russian that the storage is full")
    else:
        fail(f"no Russian notice that the storage is full: {full!r}")
    cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage="en-US,en")


def quota(s):
    # The quota holds from the page's first write (the browser looks it up
    # then), so it is set before the page is opened.
    s.cdp("Storage.overrideQuotaForOrigin", origin=s.base.rstrip("/"), quotaSize=QUOTA)


def main():
    site = sys.argv[1]
    with page_test.session(site, started="tavrino.ready", before=quota,
                           prefix="tavrino-storage-") as s:
        uploads_keep_both(s.page, s.cdp, s.work)
        if full_storage(s.page, s.cdp, s.work):
            russian_reload(s.page, s.cdp, s.work)
    return 1 if page_test.failures else 0


if __name__ == "__main__":
    sys.exit(main())
