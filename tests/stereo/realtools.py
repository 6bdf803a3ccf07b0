#!/usr/bin/python3
# Palette BMP files as ImageMagick, netpbm and Pillow write them, made at test
# time, shown in View and converted. What the program shows and writes is
# compared with Pillow's decoding of the same file (and Pillow's with
# bmptopnm's), never with the program's own reader.
#
# realtools.py REPLAY CONVERT DATA_DIR WORK_DIR
import os
import shutil
import struct
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing")
    sys.exit(77)
for tool in ("convert", "ppmtobmp", "pnmquant", "bmptopnm", "pngtopnm"):
    if not shutil.which(tool):
        print(tool + " is missing")
        sys.exit(77)

replay, convert, data, work = sys.argv[1:5]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def sh(cmd):
    subprocess.run(cmd, shell=True, check=True, stderr=subprocess.DEVNULL)


def source(name, w, h, seed):
    """A colourful RGB picture of flat patches and gradients, under 256 colours once quantised."""
    im = Image.new("RGB", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            if (x // 25 + y // 20 + seed) % 3:
                px[x, y] = ((x * 5 + seed * 40) & 255, (y * 7) & 255, ((x // 20 + y // 15) * 40) & 255)
            else:
                px[x, y] = (200, 30 + seed * 50, 60)
    im.save(name)


def make_files(src, stem):
    """The tool-written files of one source picture: name -> what wrote it."""
    made = {
        stem + "_im_default.bmp": "convert %s -type palette %s",
        stem + "_im_bmp2.bmp": "convert %s -type palette BMP2:%s",
        stem + "_im_bmp3.bmp": "convert %s -type palette BMP3:%s",
        stem + "_im_none.bmp": "convert %s -type palette -compress none %s",
        stem + "_im_c16.bmp": "convert %s -colors 16 %s",
        stem + "_im_c2.bmp": "convert %s -colors 2 %s",
        stem + "_pbm_win.bmp": "pngtopnm %s | pnmquant 256 | ppmtobmp -windows -bpp=8 > %s",
        stem + "_pbm_os2.bmp": "pngtopnm %s | pnmquant 256 | ppmtobmp -os2 -bpp=8 > %s",
        stem + "_pbm_4.bmp": "pngtopnm %s | pnmquant 16 | ppmtobmp -bpp=4 > %s",
        stem + "_pbm_1.bmp": "pngtopnm %s | pnmquant 2 | ppmtobmp -bpp=1 > %s",
    }
    for name, cmd in made.items():
        sh(cmd % (src, name))
    im = Image.open(src)
    im.quantize(200).save(stem + "_pil_p.bmp")
    im.convert("1").save(stem + "_pil_1.bmp")
    return sorted(list(made) + [stem + "_pil_p.bmp", stem + "_pil_1.bmp"])


def decode(name):
    """Pillow's reading: width, height, indices (top row first), 256 colours (r, g, b)."""
    im = Image.open(name)
    im.load()
    if im.mode == "P":
        idx = list(im.getdata())
        flat = im.getpalette() or []
    elif im.mode == "1":  # Pillow's own black-and-white table
        idx = [1 if v else 0 for v in im.getdata()]
        flat = [0, 0, 0, 255, 255, 255]
    else:
        raise SystemExit("%s: Pillow reads mode %s" % (name, im.mode))
    pal = [tuple(flat[3 * i:3 * i + 3]) if 3 * i + 2 < len(flat) else (0, 0, 0) for i in range(256)]
    return im.size[0], im.size[1], idx, pal


def rgb_of(name):
    return list(Image.open(name).convert("RGB").getdata())


def ppm_of(name):
    """bmptopnm's reading, as RGB pixels top row first."""
    out = subprocess.run(["bmptopnm", name], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < (3 if out[:2] == b"P4" else 4):  # magic, width, height, maxval
        while out[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not out[end:end + 1].isspace():
            end += 1
        fields.append(out[pos:end])
        pos = end
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    if fields[0] == b"P6":
        raw = out[pos:pos + 3 * w * h]
        return [tuple(raw[3 * i:3 * i + 3]) for i in range(w * h)]
    if fields[0] == b"P5":
        return [(v, v, v) for v in out[pos:pos + w * h]]
    if fields[0] == b"P4":  # bits, 1 is black, rows padded to a byte
        rb = (w + 7) // 8
        bit = lambda x, y: out[pos + y * rb + x // 8] >> (7 - x % 8) & 1
        return [(0, 0, 0) if bit(x, y) else (255, 255, 255) for y in range(h) for x in range(w)]
    raise SystemExit("%s: bmptopnm wrote %s" % (name, fields[0]))


def plain(name, w, h, idx, pal):
    """The common layout: 40-byte header, 256 entries, bottom-up 8-bit rows."""
    stride = (w + 3) // 4 * 4
    b = bytearray(b"BM" + struct.pack("<IHHI", 1078 + stride * h, 0, 0, 1078))
    b += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, stride * h, 0, 0, 256, 0)
    for r, g, bl in pal:
        b += bytes((bl, g, r, 0))
    for y in range(h - 1, -1, -1):
        b += bytes(idx[y * w:(y + 1) * w]) + bytes(stride - w)
    with open(name, "wb") as f:
        f.write(b)


def view(name):
    """The screen and colours that View shows for name, through the replay program."""
    d = "view_" + name[:-4]
    os.makedirs(d)
    for r in ("start.pal", "start.bgf", "start.hlp"):
        shutil.copy(os.path.join(data, r), d)
    shutil.copy(name, os.path.join(d, "pic.bmp"))
    script = "pass 1\ntype 1\npass 2\ntype pic.bmp\npass 10\nkey 0x1C0D\npass 1\nsnap shown.bmp\nkey 0x1C0D\npass 2\n"
    with open(os.path.join(d, "script.txt"), "w") as f:
        f.write(script)
    subprocess.run(["timeout", "-s", "KILL", "60", replay, "script.txt"], cwd=d, check=True)
    s = Image.open(os.path.join(d, "shown.bmp"))
    return list(s.getdata()), s.getpalette()


def run_convert(bg, depth):
    if os.path.exists("stereo.bmp"):
        os.remove("stereo.bmp")
    r = subprocess.run(["timeout", "-s", "KILL", "60", convert, bg, depth], capture_output=True)
    if r.returncode != 0:
        fail("%s %s: tavrino-convert exited %d: %s" % (bg, depth, r.returncode, r.stdout.decode()))
        return b""
    with open("stereo.bmp", "rb") as f:
        return f.read()


source("tex.png", 200, 150, 0)
source("dep.png", 300, 150, 1)
files = make_files("tex.png", "tex")
tw, th, tidx, tpal = decode("tex_pil_p.bmp")
plain("plain_depth.bmp", *decode(make_files("dep.png", "dep")[0]))
seen_headers = set()

for name in files:
    with open(name, "rb") as f:
        raw = f.read()
    seen_headers.add((struct.unpack("<I", raw[14:18])[0], raw[28] if raw[14] != 12 else raw[24],
                      struct.unpack("<I", raw[30:34])[0] if raw[14] != 12 else 0))
    w, h, idx, pal = decode(name)
    rgb = rgb_of(name)
    if rgb != [pal[i] for i in idx]:
        fail(name + ": Pillow's indices and colours disagree")
    if ppm_of(name) != rgb:
        fail(name + ": bmptopnm and Pillow disagree")

    # View: every screen pixel is the file's index, the colours its table at 6 bits.
    shown, spal = view(name)
    x0, y0 = (1024 - w) // 2, (768 - h) // 2
    wrong = 0
    for y in range(768):
        for x in range(1024):
            inside = x0 <= x < x0 + w and y0 <= y < y0 + h
            want = idx[(y - y0) * w + (x - x0)] if inside else 0
            wrong += shown[y * 1024 + x] != want
    if wrong:
        fail("%s: View shows %d pixels wrong" % (name, wrong))
    used = set(idx) | {0}
    for i in used:
        got = tuple(v >> 2 for v in spal[3 * i:3 * i + 3])
        if got != tuple(v >> 2 for v in pal[i]):
            fail("%s: View colour %d is %s, not %s" % (name, i, got, pal[i]))
            break

    # Convert: the tool's file gives the stereogram of its Pillow decoding.
    plain("plain.bmp", w, h, idx, pal)
    a, b = run_convert(name, "plain_depth.bmp"), run_convert("plain.bmp", "plain_depth.bmp")
    # The header's resolutions, important colours and the table's reserved
    # bytes are the tool's; colours and pixels must be the same.
    colours = lambda f: bytes(f[54 + i] for i in range(1024) if i % 4 != 3)
    if a and b and (a[:38] != b[:38] or a[46:50] != b[46:50] or colours(a) != colours(b) or a[1078:] != b[1078:]):
        fail(name + ": as BACKGROUND, stereo.bmp differs from its decoding's")
    a, b = run_convert("plain.bmp", name), run_convert("plain.bmp", "plain.bmp")
    if a and b and a != b:
        fail(name + ": as depth map, stereo.bmp differs from its decoding's")
    print("ok %s: %dx%d, %d colours used" % (name, w, h, len(set(idx))))

print("headers (size, bits, compression) seen:", sorted(seen_headers))
for need in ((124, 8, 1), (12, 8, 0), (40, 8, 1), (124, 8, 0), (124, 4, 0), (124, 1, 0), (40, 8, 0)):
    if need not in seen_headers:
        fail("no tool wrote a file of header %d, %d bits, compression %d" % need)
sys.exit(1 if failures else 0)
