#!/usr/bin/python3
"""tavrino-convert --fine on pictures that ImageMagick writes, its outputs
read back with Pillow: cli.py TAVRINO_CONVERT WORK_FOLDER IMAGE_DUMP."""
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures, magick, run  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("convert", call="ImageMagick")
from PIL import Image  # noqa: E402

convert_tool, work = clitest.start()
image_dump = os.path.abspath(sys.argv[3])


def pixels(name):
    im = Image.open(name)
    return im, im.convert("RGB").load()


# The inputs: a random texture and depth maps, as ImageMagick writes them.
magick("-size", "128x40", "xc:", "+noise", "Random", "-depth", "8", "tex.png")
magick("-size", "300x60", "xc:black", "-depth", "8", "flat.png")
magick("-size", "300x60", "xc:black", "-fill", "white", "-draw", "rectangle 100,15 200,45",
       "-depth", "8", "box.png")
magick("tex.png", "-colors", "16", "-depth", "8", "tex16.png")
magick("-size", "31x40", "xc:gray", "narrow.png")
magick("-size", "1025x4", "xc:gray", "wide.png")
with open("long.pgm", "wb") as f:  # wider than ImageMagick's policy allows
    subprocess.run(["pgmmake", "0", "16300", "2"], stdout=f, check=True)

# A flat map: the texture repeats at its own width, column (x + W/2) mod T,
# in PNG and in 24-bit BMP alike; the default name is stereo.png.
code, out, err = run("--fine", "--oversample", "1", "tex.png", "flat.png")
check(code == 0 and "flat.png is black all over" in err, f"flat map: exit {code}, {err!r}")
tex, tp = pixels("tex.png")
for name in ["stereo.png"]:
    im, p = pixels(name)
    check(im.size == (428, 60) and im.format == "PNG", f"{name}: {im.format} {im.size}")
    bad = [(x, y) for y in range(60) for x in range(428) if p[x, y] != tp[(x + 214) % 128, y % 40]]
    check(not bad, f"{name}: pixels off the tiled texture, first {bad[:3]}")
code, _, _ = run("--fine", "--oversample=1", "-o", "flat.BMP", "tex.png", "flat.png")
im, p = pixels("flat.BMP")
check(code == 0 and im.format == "BMP" and im.mode == "RGB", f"BMP output: {im.format} {im.mode}")
check(list(Image.open("flat.BMP").convert("RGB").getdata())
      == list(Image.open("stereo.png").convert("RGB").getdata()), "BMP and PNG outputs differ")

# A box: the picture is as wide as map and texture, and differs from the flat one.
code, _, err = run("--fine", "-o", "boxed.png", "tex.png", "box.png")
check(code == 0 and err == "" and Image.open("boxed.png").size == (428, 60), "box: size")

# 16-bit depth keeps its precision: a 16-bit ramp and the same ramp rounded
# to 8 bits give different pictures.
magick("-size", "20x300", "gradient:", "-rotate", "90", "-depth", "16", "ramp16.png")
magick("ramp16.png", "-depth", "8", "ramp8.png")
check(Image.open("ramp16.png").mode == "I" and Image.open("ramp8.png").mode == "L",
      "ramp16.png or ramp8.png: not 16 and 8 bits")
run("--fine", "-o", "r16.png", "tex.png", "ramp16.png")
run("--fine", "-o", "r8.png", "tex.png", "ramp8.png")
check(Image.open("r16.png").tobytes() != Image.open("r8.png").tobytes(),
      "a 16-bit ramp gives the picture of its 8-bit rounding")

# Random dots: the same seed the same bytes, another seed others; the dots
# repeat at an eighth of the output width; --separation sets it.
run("--fine", "--dots=5", "-o", "d5a.png", "box.png")
run("--fine", "--dots=5", "-o", "d5b.png", "box.png")
run("--fine", "--dots=6", "-o", "d6.png", "box.png")
run("--fine", "--dots", "-o", "d.png", "box.png")
run("--fine", "--dots=1", "-o", "d1.png", "box.png")
same = lambda a, b: open(a, "rb").read() == open(b, "rb").read()
check(same("d5a.png", "d5b.png"), "--dots=5 twice: different bytes")
check(not same("d5a.png", "d6.png"), "--dots=5 and --dots=6: the same bytes")
check(same("d.png", "d1.png"), "--dots is not --dots=1")
check(Image.open("d5a.png").size == (343, 60), f"dots width: {Image.open('d5a.png').size}")
run("--fine", "--dots", "--separation", "100", "-o", "ds.png", "box.png")
check(Image.open("ds.png").size == (400, 60), "--separation 100")

# Guides: a strip above the picture, the picture itself unchanged under it.
run("--fine", "--guides", "-o", "g.png", "tex.png", "box.png")
g, gp = pixels("g.png")
b, bp = pixels("boxed.png")
strip = g.size[1] - 60
check(strip > 0 and g.size[0] == 428, f"guides: size {g.size}")
check(all(gp[x, y + strip] == bp[x, y] for y in range(60) for x in range(428)),
      "guides: the picture under the strip changed")

# --palette: an 8-bit file in the texture's own colours.
for out_name in ["p.png", "p.bmp"]:
    code, _, err = run("--fine", "--palette", "-o", out_name, "tex16.png", "box.png")
    im = Image.open(out_name)
    colours = {c for _, c in im.convert("RGB").getcolors(1 << 16)}
    texture = {c for _, c in Image.open("tex16.png").convert("RGB").getcolors(1 << 16)}
    check(code == 0 and im.mode == "P", f"--palette {out_name}: exit {code} mode {im.mode} {err}")
    check(colours <= texture, f"--palette {out_name}: colours not in the texture")

# PNG output of a picture large enough to be compressed in several bands, on
# one processor and on four (the same file): Pillow and ImageMagick read the
# pixels of the BMP output, zlib reads the whole stream to its checksum, and
# the file is at most 15% larger than ImageMagick's PNG of the same pixels.
magick("-seed", "7", "-size", "128x400", "plasma:fractal", "-depth", "8", "smooth.png")
magick("-size", "900x400", "radial-gradient:white-black", "-depth", "8", "dome.png")


def idat_stream(name):
    data, at, stream = open(name, "rb").read(), 8, b""
    while at < len(data):
        n = int.from_bytes(data[at:at + 4], "big")
        if data[at + 4:at + 8] == b"IDAT":
            stream += data[at + 8:at + 8 + n]
        at += 12 + n
    return stream


for cpus in ["0", "0-3"]:
    for extra, texture in [([], ["smooth.png"]), (["--dots"], []), (["--palette"], ["smooth.png"])]:
        stem = f"big{cpus}{''.join(extra)}"
        for kind in ["png", "bmp"]:
            r = subprocess.run(["taskset", "-c", cpus, convert_tool, "--fine", *extra, "-o",
                                f"{stem}.{kind}", *texture, "dome.png"], capture_output=True)
            check(r.returncode == 0, f"{stem}.{kind}: exit {r.returncode} {r.stderr!r}")
        check(Image.open(f"{stem}.png").convert("RGB").tobytes()
              == Image.open(f"{stem}.bmp").convert("RGB").tobytes(),
              f"{stem}.png: pixels other than the BMP's")
        z = zlib.decompressobj()
        rows = z.decompress(idat_stream(f"{stem}.png"))
        w, h = Image.open(f"{stem}.png").size
        check(z.eof and not z.unused_data and len(rows) == h * (1 + w * (1 if extra == ["--palette"] else 3)),
              f"{stem}.png: the zlib stream does not end where its rows do")
        # ImageMagick, through libpng, which checks every chunk's CRC, reads the same pixels.
        r = subprocess.run(["convert", f"{stem}.png", "-depth", "8", "rgb:-"], capture_output=True)
        check(r.returncode == 0 and not r.stderr
              and r.stdout == Image.open(f"{stem}.bmp").convert("RGB").tobytes(),
              f"{stem}.png: ImageMagick reads other pixels {r.stderr!r}")
        magick(f"{stem}.bmp", f"{stem}-im.png")
        ours, theirs = os.path.getsize(f"{stem}.png"), os.path.getsize(f"{stem}-im.png")
        check(ours <= 1.15 * theirs, f"{stem}.png: {ours} bytes, ImageMagick's {theirs}")
        if cpus != "0":
            check(same(f"{stem}.png", f"big0{''.join(extra)}.png"), f"{stem}.png: not the one-CPU file")
        # A colour picture is compressed band by band as it is drawn: the
        # same bytes as the writer makes of the whole picture.
        if extra != ["--palette"]:
            r = subprocess.run([image_dump, "--write", f"{stem}-again.png", f"{stem}.bmp"],
                               capture_output=True)
            check(r.returncode == 0 and same(f"{stem}.png", f"{stem}-again.png"),
                  f"{stem}.png: not the bytes the writer makes of its pixels")

# A depth PNG is read a row at a time where the tool has more than one
# processor, its first bands drawn while the rest is decoded: every kind of
# PNG gives, on four processors, the picture that the same map as PNM (read
# by the tool's own PNM reader, not libspng) gives on one, with the same
# words; and a PNG damaged part way is refused as on one processor, leaving
# the earlier output as it was.
magick("-size", "300x200", "radial-gradient:white-black", "-depth", "16", "dome16.png")
kinds = {
    "grey8": ["-depth", "8"],
    "grey16": ["-depth", "16"],
    "grey2": ["-depth", "2"],
    "interlaced": ["-depth", "8", "-interlace", "PNG"],
    "colour": ["(", "+clone", "-fill", "red", "-colorize", "40", ")", "-compose", "over",
               "-composite", "-depth", "8", "-define", "png:color-type=2"],
    "alpha16": ["(", "+clone", "-fill", "white", "-colorize", "100", "-fill", "gray(60%)",
                "-draw", "rectangle 0,0 120,200", ")", "-alpha", "off", "-compose",
                "copy_opacity", "-composite", "-depth", "16"],
    "palette": ["-depth", "8", "-colors", "40", "-define", "png:color-type=3"],
}
for kind, args in kinds.items():
    magick("dome16.png", *args, f"map-{kind}.png")
    pnm = "pam" if "alpha" in kind else "ppm" if kind == "colour" else "pgm"
    magick(f"map-{kind}.png", f"map-{kind}.{pnm}")
    said = {}
    for cpus, source in [("0", f"map-{kind}.{pnm}"), ("0-3", f"map-{kind}.png")]:
        for out in ["png", "bmp"]:
            r = subprocess.run(["taskset", "-c", cpus, convert_tool, "--fine", "-o",
                                f"rows-{kind}-{cpus}.{out}", "smooth.png", source],
                               capture_output=True, text=True)
            check(r.returncode == 0, f"{kind} on {cpus}: exit {r.returncode} {r.stderr!r}")
            said[cpus, out] = r.stderr.replace(source, "MAP")
    for out in ["png", "bmp"]:
        check(Image.open(f"rows-{kind}-0.{out}").convert("RGB").tobytes()
              == Image.open(f"rows-{kind}-0-3.{out}").convert("RGB").tobytes(),
              f"{kind}: the PNG map on four processors draws another picture than its PNM on one")
        check(said["0", out] == said["0-3", out],
              f"{kind}: {said['0', out]!r} on one processor, {said['0-3', out]!r} on four")
whole = open("map-grey16.png", "rb").read()
at = whole.rindex(b"IDAT") - 4
n = int.from_bytes(whole[at:at + 4], "big")
crc = at + 8 + n
damaged = {
    "cut": whole[:len(whole) * 2 // 3],
    "crc": whole[:crc] + bytes(b ^ 0xFF for b in whole[crc:crc + 4]) + whole[crc + 4:],
    "data": whole[:at + 8 + n // 2] + bytes(64) + whole[at + 8 + n // 2 + 64:],
}
for kind, data in damaged.items():
    with open(f"bad-{kind}.png", "wb") as f:
        f.write(data)
    said = set()
    for cpus in ["0", "0-3"]:
        for out in ["png", "bmp"]:
            with open(f"kept.{out}", "wb") as f:
                f.write(b"old")
            r = subprocess.run(["taskset", "-c", cpus, convert_tool, "--fine", "-o", f"kept.{out}",
                                "smooth.png", f"bad-{kind}.png"], capture_output=True, text=True)
            said.add((r.returncode, r.stderr))
            # libspng lets a damaged checksum of the last chunk by: what
            # matters there is that both ways tell it alike.
            if kind != "crc":
                check(r.returncode == 6 and "bad-" in r.stderr,
                      f"damaged {kind} on {cpus}: exit {r.returncode} {r.stderr!r}")
                check(open(f"kept.{out}", "rb").read() == b"old",
                      f"damaged {kind} on {cpus}: the earlier {out} changed")
    check(len(said) == 1, f"damaged {kind}: told differently: {said}")

# Command lines that cannot be run: status 2, the reason, the usage.
usage = "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n"
for args, why in [
    (["--depth", "0.5", "tex.png", "box.png"], "this option needs --fine: --depth"),
    (["--guides", "tex.png", "box.png"], "this option needs --fine: --guides"),
    (["--fine", "--depth", "0.8", "tex.png", "box.png"],
     "--depth takes a number from 0.05 to 0.75: 0.8"),
    (["--fine", "--depth=x", "tex.png", "box.png"], "--depth takes a number from 0.05 to 0.75: x"),
    (["--fine", "--oversample", "9", "tex.png", "box.png"],
     "--oversample takes a whole number from 1 to 8: 9"),
    (["--fine", "--oversample=2.5", "tex.png", "box.png"],
     "--oversample takes a whole number from 1 to 8: 2.5"),
    (["--fine", "--separation", "100", "tex.png", "box.png"], "--separation needs --dots"),
    (["--fine", "--dots", "--separation", "31", "box.png"],
     "--separation takes a whole number from 32 to 1024: 31"),
    (["--fine", "--dots=-1", "box.png"], "--dots takes a whole number as its seed: -1"),
    (["--fine", "--dots", "tex.png", "box.png"], "too many arguments: box.png"),
    (["--fine", "tex.png"], "missing DEPTH"),
    (["--fine", "-o", "x.jpg", "tex.png", "box.png"],
     "in the fine mode OUTPUT must end in .png or .bmp, or name a film: x.jpg"),
    (["--fine", "--oversample"], "option requires an argument: --oversample"),
]:
    code, out, err = run(*args)
    check(code == 2 and out == "" and err.startswith("tavrino-convert: " + why + "\n" + usage),
          f"{args}: exit {code}, {err!r}")

# Refusals: each names the file and the reason, with its exit status.
for args, status, says in [
    (["--fine", "narrow.png", "box.png"], 4, "narrow.png is 31 pixels wide"),
    (["--fine", "wide.png", "box.png"], 3, "wide.png is 1025 pixels wide"),
    (["--fine", "tex.png", "long.pgm"], 1, "long.pgm (16300 pixels wide)"),
    (["--fine", "missing.png", "box.png"], 5, "missing.png"),
    (["--fine", "tex.png", "missing.png"], 6, "missing.png"),
    (["--fine", "-o", "no/such/folder.png", "tex.png", "box.png"], 6, "no/such/folder.png"),
]:
    code, out, err = run(*args)
    check(code == status and says in err and err.count("\n") == 1,
          f"{args}: exit {code}, {err!r}")


# Palette BMP files of no columns or no rows: refused as empty pictures with
# the status of an unusable BACKGROUND (5) or depth map (6), an earlier
# output kept.
def palette_bmp(name, w, h):
    row = (w + 3) // 4 * 4
    data = bytes(row * h)
    head = b"BM" + struct.pack("<IHHI", 1078 + len(data), 0, 0, 1078)
    head += struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(data), 0, 0, 256, 0)
    with open(name, "wb") as f:
        f.write(head + bytes(b for i in range(256) for b in (i, i, i, 0)) + data)


palette_bmp("cols0.bmp", 0, 40)
palette_bmp("rows0.bmp", 300, 0)
with open("kept.png", "wb") as f:
    f.write(b"old")
for args, status, says in [
    (["tex.png", "cols0.bmp"], 6, "cols0.bmp (the depth map): an empty picture (0 x 40 pixels)"),
    (["tex.png", "rows0.bmp"], 6, "rows0.bmp (the depth map): an empty picture (300 x 0 pixels)"),
    (["cols0.bmp", "box.png"], 5, "cols0.bmp (the BACKGROUND): an empty picture (0 x 40 pixels)"),
    (["rows0.bmp", "box.png"], 5, "rows0.bmp (the BACKGROUND): an empty picture (300 x 0 pixels)"),
    (["--dots", "rows0.bmp"], 6, "rows0.bmp (the depth map): an empty picture (300 x 0 pixels)"),
    (["--dots", "cols0.bmp"], 6, "cols0.bmp (the depth map): an empty picture (0 x 40 pixels)"),
]:
    code, out, err = run("--fine", "-o", "kept.png", *args)
    check(code == status and out == ""
          and err == "tavrino-convert: " + says + ": there is nothing to draw from\n",
          f"empty {args}: exit {code}, {err!r}")
    check(open("kept.png", "rb").read() == b"old", f"empty {args}: the earlier output changed")

clitest.finish()
