#!/usr/bin/python3
"""File names as the system takes them, in both modes of tavrino-convert, as
inputs and as -o: names.py TAVRINO_CONVERT WORK_FOLDER. Every name works, and
a message names the file as it was given."""
import os
import shutil
import struct
import subprocess
import sys

try:
    from PIL import Image
except ImportError:
    print("skipped: Pillow is missing")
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


def palette_bmp(name, w, h, pixel):
    """An uncompressed 8-bit BMP, its table a grey ramp, index pixel(x, y)."""
    stride = (w + 3) & ~3
    table = b"".join(bytes((i, i, i, 0)) for i in range(256))
    rows = b"".join(bytes(pixel(x, y) for x in range(w)) + b"\0" * (stride - w)
                    for y in range(h - 1, -1, -1))
    offset = 14 + 40 + len(table)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 0, 0, 256, 0))
        f.write(table + rows)


def run(*args):
    r = subprocess.run([tool, *args], capture_output=True)
    return r.returncode, r.stderr


# Names as bytes: UTF-8 of several scripts, spaces, a leading dash (after
# "--"), the longest name a folder takes, and bytes that are no UTF-8 at all.
NAMES = [
    "été photo".encode(),
    "Карта глубины".encode(),
    "深度 図".encode(),
    "Ölçü-ñ (1)".encode(),
    "-dash".encode(),
    ("é" * 125).encode(),  # 250 bytes: with ".bmp" or ".png", 254
    b"n" * 251,  # 255 bytes with its ending
    b"caf\xe9 latin-1",
]

# Noise, which gives none of the readability warnings: names alone are tested here.
palette_bmp(b"bg.bmp", 128, 40, lambda x, y: (x * 2654435761 ^ y * 40503) >> 7 & 255)
palette_bmp(b"d.bmp", 100, 40, lambda x, y: 120 if 30 <= x < 70 and 10 <= y < 30 else 0)
for mode, ext in [([], b".bmp"), ([b"--fine"], b".png")]:
    for stem in NAMES:
        what = f"{' '.join(m.decode() for m in mode)} {stem[:40]!r}"
        # The longest names have no room for more than an ending of four.
        long = len(stem) + 7 > 255
        bg = b"bg.bmp" if long else stem + b" bg.bmp"
        depth, out = stem + (b".map" if long else b" d.bmp"), stem + ext
        if not long:
            shutil.copy(b"bg.bmp", bg)
        shutil.copy(b"d.bmp", depth)
        if os.path.exists(out):
            os.remove(out)
        # The inputs, and -o, by these names; after "--" a name may begin with '-'.
        code, err = run(*mode, b"-o", out, b"--", bg, depth)
        check(code == 0 and err == b"", f"{what}: exit {code}, {err[:200]!r}")
        check(os.path.exists(out) and Image.open(out).size == (228, 40),
              f"{what}: no picture written")
        # A missing input and an output in a missing folder are named as given.
        code, err = run(*mode, b"--", b"bg.bmp", stem + b" missing.bmp")
        check(code == 6 and stem + b" missing.bmp (the depth map)" in err,
              f"{what} missing map: {code} {err[:200]!r}")
        code, err = run(*mode, b"-o", b"no folder/" + out, b"bg.bmp", b"d.bmp")
        check(code == 6 and b"no folder/" + out + b": No such file or directory" in err,
              f"{what} into a missing folder: {code} {err[:200]!r}")

# Without "--" a name that begins with '-' is an option.
code, err = run(b"-dash bg.bmp", b"-dash d.bmp")
check(code == 2 and err.startswith(b"tavrino-convert: unknown option: -dash bg.bmp"),
      f"-dash without --: {code} {err!r}")
# A name longer than a folder takes is refused with the system's reason.
code, err = run(b"-o", b"n" * 252 + b".bmp", b"bg.bmp", b"d.bmp")
check(code == 6 and b"File name too long" in err, f"a 256-byte name: {code} {err!r}")

print("\n".join(failures) if failures else "all passed")
sys.exit(1 if failures else 0)
