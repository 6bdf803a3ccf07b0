#!/usr/bin/python3
"""tavrino-convert --fine with --dpi, --eye-sep, --distance and --print-width:
the repeats of flat pictures measured to a fraction of a pixel against the
viewing formula s = E z / (D + z), the far plane 45 cm behind the picture;
the resolution read back by Pillow and ImageMagick: cli.py TAVRINO_CONVERT
WORK_FOLDER."""
import math
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures, magick  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("convert", "identify", call="ImageMagick")
from PIL import Image  # noqa: E402

convert_tool, work = clitest.start()
run = clitest.run_err


FAR_DEPTH = 450  # mm behind the picture


def separation(z, e, d):
    return e * z / (d + z)


# A texture of one period of a sine across: one rising place a repeat, found
# to a small fraction of a pixel.
wave = Image.new("L", (64, 40))
for x in range(64):
    for y in range(40):
        wave.putpixel((x, y), round(127.5 + 110 * math.sin(2 * math.pi * (x + 0.5) / 64)))
wave.save("halves.png")
magick("-size", "1200x40", "xc:black", "-depth", "8", "far.png")
magick("-size", "1200x40", "xc:white", "-depth", "8", "near.png")


def period(name, row=20):
    """The repeat of a picture along a row: where it rises through mid-grey,
    to a fraction of a pixel, from the first such place to the last."""
    im = Image.open(name).convert("L")
    px = im.load()
    w = im.size[0]
    edges = []
    for x in range(w - 1):
        a, b = px[x, row], px[x + 1, row]
        if a < 127.5 <= b:
            edges.append(x + (127.5 - a) / (b - a))
    # The first repeat lies beside the map's edge; the rest are whole.
    edges = edges[1:-1]
    return (edges[-1] - edges[0]) / (len(edges) - 1)


# (sizes, eye separation and distance in mm, depth factor, dpi): the far
# plane's repeat and the nearest points' within 0.25 px of the formula.
cases = [
    (["--dpi", "150", "--eye-sep", "63mm", "--distance", "60cm"], 63, 600, 1 / 3, 150),
    (["--dpi", "96"], 63, 450, 1 / 3, 96),
    (["--dpi", "72", "--eye-sep", "2.5in", "--distance", "18in"], 63.5, 457.2, 1 / 3, 72),
    (["--dpi", "200", "--depth", "0.5", "--eye-sep", "6.5cm"], 65, 450, 0.5, 200),
]
for sizes, e, d, mu, dpi in cases:
    want_far = separation(FAR_DEPTH, e, d) * dpi / 25.4
    want_near = separation((1 - mu) * FAR_DEPTH, e, d) * dpi / 25.4
    for mapname, want in (("far.png", want_far), ("near.png", want_near)):
        out = f"{'_'.join(sizes)}-{mapname}"
        code, err = run("--fine", *sizes, "-o", out, "halves.png", mapname)
        # The far map is black all over, which is warned of; nothing else is.
        check(code == 0 and "warning: the far plane" not in err and err.count("\n") <= 1,
              f"{sizes} {mapname}: exit {code}: {err!r}")
        got = period(out)
        print(f"{sizes} {mapname}: repeat {got:.3f} px, the formula {want:.3f}")
        check(abs(got - want) <= 0.25, f"{sizes} {mapname}: repeat {got:.3f} px, not {want:.3f}")

# The resolution travels with the file: printed at 100%, the far repeat is
# within 1% of its millimetres, as Pillow and ImageMagick read the pHYs or
# the BMP's pixels a metre.
for out in ("print.png", "print.bmp"):
    code, err = run("--fine", "--dpi", "150", "--distance", "60cm", "-o", out, "halves.png",
                    "far.png")
    check(code == 0, f"{out}: exit {code} {err!r}")
    im = Image.open(out)
    pil = im.info.get("dpi", (0, 0))
    magick_dpi = subprocess.run(["identify", "-units", "PixelsPerInch", "-format", "%x %y", out],
                                capture_output=True, text=True).stdout.split()
    check(abs(pil[0] - 150) < 0.1 and abs(pil[1] - 150) < 0.1, f"{out}: Pillow reads {pil} dpi")
    check(len(magick_dpi) == 2 and all(abs(float(v) - 150) < 0.1 for v in magick_dpi),
          f"{out}: ImageMagick reads {magick_dpi}")
    mm = period(out) / pil[0] * 25.4
    want = separation(FAR_DEPTH, 63, 600)
    print(f"{out}: the far repeat prints {mm:.3f} mm, the formula {want:.3f}")
    check(abs(mm - want) <= 0.01 * want, f"{out}: far repeat {mm:.3f} mm, not {want:.3f}")

# --print-width: the picture fills the printed width, with --dpi by scaling
# the map, without it by choosing the resolution.
code, err = run("--fine", "--dpi", "150", "--print-width", "20cm", "-o", "wide.png",
                "halves.png", "far.png")
im = Image.open("wide.png")
far_px = separation(FAR_DEPTH, 63, 450) * 150 / 25.4
check(code == 0 and abs(im.size[0] - 200 / 25.4 * 150) <= 1
      and abs(im.size[1] - 40 * (im.size[0] - far_px) / 1200) <= 1,
      f"--print-width 20cm at 150 dpi: {code} {im.size}")
code, err = run("--fine", "--print-width", "8in", "-o", "fit.png", "halves.png", "far.png")
im = Image.open("fit.png")
printed = im.size[0] / im.info["dpi"][0] * 25.4
check(code == 0 and abs(printed - 203.2) <= 2.03, f"--print-width 8in: prints {printed:.1f} mm")
check(abs(period("fit.png") / im.info["dpi"][0] * 25.4 - 31.5) <= 0.315,
      "--print-width 8in: the far repeat is not 31.5 mm")
# Without sizes, no resolution is written.
run("--fine", "-o", "plain.png", "halves.png", "far.png")
check("dpi" not in Image.open("plain.png").info, "a picture without sizes carries a resolution")

# Warnings: each with a case that gives it and one that does not.
for words, said in [
    (["--dots", "--separation", "300", "--dpi", "96"], "cannot be fused looking through"),
    (["--dpi", "96", "--distance", "300cm"], "see the picture doubled"),
    (["--dpi", "96"], None),
    (["--dots", "--separation", "200", "--dpi", "96"], None),
]:
    code, err = run("--fine", *words, "-o", "w.png", *([] if "--dots" in words else ["halves.png"]),
                    "far.png")
    err = err.replace("tavrino-convert: warning: the depth map far.png is black all over, so the "
                      "stereogram is flat: white is near, black far\n", "")
    ok = code == 0 and (said in err if said else err == "")
    check(ok, f"{words}: exit {code}, {err!r}, {'wanted ' + said if said else 'wanted none'}")

# What the command line refuses.
for words, said in [
    (["--dpi", "5"], "--dpi takes a number from 10 to 10000: 5"),
    (["--eye-sep", "63"], "--eye-sep takes a length such as 63mm"),
    (["--distance", "45 cm"], "--distance takes a length"),
    (["--print-width", "-2in"], "--print-width takes a length"),
    (["--dpi", "96", "--cross-eyed"], "do not go with --cross-eyed"),
]:
    code, err = run("--fine", *words, "halves.png", "far.png")
    check(code == 2 and said in err, f"{words}: exit {code}, {err!r}")
code, err = run("--fine", "--eye-sep", "60mm", "halves.png", "far.png")
check(code == 2 and "need --dpi or --print-width" in err, f"--eye-sep alone: {code} {err!r}")
code, err = run("--fine", "--print-width", "2cm", "halves.png", "far.png")
check(code == 2 and "leaves no room" in err, f"--print-width 2cm: {code} {err!r}")
code, err = run("--dpi", "96", "halves.png", "far.png")
check(code == 2 and "needs --fine: --dpi" in err, f"--dpi without --fine: {code} {err!r}")

clitest.finish("all true-size checks passed")
