#!/usr/bin/python3
# Every kind of picture the batch tool reads, written at test time by Pillow,
# ImageMagick and netpbm, read by image_read (through image_dump) and compared
# with Pillow's decoding of the same file, or ImageMagick's for 16-bit
# samples, never with the program's own reader. Then the classic mode with
# such pictures, end to end.
#
# kinds.py IMAGE_DUMP CONVERT WORK_DIR
import array
import math
import os
import shutil
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("Pillow is missing")
    sys.exit(77)
for tool in ("convert", "stream", "pngtopam", "pnmtopng", "pamdepth", "pamfunc", "pamtopam",
             "pnmtopnm"):
    if not shutil.which(tool):
        print(tool + " is missing")
        sys.exit(77)

dump, tool, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []
W, H = 67, 43


def fail(what):
    failures.append(what)
    print("FAIL: " + what)


def sh(cmd):
    subprocess.run(cmd, shell=True, check=True, stderr=subprocess.DEVNULL)


def ours(name):
    """image_read's result: a dict of sizes, samples (a list of per-pixel tuples), depth."""
    out = subprocess.run([dump, name], check=True, stdout=subprocess.PIPE).stdout
    line, _, rest = out.partition(b"\n")
    f = line.decode().split()
    if f[0] != "OK":
        return {"refused": int(f[1])}
    w, h, ch, bits, indexed, ncol = map(int, f[1:7])
    n = w * h * ch * bits // 8
    px = array.array("H" if bits == 16 else "B", rest[:n])
    if bits == 16 and sys.byteorder != "little":
        px.byteswap()
    depth = array.array("H", rest[n:n + 2 * w * h])
    r = {"w": w, "h": h, "ch": ch, "bits": bits, "indexed": indexed, "ncol": ncol,
         "px": [tuple(px[i * ch:(i + 1) * ch]) for i in range(w * h)], "depth": list(depth)}
    if indexed:
        at = n + 2 * w * h
        r["index"] = list(rest[at:at + w * h])
        r["pal"] = [tuple(rest[at + w * h + 3 * i:at + w * h + 3 * i + 3]) for i in range(256)]
    return r


def pillow(name):
    """Pillow's decoding: (mode, per-pixel tuples, palette or None)."""
    im = Image.open(name)
    im.load()
    mode = im.mode
    data = list(im.getdata())
    if mode == "1":
        data = [255 if v else 0 for v in data]
    if not isinstance(data[0], tuple):
        data = [(v,) for v in data]
    pal = None
    if mode == "P":
        p = im.getpalette()
        pal = [tuple(p[3 * i:3 * i + 3]) for i in range(len(p) // 3)]
    return mode, data, pal


def magick16(name, fmt="rgba"):
    """ImageMagick's decoding as 16-bit samples: per-pixel tuples of fmt's channels."""
    raw = subprocess.run(["stream", "-map", fmt, "-storage-type", "short", name, "-"],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    a = array.array("H", raw)
    n = len(fmt)
    return [tuple(a[i * n:(i + 1) * n]) for i in range(len(a) // n)]


def pillow_luma(name):
    return list(Image.open(name).convert("RGB").convert("L").getdata())


def colourful(name, mode):
    im = Image.new("RGBA", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            px[x, y] = ((x * 7 + y * 3) & 255, (y * 11 + x) & 255, (x * y) & 255,
                        (x * 3 + y * 5) & 255)
    im.convert(mode).save(name)


# The source pictures, then each kind written from them.
colourful("rgba.png", "RGBA")
colourful("rgb.png", "RGB")
colourful("grey.png", "L")
colourful("ga.png", "LA")
src = Image.open("rgb.png")
src.quantize(200).save("pal8.png")
src.quantize(16).save("pal4.png", bits=4)
src.quantize(2).save("pal1.png", bits=1)
src.quantize(200).save("pal8.bmp")
Image.open("grey.png").convert("1").save("grey1.png")
src.save("rgb.jpg", quality=90)
Image.open("grey.png").save("grey.jpg", quality=90)
src.save("rgb24.bmp")
Image.open("rgba.png").save("rgba32.bmp")  # 32 bits, no bit fields: the fourth byte unused
made = {
    # 16-bit samples whose two bytes differ, so that a swap shows
    "grey16.png": "convert grey.png -depth 16 -evaluate multiply 0.77 -define png:color-type=0 "
                  "PNG48:grey16.png",
    # netpbm writes a maxval of 15 or 3 as 4- or 2-bit grey
    "grey4.png": "pngtopam grey.png | pamdepth 15 | pnmtopng > grey4.png",
    "grey2.png": "pngtopam grey.png | pamdepth 3 | pnmtopng > grey2.png",
    "rgb16.png": "convert rgb.png -depth 16 -evaluate multiply 0.77 PNG48:rgb16.png",
    "rgba16.png": "convert rgba.png -depth 16 -evaluate multiply 0.77 PNG64:rgba16.png",
    "ga16.png": "convert ga.png -depth 16 -evaluate multiply 0.77 -define png:color-type=4 "
                "ga16.png",
    "interlaced.png": "convert rgb.png -interlace PNG interlaced.png",
    "progressive.jpg": "convert rgb.png -interlace plane -quality 85 progressive.jpg",
    "grey8.pgm": "pngtopam grey.png > grey8.pgm",
    "grey16.pgm": "pngtopam grey.png | pamdepth 65535 | pamfunc -multiplier=0.77 > grey16.pgm",
    "rgb8.ppm": "pngtopam rgb.png > rgb8.ppm",
    "rgb16.ppm": "pngtopam rgb.png | pamdepth 65535 | pamfunc -multiplier=0.77 > rgb16.ppm",
    "plain.ppm": "pngtopam rgb.png | pnmtopnm -plain > plain.ppm",
    "rgba.pam": "pngtopam -alphapam rgba.png > rgba.pam",
    "grey.pam": "pngtopam grey.png | pamtopam > grey.pam",
    "bits.pbm": "pngtopam grey1.png > bits.pbm",
    "rgba32v5.bmp": "convert rgba.png BMP:rgba32v5.bmp",
    "rgb565.bmp": "convert rgb.png -define bmp:subtype=RGB565 BMP:rgb565.bmp",
    "rgb555.bmp": "convert rgb.png -define bmp:subtype=RGB555 BMP:rgb555.bmp",
}
for name, cmd in made.items():
    sh(cmd)
rgb_of_pal8 = list(Image.open("pal8.png").convert("RGB").getdata())

# name, reference decoder, channels, bits, has a palette
cases = [
    ("grey.png", "pillow", 1, 8, 0), ("grey16.png", "magick", 1, 16, 0),
    ("grey4.png", "pillow", 1, 8, 0), ("grey2.png", "pillow", 1, 8, 0),
    ("grey1.png", "pillow", 1, 8, 0), ("pal1.png", "pillow", 3, 8, 1),
    ("pal8.png", "pillow", 3, 8, 1), ("pal4.png", "pillow", 3, 8, 1),
    ("rgb.png", "pillow", 3, 8, 0), ("rgba.png", "pillow", 4, 8, 0),
    ("ga.png", "pillow", 2, 8, 0), ("rgb16.png", "magick", 3, 16, 0),
    ("rgba16.png", "magick", 4, 16, 0), ("ga16.png", "magick", 2, 16, 0),
    ("interlaced.png", "pillow", 3, 8, 0),
    ("rgb.jpg", "pillow", 3, 8, 0), ("grey.jpg", "pillow", 1, 8, 0),
    ("progressive.jpg", "pillow", 3, 8, 0),
    ("grey8.pgm", "pillow", 1, 8, 0), ("grey16.pgm", "magick", 1, 16, 0),
    ("rgb8.ppm", "pillow", 3, 8, 0), ("rgb16.ppm", "magick", 3, 16, 0),
    ("plain.ppm", "magick", 3, 8, 0), ("rgba.pam", "magick", 4, 8, 0),
    ("grey.pam", "magick", 1, 8, 0), ("bits.pbm", "pillow", 1, 8, 0),
    ("rgb24.bmp", "pillow", 3, 8, 0), ("rgba32.bmp", "pillow", 3, 8, 0),
    ("rgba32v5.bmp", "pillow", 4, 8, 0), ("rgb565.bmp", "pillow", 3, 8, 0),
    ("rgb555.bmp", "pillow", 3, 8, 0), ("pal8.bmp", "pillow", 3, 8, 1),
]

for name, ref, ch, bits, indexed in cases:
    got = ours(name)
    if "refused" in got:
        fail("%s: refused (%d)" % (name, got["refused"]))
        continue
    shape = (got["w"], got["h"], got["ch"], got["bits"], got["indexed"])
    if shape != (W, H, ch, bits, indexed):
        fail("%s: read as %s, not %s" % (name, shape, (W, H, ch, bits, indexed)))
        continue
    if ref == "pillow":
        mode, want, pal = pillow(name)
        if pal is not None:
            if got["index"] != [v[0] for v in want]:
                fail(name + ": indices differ from Pillow's")
            if got["pal"][:len(pal)] != pal[:256]:
                fail(name + ": palette differs from Pillow's")
            want = [pal[v[0]] for v in want]
        want = [v[:ch] for v in want]
    else:
        fmt = {1: "r", 2: "ra", 3: "rgb", 4: "rgba"}[ch]
        want = magick16(name, fmt)
        if bits == 8:
            want = [tuple((s + 128) // 257 for s in v) for v in want]
    bad = sum(1 for a, b in zip(got["px"], want) if a != b)
    if bad or len(want) != W * H:
        i = next((i for i, (a, b) in enumerate(zip(got["px"], want)) if a != b), 0)
        fail("%s: %d of %d pixels differ from %s's (first at %d: %s, not %s)" %
             (name, bad, W * H, ref, i, got["px"][i], want[i] if want else None))
    # The depth: a grey picture's value; a colour's luminance as Pillow's
    # conversion to grey gives it, or ImageMagick's Rec. 601 luma at 16 bits;
    # with alpha, over black (a transparent pixel is far). Alpha was once
    # ignored here; the depth of pictures with alpha is checked against that.
    depth = got["depth"]
    top = 255 if bits == 8 else 65535
    alpha = [v[ch - 1] / top for v in got["px"]] if ch in (2, 4) else [1] * len(depth)
    if ch <= 2:
        want_d = [round(v[0] * (257 if bits == 8 else 1) * a) for v, a in zip(got["px"], alpha)]
        bad = sum(1 for a, b in zip(depth, want_d) if abs(a - b) > 1)
    elif ref == "pillow":
        d8 = [(d * 255 + 32767) // 65535 for d in depth]
        want_d = [v * a for v, a in zip(pillow_luma(name), alpha)]
        bad = sum(1 for a, b in zip(d8, want_d) if abs(a - b) > 1.5)
    else:  # Rec. 601 luma of ImageMagick's samples
        ref16 = magick16(name, "rgb")
        want_d = [(0.299 * r + 0.587 * g + 0.114 * b) * a for (r, g, b), a in zip(ref16, alpha)]
        bad = sum(1 for a, b in zip(depth, want_d) if abs(a - b) > 2.5)
    if bad:
        fail("%s: the depth of %d pixels is wrong" % (name, bad))
    print("ok: " + name)


# ---- the writers ----------------------------------------------------------------------


def write(*args):
    r = subprocess.run([dump] + list(args), stdout=subprocess.PIPE)
    if r.returncode != 0:
        fail("image_dump %s: exit %d, %s" % (" ".join(args), r.returncode, r.stdout))
    return r.returncode == 0


rgb = list(Image.open("rgb.png").getdata())
for out in ("w24.png", "w24.bmp"):  # true colour: every pixel as it was
    if write("--write", out, "rgb.png"):
        im = Image.open(out)
        if im.mode != "RGB" or list(im.getdata()) != rgb:
            fail(out + ": Pillow reads other colours than were written")
for out in ("w8.png", "w8.bmp"):  # 256 colours or fewer: kept exactly, in a palette file
    if write("--write8", out, "pal8.png"):
        im = Image.open(out)
        if im.mode != "P" or list(im.convert("RGB").getdata()) != rgb_of_pal8:
            fail(out + ": not pal8.png's colours in a palette file")
# Mapping to a palette: the palette's own colours exactly; others to a colour
# nearly as close as the nearest.
pal_rgb = Image.open("pal8.png").convert("RGB")
for out in ("m8.png", "m8.bmp"):
    if write("--remap", out, "rgb.png", "pal4.png"):
        im = Image.open(out)
        p = Image.open("pal4.png").getpalette()[:48]
        pal = [tuple(p[3 * i:3 * i + 3]) for i in range(16)]
        got = list(im.convert("RGB").getdata())
        dist = lambda a, b: sum((a[c] - b[c]) ** 2 for c in range(3)) ** 0.5
        near = sum(min(dist(c, q) for q in pal) for c in rgb)
        chosen = sum(dist(c, g) for c, g in zip(rgb, got))
        if im.mode != "P" or any(g not in pal for g in got):
            fail(out + ": colours outside pal4.png's palette")
        elif chosen > 1.1 * near:
            fail("%s: %.0f from the picture, the nearest colours %.0f" % (out, chosen, near))
    if write("--remap", "m8self.png", "pal4.png", "pal4.png"):
        if list(Image.open("m8self.png").convert("RGB").getdata()) != \
                list(Image.open("pal4.png").convert("RGB").getdata()):
            fail("a palette picture mapped to its own palette changed")

# ---- the classic mode, end to end ------------------------------------------------------


def run(bg, d, out):
    r = subprocess.run([tool, "-o", out, bg, d], stderr=subprocess.PIPE,
                       env=dict(os.environ, LC_ALL="C"))
    if r.returncode != 0:
        fail("%s %s: exit %d: %s" % (bg, d, r.returncode, r.stderr.decode().strip()))
    return r.returncode == 0


def rgb_of(name):
    return list(Image.open(name).convert("RGB").getdata())


def shape(name, w, h, near):
    """A depth map: a box and a sphere-ish bump over a far plane, 8-bit grey."""
    im = Image.new("L", (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            v = 0
            if w // 8 < x < w // 3 and h // 4 < y < 3 * h // 4:
                v = near
            dx, dy = x - 2 * w // 3, y - h // 2
            r2 = dx * dx + dy * dy
            if r2 < (h // 3) ** 2:
                v = max(v, int(near * (1 - r2 / (h // 3) ** 2)))
            px[x, y] = v
    im.save(name)


TW, DW, DH = 160, 300, 120
shape("depth.png", DW, DH, 250)
Image.open("depth.png").save("depth_ramp.bmp")  # 8-bit, grey ramp: index = grey
tex = Image.new("RGB", (TW, DH))
tp = tex.load()
for y in range(DH):
    for x in range(TW):
        # smooth waves and stripes, as a photograph-like texture has
        tp[x, y] = (128 + int(100 * math.sin(x / 9.0) * math.cos(y / 13.0)),
                    (x * 3 + y) % 256, 255 - (x + 2 * y) % 256 if (x // 20 + y // 20) % 2 else 60)
tex.quantize(256).save("tex_pal.bmp")
tex.quantize(256).convert("RGB").save("tex_few.png")  # the same 256 colours, no palette
tex.save("tex.jpg", quality=92)

# A grey PNG map gives the file that its grey-ramp BMP gives.
if run("tex_pal.bmp", "depth.png", "a.bmp") and run("tex_pal.bmp", "depth_ramp.bmp", "b.bmp"):
    if open("a.bmp", "rb").read() != open("b.bmp", "rb").read():
        fail("classic: depth.png and its grey-ramp BMP give different files")
# A 16-bit map gives what ImageMagick's 8-bit rounding of it gives.
# A 16-bit map is rounded to 8 bits (v * 255 / 65535) and gives the file its
# rounded copy gives.
sh("convert depth.png -depth 16 -evaluate multiply 0.997 -define png:color-type=0 "
   "PNG48:depth16.png")
d16 = magick16("depth16.png", "r")
rounded = Image.new("L", (DW, DH))
rounded.putdata([(v[0] * 255 + 32767) // 65535 for v in d16])
rounded.save("depth16to8.png")
if run("tex_pal.bmp", "depth16.png", "c.bmp") and run("tex_pal.bmp", "depth16to8.png", "d.bmp"):
    if open("c.bmp", "rb").read() != open("d.bmp", "rb").read():
        fail("classic: a 16-bit map and its 8-bit rounding give different files")
# A palette PNG map of greys in shuffled order: its grey values, not its indices.
g = Image.open("depth.png")
shuffled = [(i * 97) % 256 for i in range(256)]  # index i shows grey shuffled[i]
inverse = {v: i for i, v in enumerate(shuffled)}
pm = Image.new("P", g.size)
pm.putpalette([c for v in shuffled for c in (v, v, v)])
pm.putdata([inverse[v] for v in g.getdata()])
pm.save("depth_pal.png")
if run("tex_pal.bmp", "depth_pal.png", "e.bmp"):
    if open("e.bmp", "rb").read() != open("a.bmp", "rb").read():
        fail("classic: a palette PNG map does not take its colours' grey values")
# An RGB PNG or 24-bit BMP texture of 256 colours or fewer keeps its colours exactly.
Image.open("tex_few.png").save("tex_few24.bmp")
for t in ("tex_few.png", "tex_few24.bmp"):
    if run(t, "depth.png", "f.bmp"):
        if rgb_of("f.bmp") != rgb_of("a.bmp"):
            fail("classic: %s's stereogram has other colours than tex_pal.bmp's" % t)
# A JPEG texture of many colours is reduced to 256; over a flat map the
# stereogram is the texture tiled, starting at column h = (DW + TW) / 2.
Image.new("L", (DW, DH)).save("flat.png")
if run("tex.jpg", "flat.png", "g.bmp"):
    out = Image.open("g.bmp")
    if out.mode != "P" or out.size != (DW + TW, DH):
        fail("classic: the JPEG texture's stereogram is %s %s" % (out.mode, out.size))
    else:
        got = rgb_of("g.bmp")
        want = list(Image.open("tex.jpg").convert("RGB").getdata())
        start = (DW + TW) // 2
        err = n = 0
        for y in range(DH):
            for x in range(DW + TW):
                a, b = got[y * (DW + TW) + x], want[y * TW + (start + x) % TW]
                err += sum(abs(a[c] - b[c]) for c in range(3))
                n += 3
        # No worse than Pillow's own reduction of the same picture to 256 colours.
        jpeg = Image.open("tex.jpg").convert("RGB")
        pil = list(jpeg.quantize(256).convert("RGB").getdata())
        perr = sum(abs(a[c] - b[c]) for a, b in zip(pil, jpeg.getdata()) for c in range(3))
        perr /= 3 * TW * DH
        if err / n > perr:
            fail("classic: the reduced JPEG texture is %.2f levels off on average, Pillow's "
                 "reduction %.2f" % (err / n, perr))
        print("ok: JPEG texture reduced, mean error %.2f levels (Pillow's %.2f)" % (err / n, perr))
if run("tex.jpg", "depth.png", "h.bmp"):
    sh("convert h.bmp h.png")  # to look at

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("all kinds read as Pillow and ImageMagick read them")
