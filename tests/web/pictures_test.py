#!/usr/bin/env python3
"""The page's refusal of palette BMP files whose header the program's reader
refuses, in headless Chromium.

pictures_test.py SITE

A palette BMP whose header announces a side of 32768 pixels or more (up to
2147483647 x 2147483647, in a file of a few bytes) is not stored "as it
is", where its Crop and Scale offers would fail: the notice says that a side
is longer than the program reads, and nothing is stored. One of 32767 is still
kept. Exits 77 (skipped) when the build or chromium is missing. Other kinds
whose headers announce more pixels than the page converts are refused from
those sizes, before the browser's own decoder spends anything on them. Shares
page_test.py's driver of the page.
"""
import json
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import page_test  # noqa: E402
from page_test import fail, ok, wait_js  # noqa: E402
from storage_test import NOTICES, add_files  # noqa: E402


def header_only(w, h):
    """An 8-bit BMP that announces w x h and holds a colour table and one row."""
    pal = bytes(b for i in range(256) for b in (i, i, i, 0))
    data = bytes(64)
    head = b"BM" + struct.pack("<IHHI", 1078 + len(data), 0, 0, 1078)
    head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, 0, 0, 0, 256, 0)
    return head + pal + data


def refusals(cdp, work):
    for name, w, h, kept in [
        ("huge.bmp", 2147483647, 2147483647, False),
        ("wide.bmp", 32768, 4, False),
        ("tall.bmp", 4, -32768, False),  # top-down
        ("edge.bmp", 32767, 4, True),
    ]:
        said = notice(cdp, work, name, header_only(w, h))
        if said is None:
            continue
        names = cdp.js("tavrino.list()")
        refused = (f"{name}: {w} x {abs(h)} has a side longer than the program reads"
                   " (32767 pixels); nothing was stored.")
        if kept and name in names and "kept as it is" in said:
            ok(f"{name} ({w} x {abs(h)}) is kept: {said}")
        elif not kept and said == refused and name not in names:
            ok(f"{name} is refused from its header: {said}")
        else:
            fail(f"{name} ({w} x {abs(h)}): notice {said!r}, folder {names}")


def notice(cdp, work, name, data):
    """Adds the file name of data to the page; the notice it gives of it, or
    None (a failure) when none comes."""
    path = os.path.join(work, name)
    open(path, "wb").write(data)
    add_files(cdp, [path])
    find = f"{NOTICES}.find(t => t.startsWith({json.dumps(name)}))"
    try:
        wait_js(cdp, f"!!{find}", timeout=10)
    except RuntimeError:
        fail(f"{name}: no notice")
        return None
    return cdp.js(find)


def announcing(kind, w, h):
    """A file of a few bytes whose header announces w x h: a PNG, or a
    progressive JPEG whose scans the browser would spend seconds on."""
    if kind == "png":
        def chunk(t, d):
            return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 16, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(bytes(100))) + chunk(b"IEND", b""))
    app = b"\xff\xe0" + struct.pack(">H", 16) + b"JFIF\0" + bytes(9)
    sof = b"\xff\xc2" + struct.pack(">HBHHB", 11, 8, h, w, 1) + bytes([1, 0x11, 0])
    return b"\xff\xd8" + app + sof + b"\xff\xd9"


def declared(cdp, work):
    """Other kinds over the page's limit are refused from the sizes their
    headers give, with the same notice, before the browser decodes them."""
    for name, data, w, h in [
        ("wide.png", announcing("png", 16384, 16384), 16384, 16384),
        ("scans.jpg", announcing("jpeg", 16384, 8192), 16384, 8192),
    ]:
        said = notice(cdp, work, name, data)
        if said is None:
            continue
        refused = (f"{name}: {w} x {h} is more than the page takes (50 megapixels);"
                   " nothing was stored.")
        if said == refused:
            ok(f"{name} is refused from its header: {said}")
        else:
            fail(f"{name} ({w} x {h}): notice {said!r}")


def main():
    site = sys.argv[1]
    with page_test.session(site, started="tavrino.ready", prefix="tavrino-pictures-") as s:
        refusals(s.cdp, s.work)
        declared(s.cdp, s.work)
    return 1 if page_test.failures else 0


if __name__ == "__main__":
    sys.exit(main())
