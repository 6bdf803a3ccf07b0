#!/usr/bin/python3
"""tavrino-convert --fine's readability warnings on stderr, the picture
written all the same: each warning with a case that gives it and a clean
case that does not: cli.py TAVRINO_CONVERT WORK_FOLDER."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures, magick  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("convert", call="ImageMagick")
from PIL import Image  # noqa: E402

convert_tool, work = clitest.start()


# The clean texture and map: smooth coloured noise, softened across its own
# edges so that it tiles, and a dome and a box.
magick("-seed", "5", "-size", "96x96", "xc:", "+noise", "Random", "-virtual-pixel", "tile",
       "-blur", "0x1.2", "-normalize", "-depth", "8", "noise.png")
magick("-size", "300x150", "xc:black", "-fill", "gray(45%)", "-draw", "circle 150,75 150,10",
       "-fill", "white", "-draw", "rectangle 40,30 90,120", "-depth", "8", "shape.png")
# Nearly uniform: mid-grey with a faint grain.
magick("-seed", "5", "-size", "96x96", "xc:gray50", "-attenuate", "0.05", "+noise", "Uniform",
       "-colorspace", "gray", "-depth", "8", "uniform.png")
# Regular: stripes 8 pixels apart, which tile without a seam.
stripes = Image.new("RGB", (96, 96))
for x in range(96):
    for y in range(96):
        stripes.putpixel((x, y), (255, 255, 255) if (x // 4) % 2 else (0, 0, 0))
stripes.save("stripes.png")
# Regular at an odd width, and uneven: 4 light columns in every 9, 99 wide.
odd = Image.new("RGB", (99, 40))
for x in range(99):
    for y in range(40):
        odd.putpixel((x, y), (230, 230, 230) if x % 9 < 4 else (20, 20, 20))
odd.save("stripes-odd.png")
# A seam: dark on the left, light on the right, with grain.
magick("-size", "96x96", "gradient:", "-rotate", "-90", "noise.png", "-compose", "blend",
       "-define", "compose:args=25", "-composite", "-depth", "8", "seam.png")
# Nearly flat: a dome 2 grey levels high.
magick("-size", "300x150", "xc:gray(40%)", "-fill", "rgb(104,104,104)", "-draw",
       "circle 150,75 150,10", "-depth", "8", "nearly-flat.png")

UNIFORM = "is nearly uniform"
REGULAR = "repeats within itself every 8 pixels"
SEAM = "its seams show"
FLAT = "is nearly flat"
NARROW = "the narrowest repeat is"
DOUBLED = "see the picture doubled"
cases = [  # words, the warnings wanted (None: no warning at all)
    (["noise.png", "shape.png"], None),
    (["uniform.png", "shape.png"], UNIFORM),
    (["stripes.png", "shape.png"], REGULAR),
    (["stripes-odd.png", "shape.png"], "repeats within itself every 9 pixels"),
    (["seam.png", "shape.png"], SEAM),
    (["noise.png", "nearly-flat.png"], FLAT),
    (["--dots", "--separation", "100", "--depth", "0.75", "shape.png"], None),
    (["--dots", "--separation", "40", "--depth", "0.75", "shape.png"], NARROW),
    # At a printer's resolution the far plane repeats narrowly too.
    (["--dots", "--separation", "40", "--depth", "0.75", "--dpi", "600", "shape.png"],
     (DOUBLED, NARROW)),
    (["--dots", "--separation", "40", "--depth", "0.75", "--dpi", "48", "shape.png"], None),
]
for words, wanted in cases:
    if os.path.exists("out.png"):
        os.remove("out.png")
    r = subprocess.run([convert_tool, "--fine", "-o", "out.png", *words], capture_output=True,
                       text=True)
    said = [line for line in r.stderr.splitlines() if "warning" in line]
    print(words, "->", said)
    check(r.returncode == 0 and os.path.exists("out.png"), f"{words}: exit {r.returncode}")
    if wanted is None:
        check(r.stderr == "", f"{words}: warned without cause: {r.stderr!r}")
    else:
        wanted = (wanted,) if isinstance(wanted, str) else wanted
        check(len(said) == len(wanted) and all(w in line for w, line in zip(wanted, said)),
              f"{words}: wanted only {wanted!r}, got {said}")

clitest.finish("all readability checks passed")
