#!/usr/bin/python3
"""Likely mistakes that tavrino-convert warns of on standard error, still
converting: mistakes.py TAVRINO_CONVERT WORK_FOLDER. Each warning has a case
that gives it and a clean one that does not; the pictures are ImageMagick's."""
import os
import shutil
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("skipped: Pillow is missing")
    sys.exit(77)
if not shutil.which("convert"):
    print("skipped: ImageMagick is missing")
    sys.exit(77)

tool, work = os.path.abspath(sys.argv[1]), sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
os.chdir(work)
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def magick(*args):
    subprocess.run(["convert", *args], check=True)


# Textures: random colours, a smooth colour plasma, grey noise; and one that
# looks like a depth map (grey, smooth).
magick("-size", "160x200", "xc:", "+noise", "Random", "-depth", "8", "noise.png")
magick("-seed", "3", "-size", "160x200", "plasma:fractal", "-depth", "8", "plasma.png")
magick("-size", "160x200", "xc:gray50", "+noise", "Random", "-colorspace", "gray", "greynoise.png")
magick("-size", "200x160", "gradient:", "-rotate", "90", "-depth", "8", "greyramp.png")
# Depth maps: a grey dome; it tinted; a shape on a transparent ground, and
# the same flattened over black; the dome with an alpha channel all opaque;
# maps that span a few grey levels; one black all over.
magick("-size", "300x200", "radial-gradient:white-black", "-depth", "8", "dome.png")
magick("dome.png", "-fill", "red", "-colorize", "40%", "tinted.png")
magick("-size", "300x200", "xc:none", "-fill", "white", "-draw", "circle 150,100 150,30",
       "-fill", "#ffffff80", "-draw", "rectangle 10,10 60,190", "shape.png")
magick("shape.png", "-background", "black", "-flatten", "-depth", "8", "flattened.png")
Image.open("dome.png").convert("LA").save("opaque.png")  # alpha, all of it opaque
magick("-size", "300x200", "xc:gray50", "grey50.png")
magick("-size", "300x200", "gradient:gray(100)-gray(105)", "-depth", "8", "faint.png")
magick("-size", "300x200", "gradient:gray(100)-gray(140)", "-depth", "8", "ramp40.png")
magick("-size", "300x200", "xc:black", "black.png")
assert Image.open("shape.png").mode in ("RGBA", "LA") and Image.open("opaque.png").mode == "LA"

COLOUR = "is in colour"
SHAPED = "has transparent pixels"
NEARLY = "is nearly flat"
SWAPPED = "looks like a texture and"
FINE = ["--fine"]
# (command line, the warnings it gives: each line of stderr contains one, in order)
CASES = [
    (FINE + ["noise.png", "tinted.png"], [COLOUR]),
    (FINE + ["noise.png", "dome.png"], []),
    ([ "noise.png", "tinted.png"], [COLOUR]),
    (["noise.png", "dome.png"], []),
    (FINE + ["noise.png", "shape.png"], [SHAPED]),
    (FINE + ["noise.png", "opaque.png"], []),
    (["noise.png", "shape.png"], [SHAPED]),
    (["noise.png", "opaque.png"], []),
    (FINE + ["noise.png", "grey50.png"], [NEARLY + " (its grey values, in 8 bits, lie within 127 to 127)"]),
    (FINE + ["noise.png", "faint.png"], [NEARLY]),
    (FINE + ["noise.png", "ramp40.png"], []),
    (FINE + ["noise.png", "black.png"], ["is black all over"]),
    (FINE + ["greyramp.png", "noise.png"], [COLOUR, "noise.png looks like a texture and greyramp.png like a depth map"]),
    (FINE + ["greyramp.png", "tinted.png"], [COLOUR]),  # the map is smooth: no swap
    (FINE + ["greynoise.png", "dome.png"], []),
    (FINE + ["plasma.png", "dome.png"], []),
    (FINE + ["--dots", "dome.png"], []),
]
for args, says in CASES:
    out = "out.png" if "--fine" in args else "out.bmp"
    r = subprocess.run([tool, "-o", out, *args], capture_output=True, text=True)
    # Whether a texture's seams show is the readability warnings' own test.
    lines = [l for l in r.stderr.splitlines() if "seams show" not in l]
    check(r.returncode == 0 and os.path.exists(out), f"{args}: exit {r.returncode} {r.stderr!r}")
    check(len(lines) == len(says) and all(s in l and l.startswith("tavrino-convert: warning: ")
                                          for s, l in zip(says, lines)),
          f"{args}: said {r.stderr!r}, not {says}")
    if os.path.exists(out):
        os.remove(out)

# Transparent is far: a shape with alpha gives the picture of the same shape
# over black; a map with alpha all opaque that of the map without it.
for mode, ext in [([], "bmp"), (FINE, "png")]:
    for a, b in [("shape.png", "flattened.png"), ("opaque.png", "dome.png")]:
        pics = []
        for m in (a, b):
            subprocess.run([tool, *mode, "-o", f"{m}.{ext}", "noise.png", m], capture_output=True)
            pics.append(Image.open(f"{m}.{ext}").convert("RGB").tobytes())
        check(pics[0] == pics[1], f"{mode} {a}: not the picture of {b}")

# In Russian too.
env = dict(os.environ, LANGUAGE="ru", LANG="C.UTF-8", LC_ALL="C.UTF-8")
r = subprocess.run([tool, "--fine", "-o", "out.png", "noise.png", "tinted.png"],
                   capture_output=True, text=True, env=env)
check(r.returncode == 0 and "tinted.png" in r.stderr and "colour" not in r.stderr,
      f"in Russian: {r.stderr!r}")

print("\n".join(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
