#!/usr/bin/python3
"""tavrino-convert --reveal on stereograms drawn by the fine mode and by
pamstereogram, and on pictures that hold none; its maps read back with
Pillow: cli.py TAVRINO_CONVERT WORK_FOLDER."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures, magick  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("convert", "pamstereogram", "pnmpad")
from PIL import Image  # noqa: E402

convert_tool, work = clitest.start()
run = clitest.run_err


W, H, T = 400, 200, 100  # the map, and the far separation
MU = 0.4
# A raised box on a hemisphere: flat parts, a slope and steps. The true depth
# of every map pixel, 0 to 1.
magick("-size", f"{W}x{H}", "xc:black", "-fill", "gray(45%)", "-draw",
       "circle 200,100 200,15", "-fill", "white", "-draw", "rectangle 60,40 130,150",
       "-depth", "8", "map.png")
truth = Image.open("map.png").convert("L")
magick("-size", f"{T}x{H}", "xc:", "+noise", "Random", "-depth", "8", "dots.png")
# A texture with grain and colour, softened as a photograph's would be.
magick("-size", f"{T}x{H}", "xc:", "+noise", "Random", "-blur", "0x1.2", "-normalize", "-depth",
       "8", "texture.png")


def agreement(name, left, far_only=False):
    """The share of map pixels whose revealed depth is within 0.1 of the
    truth; the map lies left columns into the stereogram."""
    im = Image.open(name)
    check(im.mode in ("I;16", "I") and im.size == (W + 2 * left, H),
          f"{name}: {im.mode} {im.size}, not a 16-bit grey map as large as the stereogram")
    px, tp = im.load(), truth.load()
    good = 0
    for y in range(H):
        for x in range(W):
            if abs(px[x + left, y] / 65535 - tp[x, y] / 255) <= 0.1:
                good += 1
    return good / (W * H)


# The fine mode's stereograms, random dots and a texture, either way of
# viewing: revealed, most of the map comes back.
cases = [
    ("dots", ["--dots", "--separation", str(T)], []),
    ("texture", ["texture.png"], []),
    ("dots-cross", ["--dots", "--separation", str(T), "--cross-eyed"], ["--cross-eyed"]),
]
for name, make, view in cases:
    words = ["--fine", "--depth", str(MU), "-o", f"{name}-sg.png", *make]
    if "--dots" not in make:
        words = ["--fine", "--depth", str(MU), "-o", f"{name}-sg.png", *view, "texture.png"]
    code, err = run(*words, "map.png")
    check(code == 0, f"{name}: drawing exit {code}: {err}")
    code, err = run("--reveal", *view, "-o", f"{name}-depth.png", f"{name}-sg.png")
    check(code == 0 and err == "", f"{name}: reveal exit {code}: {err!r}")
    share = agreement(f"{name}-depth.png", T // 2) if code == 0 else 0
    print(f"{name}: {share:.3f} of the map within 0.1")
    check(share > 0.85, f"{name}: only {share:.3f} of the map revealed within 0.1")

# Viewed the wrong way the depth comes out inside out: far where it is near.
code, err = run("--reveal", "-o", "wrong-way.png", "dots-cross-sg.png")
share = agreement("wrong-way.png", T // 2) if code == 0 else 0
check(share < 0.5, f"a cross-eyed stereogram revealed wall-eyed matches the map ({share:.3f})")

# pamstereogram's, from the same map padded so that its far plane surrounds it;
# its separations follow its own geometry, so the check is the ordering: the
# box nearer than the hemisphere, nearer than the far plane.
magick("map.png", "map.pgm")
magick("dots.png", "-colorspace", "gray", "dots.pgm")
subprocess.run(f"pnmpad -black -left={T // 2} -right={T // 2} map.pgm > padded.pgm",
               shell=True, check=True)
subprocess.run("pamstereogram -quiet -patfile=dots.pgm -planes=70,100 padded.pgm"
               " | pamtopnm > pam.pnm", shell=True, check=True)
code, err = run("--reveal", "-o", "pam-depth.png", "pam.pnm")
check(code == 0, f"pamstereogram's: reveal exit {code}: {err}")
if code == 0:
    px = Image.open("pam-depth.png").load()
    box, dome, far = px[95 + T // 2, 95], px[200 + T // 2, 100 - 70 + 40], px[20 + T // 2, 10]
    check(box > dome > far, f"pamstereogram's: box {box}, hemisphere {dome}, far {far}")

# Surfaces that a window matches badly, each against its map: a steep bumpy
# one in the fine mode, as wide as the quality benchmark's, whose chains of
# three or four links match better than one link; pamstereogram's ridges 3
# pixels wide, whose pixels match the far plane too. The share of the map's
# pixels within 0.1 of their depth, the map's own lowest and highest values
# taken as far and near, as the reveal takes the farthest and the nearest.
magick("-size", "768x288", "xc:", "-fx", "0.5+0.39*sin(i/23)*sin(j/19)", "-depth", "8",
       "-colorspace", "gray", "bumps.pgm")
magick("-size", f"{W}x{H}", "xc:black", "-fill", "white", *[
    a for x in range(20, W - 20, 32) for a in ("-draw", f"rectangle {x},20 {x + 2},{H - 20}")],
    "-depth", "8", "ridges.pgm")
steep = [
    ("bumps", "bumps-sg.png", 64, ["--fine", "--dots", "--separation", "128", "--depth", "0.4941",
                                   "-o", "bumps-sg.png", "bumps.pgm"]),
    ("ridges", "ridges-sg.pnm", T // 2,
     f"pnmpad -black -left={T // 2} -right={T // 2} ridges.pgm > ridges-pad.pgm"
     " && pamstereogram -quiet -patfile=dots.pgm -planes=60,100 ridges-pad.pgm"
     " | pamtopnm > ridges-sg.pnm"),
]
for name, picture, left, make in steep:
    if isinstance(make, list):
        code, err = run(*make)
        check(code == 0, f"{name}: drawing exit {code}: {err}")
    else:
        subprocess.run(make, shell=True, check=True)
    code, err = run("--reveal", "-o", f"{name}-depth.png", picture)
    check(code == 0, f"{name}: reveal exit {code}: {err}")
    if code == 0:
        want = Image.open(f"{name}.pgm").convert("L")
        got, (mw, mh) = Image.open(f"{name}-depth.png").load(), want.size
        lo, hi = want.getextrema()
        want = want.load()
        good = sum(1 for y in range(mh) for x in range(mw)
                   if abs(got[x + left, y] / 65535 - (want[x, y] - lo) / (hi - lo)) <= 0.1)
        print(f"{name}: {good / (mw * mh):.3f} of the map within 0.1")
        check(good / (mw * mh) > 0.9, f"{name}: only {good / (mw * mh):.3f} of the map within 0.1")

# --shaded: a relief lit from the upper left: the box's left side, which
# faces the light, brighter than the far plane, and its right side darker.
code, err = run("--reveal", "--shaded", "-o", "shaded.png", "dots-cross-sg.png", "--cross-eyed")
check(code == 0, f"--shaded: exit {code}: {err}")
if code == 0:
    im = Image.open("shaded.png").convert("L")
    px = im.load()
    lit = max(px[x + T // 2, 95] for x in range(55, 66))
    shade = min(px[x + T // 2, 95] for x in range(125, 136))
    flat = px[20 + T // 2, 95]
    check(lit > flat > shade, f"--shaded: left side {lit}, far plane {flat}, right side {shade}")

# Pictures that hold no stereogram: "no repeat found", exit 7 and no file,
# even where an earlier map of that name stands.
magick("-size", "640x480", "xc:", "+noise", "Random", "-depth", "8", "noise.png")
magick("-size", "640x480", "plasma:fractal", "-depth", "8", "photo.png")
magick("rose:", "-resize", "640x480!", "-depth", "8", "rose.png")
magick("-size", "640x480", "xc:skyblue", "-depth", "8", "flat.png")
for picture in ("noise.png", "photo.png", "rose.png", "flat.png", "dots.png", "texture.png"):
    shutil.copy("dots-depth.png", "kept.png")
    before = open("kept.png", "rb").read()
    code, err = run("--reveal", "-o", "kept.png", picture)
    check(code == 7 and f"no repeat found in {picture}" in err,
          f"{picture}: exit {code}, {err!r}, not 'no repeat found'")
    check(open("kept.png", "rb").read() == before, f"{picture}: the earlier map was touched")

# What the command line refuses.
for words, said in [
    (["--reveal", "--depth", "0.3", "dots.png"], "does not go with --reveal: --depth"),
    (["--reveal", "--fine", "dots.png"], "--reveal does not go with --fine"),
    (["--reveal", "-o", "x.bmp", "dots.png"], "must end in .png: x.bmp"),
    (["--shaded", "texture.png", "map.png"], "--shaded needs --reveal"),
    (["--reveal", "a.png", "b.png"], "too many arguments: b.png"),
    (["--reveal"], "missing STEREOGRAM"),
]:
    code, err = run(*words)
    check(code == 2 and said in err, f"{words}: exit {code}, {err!r}")
code, err = run("--reveal", "missing.png")
check(code == 6 and "missing.png (the stereogram)" in err, f"a missing file: {code}, {err!r}")

clitest.finish("all reveal checks passed")
