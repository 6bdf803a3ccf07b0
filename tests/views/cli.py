#!/usr/bin/python3
"""tavrino-convert --anaglyph, --pair, --wiggle and --swap: how far apart the
two views show the far plane and a near box, measured from the files as
Pillow reads them: cli.py TAVRINO_CONVERT WORK_FOLDER."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures, magick  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("convert", call="ImageMagick")
from PIL import Image  # noqa: E402

convert_tool, work = clitest.start()
run = clitest.run_err


W, H, T, MU = 400, 200, 100, 0.4
FAR = T * MU / (2 - MU)  # how far apart the views show the far plane: 25 px
BOX = (60, 40, 130, 150)  # the nearest points, on the screen: 0 px
magick("-size", f"{W}x{H}", "xc:black", "-fill", "white", "-draw",
       "rectangle %d,%d %d,%d" % BOX, "-depth", "8", "map.png")
magick("-seed", "27", "-size", f"{T}x{H}", "xc:", "+noise", "Random", "-blur", "0x1", "-normalize",
       "-colorspace", "gray", "-depth", "8", "grey.png")
magick("-seed", "27", "-size", f"{T}x{H}", "xc:", "+noise", "Random", "-blur", "0x1.2", "-normalize",
       "-depth", "8", "texture.png")


def shift(a, b, x0, y0, x1, y1):
    """The shift k at which view b, k pixels along, best matches view a over
    the region (a's coordinates), by correlation; a and b are grey rows."""
    best, at = -2.0, None
    for k in range(-40, 41):
        xs, ys = [], []
        for y in range(y0, y1):
            for x in range(x0, x1):
                if 0 <= x + k < len(b[y]):
                    xs.append(a[y][x])
                    ys.append(b[y][x + k])
        n = len(xs)
        mx, my = sum(xs) / n, sum(ys) / n
        sxy = sum((p - mx) * (q - my) for p, q in zip(xs, ys))
        sxx = sum((p - mx) ** 2 for p in xs)
        syy = sum((q - my) ** 2 for q in ys)
        c = sxy / ((sxx * syy) ** 0.5 or 1)
        if c > best:
            best, at = c, k
    return at


def rows(im, box=None, channel=None):
    im = im.convert("RGB")
    if box:
        im = im.crop(box)
    w, h = im.size
    px = im.load()
    pick = (lambda p: p[channel]) if channel is not None else (lambda p: sum(p))
    return [[pick(px[x, y]) for x in range(w)] for y in range(h)]


def far_and_box(left, right, dx=0):
    """The views' shifts on the far plane (left of the box and right of it)
    and on the box; the map lies dx columns into the views."""
    far_a = shift(left, right, dx + 150, 60, dx + 190, 140)
    far_b = shift(left, right, dx + 260, 60, dx + 320, 140)
    box = shift(left, right, dx + 75, 60, dx + 115, 140)
    return far_a, far_b, box


def views_ok(name, left, right, expect_far, dx=0, tolerance=1):
    a, b, box = far_and_box(left, right, dx)
    print(f"{name}: far plane {a} and {b} px apart, the box {box}")
    check(abs(a - expect_far) <= tolerance and abs(b - expect_far) <= tolerance
          and abs(box) <= tolerance,
          f"{name}: far plane {a}, {b} px (want {expect_far:.1f}), box {box} (want 0)")


# An anaglyph: the red channel is the left eye's view, green the right's.
code, err = run("--anaglyph", "--depth", str(MU), "grey.png", "map.png")
check(code == 0 and err == "", f"--anaglyph: exit {code}: {err!r}")
im = Image.open("anaglyph.png")
check(im.format == "PNG" and im.size == (W, H), f"anaglyph.png: {im.format} {im.size}")
views_ok("anaglyph", rows(im, channel=0), rows(im, channel=1), FAR)

# Dubois's matrices keep a colour's hue within reach: a near, flat scene (both
# views alike) of pure blue stays blue, of pure red stays red, not grey.
magick("-size", f"{W}x{H}", "xc:white", "-depth", "8", "near.png")
for colour, strong in (("blue", 2), ("red", 0)):
    magick("-size", "64x64", f"xc:{colour}", "-depth", "8", f"{colour}.png")
    run("--anaglyph", "-o", f"a-{colour}.png", f"{colour}.png", "near.png")
    p = Image.open(f"a-{colour}.png").convert("RGB").getpixel((10, 10))
    check(p[strong] == max(p) and p[strong] > 150, f"anaglyph of {colour}: {p}")

# A pair: the left eye's view on the left; for crossed eyes on the right. The
# random dots are as wide as the map, and the far separation an eighth of the
# stereogram's width, as in the fine mode: 400 / 7 rounded, then 57.
for words, first, second in (([], "left", "right"), (["--cross-eyed"], "right", "left")):
    code, err = run("--pair", *words, "--dots=3", "--separation", str(T), "--depth", str(MU),
                    "-o", "pair.bmp", "map.png")
    check(code == 0 and err == "", f"--pair {words}: exit {code}: {err!r}")
    im = Image.open("pair.bmp")
    check(im.format == "BMP" and im.size == (2 * W, H), f"pair.bmp: {im.format} {im.size}")
    a, b = rows(im, (0, 0, W, H)), rows(im, (W, 0, 2 * W, H))
    views_ok(f"pair {words}", a, b, FAR if first == "left" else -FAR, 0)

# A wiggle: a GIF of the two views in turn, for ever.
code, err = run("--wiggle", "--depth", str(MU), "-o", "w.gif", "texture.png", "map.png")
check(code == 0 and err == "", f"--wiggle: exit {code}: {err!r}")
im = Image.open("w.gif")
check(im.format == "GIF" and im.size == (W, H) and im.n_frames == 2 and im.info.get("loop") == 0
      and im.info.get("duration") == 120,
      f"w.gif: {im.format} {im.size} {getattr(im, 'n_frames', 1)} frames {im.info}")
im.seek(0)
a = rows(im.convert("RGB"))
im.seek(1)
b = rows(im.convert("RGB"))
views_ok("wiggle", a, b, FAR)

# From a stereogram: revealed first, then the same views.
code, err = run("--fine", "--depth", str(MU), "-o", "sg.png", "texture.png", "map.png")
check(code == 0, f"drawing the stereogram: {code} {err!r}")
code, err = run("--anaglyph", "--reveal", "-o", "from-sg.png", "sg.png")
check(code == 0 and err == "", f"--anaglyph --reveal: exit {code}: {err!r}")
im = Image.open("from-sg.png")
check(im.size == (W + T, H), f"from-sg.png: {im.size}")
# The revealed far and nearest separations are the far plane's and the box's,
# not those of a few mismatches beyond them.
views_ok("anaglyph of a stereogram", rows(im, channel=0), rows(im, channel=1), FAR, T // 2)
code, err = run("--anaglyph", "--reveal", "-o", "none.png", "texture.png")
check(code == 7 and "no repeat found" in err and not os.path.exists("none.png"),
      f"--anaglyph --reveal of a texture: {code} {err!r}")

# The swap: a wall-eyed stereogram drawn again for crossed eyes, as large as
# it was, reveals the same box when read cross-eyed; and back again.
truth = Image.open("map.png").convert("L").load()


def agreement(name, left):
    px = Image.open(name).load()
    good = sum(1 for y in range(H) for x in range(W)
               if abs(px[x + left, y] / 65535 - truth[x, y] / 255) <= 0.1)
    return good / (W * H)


def median_depth(name, box):
    """The median revealed depth, 0 to 1, over a box of the map."""
    px = Image.open(name).load()
    x0, y0, x1, y1 = box
    v = sorted(px[x + T // 2, y] / 65535 for y in range(y0, y1) for x in range(x0, x1))
    return v[len(v) // 2]


# The swap keeps the depth as it was, however often it is done: the texture
# of seed 52 once left a few false matches beside the box, nearer than it,
# which the reveal took for the nearest depth, so that every swap drew the
# box a twentieth flatter.
magick("-seed", "52", "-size", f"{T}x{H}", "xc:", "+noise", "Random", "-blur", "0x1.2",
       "-normalize", "-depth", "8", "texture52.png")
code, err = run("--fine", "--depth", str(MU), "-o", "sg52.png", "texture52.png", "map.png")
check(code == 0, f"drawing the stereogram of seed 52: {code} {err!r}")
inside, outside = (70, 50, 120, 140), (200, 20, 380, 180)
for source, view, out in (("sg.png", [], "cross.png"), ("cross.png", ["--cross-eyed"], "wall.png"),
                          ("sg52.png", [], "cross52.png"),
                          ("cross52.png", ["--cross-eyed"], "wall52.png")):
    code, err = run("--swap", *view, "-o", out, source)
    check(code == 0 and err == "", f"--swap {view} {source}: exit {code}: {err!r}")
    check(Image.open(out).size == (W + T, H), f"{out}: {Image.open(out).size}")
    other = [] if view else ["--cross-eyed"]
    code, err = run("--reveal", *other, "-o", f"{out}.depth.png", out)
    share = agreement(f"{out}.depth.png", T // 2) if code == 0 else 0
    print(f"swap {source} -> {out}: {share:.3f} of the map within 0.1")
    check(share > 0.8, f"{out}: only {share:.3f} of the map revealed within 0.1")
    if code == 0:
        box, far = (median_depth(f"{out}.depth.png", b) for b in (inside, outside))
        check(box > 0.98 and far < 0.02, f"{out}: the box at depth {box:.3f}, the far plane {far:.3f}")
    code, err = run("--reveal", *view, "-o", f"{out}.wrong.png", out)
    share = agreement(f"{out}.wrong.png", T // 2) if code == 0 else 0
    check(share < 0.5, f"{out}: revealed the old way, it still matches ({share:.3f})")

# What the command line refuses.
for words, said in [
    (["--anaglyph", "--pair", "grey.png", "map.png"], "only one of --anaglyph, --pair"),
    (["--anaglyph", "--fine", "grey.png", "map.png"], "--fine does not go with"),
    (["--pair", "--guides", "grey.png", "map.png"], "does not go with --anaglyph, --pair or --wiggle: --guides"),
    (["--wiggle", "-o", "w.png", "grey.png", "map.png"], "must end in .gif: w.png"),
    (["--anaglyph", "-o", "a.gif", "grey.png", "map.png"], "must end in .png or .bmp: a.gif"),
    (["--anaglyph", "--reveal", "--depth", "0.3", "sg.png"], "does not go with --reveal: --depth"),
    (["--swap", "--reveal", "sg.png"], "--swap does not go with --reveal"),
    (["--swap", "--dots", "sg.png"], "does not go with --swap: --dots"),
    (["--swap", "sg.png", "map.png"], "too many arguments: map.png"),
    (["--pair", "--shaded", "grey.png", "map.png"], "--shaded does not go with"),
    (["--anaglyph", "map.png"], "missing DEPTH"),
    (["--swap"], "missing STEREOGRAM"),
]:
    code, err = run(*words)
    check(code == 2 and said in err, f"{words}: exit {code}, {err!r}")

clitest.finish("all view checks passed")
