#!/usr/bin/python3
# Hostile pictures, made here byte by byte: files whose headers announce
# sizes a mode cannot use, progressive JPEG files of thousands of scans, JPEG
# files cut short or with broken scans, PNG files that announce far more than
# their data holds. Each is run through tavrino-convert in a child limited in
# address space, and its exit status, its message and the most memory it held
# are checked. A baseline JPEG file that lacks only its end marker is whole,
# and converts as the same file with its marker.
#
# A colour texture is reduced to 256 colours under memory limits from too
# little to enough, and must be made or refused for want of memory.
#
# hostile.py CONVERT WORK_DIR plain|sanitized: the test (skipped for a
# sanitized build, whose runtime cannot run under an address-space limit).
# hostile.py --make WORK_DIR: the files alone, for bench/bombs.sh.
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import zlib

MIB = 1024  # ru_maxrss counts KiB


# ---- PNG ---------------------------------------------------------------------

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(w, h, idat, depth=16, colour=6):
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", idat) + chunk(b"IEND", b""))


def zeros_zlib(n, piece=1 << 22):
    """A zlib stream of n zero bytes, made from one compressed piece repeated:
    after a full flush the compressor starts afresh, so equal pieces compress
    to equal bytes."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    one = c.compress(bytes(piece)) + c.flush(zlib.Z_FULL_FLUSH)
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    rest = n % piece
    tail = c.compress(bytes(rest)) + c.flush(zlib.Z_FINISH)
    adler = (n % 65521) << 16 | 1  # every byte 0: a stays 1, b counts the bytes
    return b"\x78\xda" + one * (n // piece) + tail + struct.pack(">I", adler)


# ---- JPEG --------------------------------------------------------------------

def seg(m, payload):
    return bytes([0xFF, m]) + struct.pack(">H", len(payload) + 2) + payload


class Bits:
    def __init__(self):
        self.out, self.acc, self.n = bytearray(), 0, 0

    def put(self, v, n):
        for i in range(n - 1, -1, -1):
            self.acc = self.acc << 1 | (v >> i & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)  # a stuffed zero
                self.acc = self.n = 0

    def done(self):
        if self.n:
            self.put((1 << (8 - self.n)) - 1, 8 - self.n)  # padded with ones
        return bytes(self.out)


def dqt():
    return seg(0xDB, bytes([0]) + bytes([1] * 64))


def sof(marker, w, h, ncomp):
    p = bytes([8]) + struct.pack(">HH", h, w) + bytes([ncomp])
    for c in range(ncomp):
        p += bytes([c + 1, 0x11, 0])
    return seg(marker, p)


def dht(cls, symbols_by_length):
    counts = [len(symbols_by_length.get(n, [])) for n in range(1, 17)]
    syms = [s for n in range(1, 17) for s in symbols_by_length.get(n, [])]
    return seg(0xC4, bytes([cls << 4]) + bytes(counts) + bytes(syms))


def sos(comps, ss, se, ah, al):
    p = bytes([len(comps)])
    for c in comps:
        p += bytes([c + 1, 0])
    return seg(0xDA, p + bytes([ss, se, ah << 4 | al]))


def blocks(w, h):
    return ((w + 7) // 8) * ((h + 7) // 8)


def eob_runs(n):
    """n blocks of zeros as end-of-band runs; the run of 2^r + e is code r
    (4 bits), then e in r bits."""
    b = Bits()
    while n:
        run = min(n, 32767)
        r = run.bit_length() - 1
        b.put(r, 4)
        b.put(run - (1 << r), r)
        n -= run
    return b.done()


def progressive(w, h, ncomp=3):
    """A valid progressive file of 1 + 882 * ncomp scans: every AC
    coefficient alone, first at 13 bits down, then each bit refined."""
    n = blocks(w, h)
    f = b"\xff\xd8" + dqt() + sof(0xC2, w, h, ncomp)
    f += dht(0, {1: [0]}) + dht(1, {4: [r << 4 for r in range(15)]})
    dc = Bits()
    for _ in range(n * ncomp):
        dc.put(0, 1)
    f += sos(range(ncomp), 0, 0, 0, 0) + dc.done()
    data = eob_runs(n)
    for c in range(ncomp):
        for k in range(1, 64):
            f += sos([c], k, k, 0, 13) + data
            for a in range(13, 0, -1):
                f += sos([c], k, k, a, a - 1) + data
    return f + b"\xff\xd9"


def baseline(w, h, keep=None, broken=False):
    """A grey baseline file, every block flat: its DC difference 0 and at once
    the end of its block, two bits. keep: that many bytes of the data, and no
    end marker; broken: the middle third of the data all ones, which no code
    of the tables begins."""
    n = blocks(w, h)
    b = Bits()
    for _ in range(n):
        b.put(0, 2)
    data = b.done()
    f = b"\xff\xd8" + dqt() + sof(0xC0, w, h, 1) + dht(0, {1: [0]}) + dht(1, {1: [0]})
    f += sos([0], 0, 63, 0, 0)
    if keep is not None:
        return f + data[:keep]
    if broken:
        third = len(data) // 3
        data = data[:third] + b"\xff\x00" * (third // 2) + data[third + third // 2 * 2:]
    return f + data + b"\xff\xd9"


def arithmetic_cut(w, h, ncomp, n):
    """An arithmetic-coded file whose data ends after n bytes, with no marker."""
    f = b"\xff\xd8" + dqt() + sof(0xC9, w, h, ncomp) + sos(range(ncomp), 0, 63, 0, 0)
    return f + bytes((i * 97 + 13) % 251 for i in range(n))


def colours(w, h, seed):
    """An 8-bit RGB PNG of random colours: reduced to 256 by libimagequant."""
    r = random.Random(seed)
    raw = b"".join(b"\0" + r.randbytes(w * 3) for _ in range(h))
    return png(w, h, zlib.compress(raw, 1), depth=8, colour=2)


# ---- BMP ---------------------------------------------------------------------

def bmp8(w, h, value):
    stride = (w + 3) // 4 * 4
    pal = b"".join(bytes([i, i, i, 0]) for i in range(256))
    rows = b"".join(bytes(value(x, y) for x in range(w)) + bytes(stride - w)
                    for y in range(h - 1, -1, -1))
    head = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, 256, 0)
    off = 14 + 40 + 1024
    return b"BM" + struct.pack("<IHHI", off + len(rows), 0, 0, off) + head + pal + rows


def make(work):
    os.makedirs(work, exist_ok=True)
    files = {
        "prog-wide.jpg": progressive(16384, 1024),
        "prog.jpg": progressive(256, 256),
        "arith-wide.jpg": arithmetic_cut(16384, 16384, 3, 900),
        "arith.jpg": arithmetic_cut(256, 256, 1, 200),
        "real-wide.png": png(16384, 16384, zeros_zlib(16384 * (1 + 16384 * 8))),
        "tiny-wide.png": png(16384, 16384, zlib.compress(bytes(100))),
        "tiny.png": png(8000, 8000, zlib.compress(bytes(100))),
        "tiny-tall.png": png(300, 16000, zlib.compress(bytes(100))),
        "grey-4k.jpg": baseline(4000, 4000, keep=4096),
        "cut.jpg": baseline(256, 256, keep=128),
        "broken.jpg": baseline(256, 256, broken=True),
        "whole.jpg": baseline(256, 96),
        "no-end.jpg": baseline(256, 96)[:-2],
        "colours.png": colours(256, 4096, 3),
        "bg.bmp": bmp8(200, 300, lambda x, y: (x * 7 + y * 3) % 256),
        "tex.bmp": bmp8(64, 64, lambda x, y: (x * 5 + y * 11) % 256),
        "d.bmp": bmp8(100, 10, lambda x, y: 0),
    }
    for name, data in files.items():
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
    return list(files)


# ---- running the tool --------------------------------------------------------

def run(tool, args, limit_mib):
    """tavrino-convert under an address-space limit: status, stderr, peak KiB."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_mib << 20, limit_mib << 20))

    p = subprocess.Popen([tool] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         preexec_fn=limit, env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"})
    err = p.stderr.read().decode("utf-8", "replace")
    _, st, use = os.wait4(p.pid, 0)
    p.returncode = 0  # reaped here
    code = os.waitstatus_to_exitcode(st)
    return code, err, use.ru_maxrss


def main():
    tool, work = os.path.abspath(sys.argv[1]), sys.argv[2]
    shutil.rmtree(work, ignore_errors=True)
    make(work)
    os.chdir(work)
    wide = "{0} ({1} pixels wide) and {2} ({3} pixels wide) add up to {4} pixels, {5} more than " \
           "the 1024 a stereogram may be wide"
    fine_wide = "{0} ({1} pixels wide) and a texture {2} pixels wide add up to {3} pixels, {4} " \
                "more than the 16384 a stereogram may be wide"
    damaged_jpeg = "{0} (the {1}): a damaged JPEG file (its data is broken or cut short)"
    damaged_png = "{0} (the {1}): a damaged PNG file (its data is broken or cut short)"
    # Refused by the sizes their headers give: at most 64 MiB.
    by_header = [
        (["prog-wide.jpg", "d.bmp"], 1, wide.format("prog-wide.jpg", 16384, "d.bmp", 100, 16484, 15460)),
        (["--fine", "tex.bmp", "prog-wide.jpg"], 1, fine_wide.format("prog-wide.jpg", 16384, 64, 16448, 64)),
        (["real-wide.png", "d.bmp"], 1, wide.format("real-wide.png", 16384, "d.bmp", 100, 16484, 15460)),
        (["--fine", "real-wide.png", "d.bmp"], 3,
         "real-wide.png is 16384 pixels wide; in the fine mode a BACKGROUND must be 32 to 1024 pixels wide"),
        (["arith-wide.jpg", "d.bmp"], 1, wide.format("arith-wide.jpg", 16384, "d.bmp", 100, 16484, 15460)),
        (["--fine", "tex.bmp", "arith-wide.jpg"], 1, fine_wide.format("arith-wide.jpg", 16384, 64, 16448, 64)),
        (["tiny-wide.png", "d.bmp"], 1, wide.format("tiny-wide.png", 16384, "d.bmp", 100, 16484, 15460)),
        (["--fine", "tex.bmp", "tiny-wide.png"], 1, fine_wide.format("tiny-wide.png", 16384, 64, 16448, 64)),
        (["bg.bmp", "tiny-tall.png"], 2,
         "tiny-tall.png (300 x 16000) is taller than the BACKGROUND bg.bmp (200 x 300);"
         " tavrino-convert --fine takes these sizes"),
    ]
    # Within the rules, damaged or pathological: at most 300 MiB.
    damaged = [
        (["prog.jpg", "d.bmp"], 5, damaged_jpeg.format("prog.jpg", "BACKGROUND")),
        (["bg.bmp", "arith.jpg"], 6, damaged_jpeg.format("arith.jpg", "depth map")),
        (["--fine", "tex.bmp", "tiny.png"], 6, damaged_png.format("tiny.png", "depth map")),
        (["--fine", "tex.bmp", "grey-4k.jpg"], 6, damaged_jpeg.format("grey-4k.jpg", "depth map")),
        (["bg.bmp", "cut.jpg"], 6, damaged_jpeg.format("cut.jpg", "depth map")),
        (["bg.bmp", "broken.jpg"], 6, damaged_jpeg.format("broken.jpg", "depth map")),
    ]
    failures = []
    for cases, cap in ((by_header, 64), (damaged, 300)):
        for args, status, line in cases:
            for old in ("stereo.bmp", "stereo.png"):
                if os.path.exists(old):
                    os.remove(old)
            code, err, peak = run(tool, args, 2048)
            what = " ".join(args)
            print("%-40s exit %3d  %7d KiB" % (what, code, peak))
            if code != status:
                failures.append("%s: exit %d, not %d" % (what, code, status))
            if err != "tavrino-convert: " + line + "\n":
                failures.append("%s: said %r" % (what, err))
            if peak > cap * MIB:
                failures.append("%s: held %d KiB, more than %d MiB" % (what, peak, cap))
            if os.path.exists("stereo.bmp") or os.path.exists("stereo.png"):
                failures.append("%s: wrote a stereogram" % what)
    # A file lacking only its end marker is the whole picture.
    outputs = []
    for d in ("whole.jpg", "no-end.jpg"):
        code, err, _ = run(tool, ["bg.bmp", d], 2048)
        if code != 0:
            failures.append("bg.bmp %s: exit %d (%s)" % (d, code, err.strip()))
            outputs.append(None)
            continue
        with open("stereo.bmp", "rb") as f:
            outputs.append(f.read())
        os.remove("stereo.bmp")
    if None not in outputs and outputs[0] != outputs[1]:
        failures.append("no-end.jpg converts otherwise than whole.jpg")
    # A colour texture under every memory limit from too little to enough:
    # made, or refused for want of memory with the memory's words and code,
    # never a crash or another code.
    short = "tavrino-convert: colours.png (the BACKGROUND): not enough memory for the picture\n"
    for limit in range(20, 124, 4):
        code, err, _ = run(tool, ["colours.png", "d.bmp"], limit)
        if not (code == 0 or (code == 5 and err == short)):
            failures.append("colours.png under %d MiB: exit %d (%s)" % (limit, code, err.strip()))
    for f in failures:
        print("FAIL: " + f)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--make":
        print("\n".join(make(sys.argv[2])))
        sys.exit(0)
    if len(sys.argv) != 4:
        sys.exit("usage: hostile.py CONVERT WORK_DIR plain|sanitized")
    if sys.argv[3] == "sanitized":
        print("the sanitizers' runtime cannot run under an address-space limit")
        sys.exit(77)
    sys.exit(main())
