#!/usr/bin/python3
"""Scenes through tavrino-convert: cli.py TAVRINO_CONVERT WORK_FOLDER. Words
and models become stereograms and the depth maps they save, read back with
netpbm's pngtopam; a given map is shaped; each damaged or hostile input is
named with its reason, exits 6 and leaves nothing behind."""
import base64
import json
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures  # noqa: E402,F401

clitest.need_tools("pngtopam", "pgmtopgm", call="netpbm")
tool, work = clitest.start(fresh=False)


def run(*args):
    return subprocess.run([tool, *args], capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C"))


def png(name):
    """A PNG through pngtopam: its width, height, maxval and samples."""
    raw = subprocess.run(["pngtopam", name], capture_output=True, check=True).stdout
    head, body = raw.split(b"\n", 3)[:3], raw.split(b"\n", 3)[3]
    w, h = map(int, head[1].split())
    maxval = int(head[2])
    if head[0] == b"P5":
        n = w * h
        fmt = ">%dH" % n if maxval > 255 else "%dB" % n
        return w, h, maxval, list(struct.unpack(fmt, body[: n * (2 if maxval > 255 else 1)]))
    return w, h, maxval, None


def stl(name, triangles, count=None):
    with open(name, "wb") as f:
        f.write(b"made here".ljust(80, b" "))
        f.write(struct.pack("<I", len(triangles) if count is None else count))
        for t in triangles:
            f.write(struct.pack("<3f", 0, 0, 0))
            for v in t:
                f.write(struct.pack("<3f", *v))
            f.write(b"\0\0")


CUBE = []
for axis in range(3):
    for side in (-1, 1):
        def corner(a, b):
            p = [0, 0, 0]
            p[axis], p[(axis + 1) % 3], p[(axis + 2) % 3] = side, a, b
            return tuple(p)
        CUBE += [(corner(-1, -1), corner(1, -1), corner(1, 1)),
                 (corner(-1, -1), corner(1, 1), corner(-1, 1))]


def gltf(name, uri):
    with open(name, "w") as f:
        json.dump({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                   "nodes": [{"mesh": 0}],
                   "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
                   "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3,
                                  "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]}],
                   "bufferViews": [{"buffer": 0, "byteLength": 36}],
                   "buffers": [{"byteLength": 36, "uri": uri}]}, f)


def indexed_gltf(name, tri):
    """A .gltf of a unit square's four corners and the triangles tri, whose
    indices are not checked against them."""
    pos = struct.pack("<12f", 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0)
    idx = struct.pack(f"<{len(tri)}I", *tri)
    with open(name[:-5] + ".bin", "wb") as f:
        f.write(pos + idx)
    with open(name, "w") as f:
        json.dump({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
                   "nodes": [{"mesh": 0}],
                   "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
                   "accessors": [{"bufferView": 0, "componentType": 5126, "count": 4,
                                  "type": "VEC3", "min": [0, 0, 0], "max": [1, 1, 0]},
                                 {"bufferView": 1, "componentType": 5125, "count": len(tri),
                                  "type": "SCALAR"}],
                   "bufferViews": [{"buffer": 0, "byteLength": len(pos)},
                                   {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx)}],
                   "buffers": [{"byteLength": len(pos) + len(idx),
                                "uri": os.path.basename(name[:-5]) + ".bin"}]}, f)


clitest.enter(work)
TRI = struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)

# Words over random dots: the stereogram and the 16-bit map it used.
r = run("--text", "Ab\\nЖ", "--size", "320x200", "--save-depth", "words.png", "-o", "w.png")
check(r.returncode == 0, f"words: exit {r.returncode}: {r.stderr}")
if r.returncode == 0:
    w, h, maxval, z = png("words.png")
    check((w, h, maxval) == (320, 200, 65535), f"words' map: {w}x{h} maxval {maxval}")
    check(max(z) == 65535 and z[0] == 0 and 0.05 < sum(v > 0 for v in z) / len(z) < 0.6,
          "words' map: letters near, the base far")
    sw, sh, _, _ = png("w.png")
    check(sh == 200 and sw > 320, f"words' stereogram is {sw}x{sh}")

# A cube turned, over a texture: the map is as --size says, the cube fills
# its middle, the corners lie far.
stl("cube.stl", CUBE)
with open("tex.pgm", "wb") as f:
    f.write(b"P5 64 64 255\n" + bytes((x * 37 + y * 11) % 256 for y in range(64) for x in range(64)))
r = run("--model", "cube.stl", "--view", "30,20,0", "--size", "200x150", "--save-depth", "cube.png",
        "-o", "c.png", "tex.pgm")
check(r.returncode == 0, f"cube: exit {r.returncode}: {r.stderr}")
if r.returncode == 0:
    w, h, _, z = png("cube.png")
    check((w, h) == (200, 150) and z[75 * 200 + 100] > 20000 and z[0] == 0 and z[-1] == 0,
          "cube's map: near in the middle, far at the corners")
    check(png("c.png")[:2] == (264, 150), f"cube's stereogram is {png('c.png')[:2]}")

# --size-of: the map as large as a picture netpbm made, words over dots and
# a model over a texture, as a still and as a film's frames.
subprocess.run("pgmramp -lr 180 90 > sized.pgm && pnmtopng sized.pgm > sized.png", shell=True,
               check=True)
for args, out, made in [
    (["--text", "Hi", "--size-of", "sized.pgm"], "sw.png", (212, 90)),
    (["--model", "cube.stl", "--size-of", "sized.png", "tex.pgm"], "sc.png", (244, 90)),
    (["--text", "Hi", "--scroll", "--frame-count", "2", "--size-of", "sized.png"], "sf%02d.png",
     (212, 90)),
]:
    r = run(*args, "--save-depth", "sized-z.png", "-o", out)
    check(r.returncode == 0, f"{args}: exit {r.returncode}: {r.stderr}")
    if r.returncode == 0:
        check(png("sized-z.png")[:2] == (180, 90), f"{args}: the map is {png('sized-z.png')[:2]}")
        still = out % 1 if "%" in out else out
        check(png(still)[:2] == made, f"{args}: the stereogram is {png(still)[:2]}, not {made}")

# Neither the stereogram nor the saved map may replace the picture that
# gives the size.
before = open("sized.png", "rb").read()
for args in (["-o", "sized.png"], ["--save-depth", "sized.png", "-o", "never.png"]):
    r = run("--text", "A", "--size-of", "sized.png", *args)
    check(r.returncode == 6 and "it is the depth map sized.png" in r.stderr
          and open("sized.png", "rb").read() == before and not os.path.exists("never.png"),
          f"{args} over the --size-of picture: {r.returncode} {r.stderr!r}")

# A glTF whose buffer lies beside it, named from another folder.
os.makedirs("models")
with open("models/tri.bin", "wb") as f:
    f.write(TRI)
gltf("models/tri.gltf", "tri.bin")
r = run("--model", "models/tri.gltf", "--size", "64x64", "-o", "g.png")
check(r.returncode == 0 and os.path.exists("g.png"), f"glTF beside its buffer: {r.stderr}")

# Shaping a given map: inverted, the saved map is 65535 less each value.
subprocess.run("pgmramp -lr 256 4 > ramp.pgm", shell=True, check=True)
r = run("--fine", "--invert", "--save-depth", "inv.png", "-o", "i.png", "tex.pgm", "ramp.pgm")
check(r.returncode == 0, f"invert: exit {r.returncode}: {r.stderr}")
if r.returncode == 0:
    w, h, _, z = png("inv.png")
    check(z[:256] == [65535 - x * 257 for x in range(256)], "the inverted ramp")

# The saved map may not replace an input: the BACKGROUND is left as it was.
shutil.copy("w.png", "bg.png")
before = open("bg.png", "rb").read()
r = run("--text", "A", "--size", "64x48", "--save-depth", "bg.png", "-o", "x.png", "bg.png")
check(r.returncode == 6 and "bg.png" in r.stderr and open("bg.png", "rb").read() == before
      and not os.path.exists("x.png"), f"--save-depth over BACKGROUND: {r.returncode} {r.stderr}")

# Each refusal: its file and reason on one line, status 6, nothing written.
stl("cut.stl", CUBE)
with open("cut.stl", "r+b") as f:
    f.truncate(84 + 50 * 12 - 7)
stl("huge.stl", CUBE[:1], count=2**31)
with open("nan.ply", "w") as f:
    f.write("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
            "property float z\nelement face 1\nproperty list uchar int vertex_indices\n"
            "end_header\n0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n")
with open("index.obj", "w") as f:
    f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n")
gltf("up.gltf", "../tri.bin")
gltf("url.gltf", "https://example.com/tri.bin")
gltf("gone.gltf", "gone.bin")
# One good triangle and one naming a corner the square does not have: the
# library would leave the second out and draw the rest.
indexed_gltf("index.gltf", [0, 1, 2, 1, 3, 22])
with open("notafont.ttf", "wb") as f:
    f.write(b"\0" * 500)
with open("sized.png", "rb") as f:
    cut = f.read()[:100]
with open("cut.png", "wb") as f:
    f.write(cut)
CASES = [
    (["--model", "cut.stl"], "cut.stl: the file ends before the model it announces is complete"),
    (["--model", "huge.stl"], "huge.stl: the file ends before the model it announces is complete"),
    (["--model", "nan.ply"], "nan.ply: a coordinate is not a number or is infinite"),
    (["--model", "index.obj"], "index.obj: a face names a vertex the file does not have"),
    (["--model", "up.gltf"], "up.gltf: the model points at a file outside its own folder"),
    (["--model", "url.gltf"], "url.gltf: the model points at a file outside its own folder"),
    (["--model", "gone.gltf"], "gone.gltf: a file the model needs in its folder is missing"),
    (["--model", "index.gltf"], "index.gltf: a face names a vertex the file does not have"),
    (["--model", "tex.pgm.stl"], "tex.pgm.stl: there is no such file"),
    (["--model", "tex.pgm"], "tex.pgm: not a model that can be read"),
    (["--text", "A", "--font", "none.ttf"], "none.ttf: there is no such file"),
    (["--text", "A", "--font", "notafont.ttf"], "notafont.ttf: not a font that can be read"),
    (["--text", " \\n "], "the text has no letter to show"),
    (["--text", "W" * 400, "--size", "120x60"], "the text does not fit a 120 x 60 map"),
    (["--text", "A", "--size-of", "none.png"], "none.png (the depth map): there is no such file"),
    (["--model", "cube.stl", "--size-of", "cut.png"],
     "cut.png (the depth map): a damaged PNG file"),
]
for args, said in CASES:
    before = set(os.listdir("."))
    r = run(*args, "--save-depth", "d.png", "-o", "out.png")
    line = " ".join(a[:20] for a in args)
    check(r.returncode == 6, f"{line}: exit {r.returncode}, not 6")
    check(r.stderr.startswith("tavrino-convert: " + said) and r.stderr.count("\n") == 1,
          f"{line}: said {r.stderr!r}")
    check(set(os.listdir(".")) == before, f"{line}: left {set(os.listdir('.')) - before}")

clitest.finish()
