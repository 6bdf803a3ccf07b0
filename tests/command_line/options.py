#!/usr/bin/python3
"""How tavrino-convert reads its command line: options.py TAVRINO_CONVERT
WORK_FOLDER. Each line either fails with the reason for its first wrong word,
or runs and leaves exactly the files it names."""
import os
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures  # noqa: E402,F401

tool, work = clitest.start(fresh=False)


def palette_bmp(name, w, h, index):
    """An uncompressed 8-bit BMP of w x h pixels, all of colour index, its
    table a grey ramp."""
    stride = (w + 3) & ~3
    table = b"".join(bytes((i, i, i, 0)) for i in range(256))
    pixels = (bytes([index]) * w + b"\0" * (stride - w)) * h
    offset = 14 + 40 + len(table)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 0, 0, 256, 0))
        f.write(table + pixels)


INPUTS = ["bg.bmp", "d.bmp"]
USAGE = "Usage: tavrino-convert [-o OUTPUT] BACKGROUND DEPTH\n"

# (command line, exit status, the reason after "tavrino-convert: " for a
# status of 2, else the files the run leaves beside the inputs).
CASES = [
    # The first wrong word is reported; --help and --version end the reading.
    (["-x", "--help"], 2, "unknown option: -x"),
    (["bg.bmp", "d.bmp", "d.bmp", "--help"], 2, "too many arguments: d.bmp"),
    (["--depth", "0.9", "--help"], 2, "--depth takes a number from 0.05 to 0.75: 0.9"),
    (["--help", "-x"], 0, []),
    (["--version", "--depth"], 0, []),
    # Names are matched whole: no abbreviations, no value for a flag.
    (["--he"], 2, "unknown option: --he"),
    (["--o", "x.bmp", "bg.bmp", "d.bmp"], 2, "unknown option: --o"),
    (["--fine=1", "bg.bmp", "d.bmp"], 2, "unknown option: --fine=1"),
    (["--fine", "--guides=yes", "bg.bmp", "d.bmp"], 2, "unknown option: --guides=yes"),
    (["--fine", "--depthx", "0.5", "bg.bmp", "d.bmp"], 2, "unknown option: --depthx"),
    # A value is the next word whatever it looks like; an empty one is there.
    (["--fine", "--depth", "--help", "bg.bmp", "d.bmp"], 2,
     "--depth takes a number from 0.05 to 0.75: --help"),
    (["--fine", "--oversample=", "bg.bmp", "d.bmp"], 2,
     "--oversample takes a whole number from 1 to 8: "),
    (["--fine", "bg.bmp", "d.bmp", "--separation"], 2,
     "option requires an argument: --separation"),
    (["--fine", "--dots=", "d.bmp"], 2, "--dots takes a whole number as its seed: "),
    # --dots takes its seed only after "=", and says so.
    (["--fine", "--dots", "5", "d.bmp"], 2, "the seed follows '=': --dots=5"),
    (["--fine", "--dots", "-o", "5"], 2, "missing DEPTH"),
    (["-h", "-x"], 0, []),
    # The option without --fine is named as it was written, the first of them.
    (["--oversample=2", "--guides", "bg.bmp", "d.bmp"], 2,
     "this option needs --fine: --oversample=2"),
    (["--fine", "--separation=64", "bg.bmp", "d.bmp"], 2, "--separation needs --dots"),
    # "-" is a name; after "--" everything is, a second "--" too.
    (["-"], 2, "missing DEPTH"),
    (["--", "bg.bmp", "d.bmp", "-x"], 2, "too many arguments: -x"),
    (["--", "--", "d.bmp"], 5, []),
    (["bg.bmp", "d.bmp", "--"], 0, ["stereo.bmp"]),
    # -o: joined or the next word, any word; the last one wins.
    (["-o=x.bmp", "bg.bmp", "d.bmp"], 0, ["=x.bmp"]),
    (["-o", "--", "bg.bmp", "d.bmp"], 0, ["--"]),
    (["-o", "a.bmp", "bg.bmp", "-o", "b.bmp", "d.bmp"], 0, ["b.bmp"]),
    (["--fine", "--oversample", "2", "--oversample=1", "-oF.PNG", "bg.bmp", "d.bmp"], 0, ["F.PNG"]),
    (["--fine", "--dots=+7", "-o", "dots.bmp", "d.bmp"], 0, ["dots.bmp"]),
    # Scenes: --text or --model is the depth map, and brings the fine mode;
    # the one name left is BACKGROUND. Each option of one kind of scene
    # named when the scene is of the other kind or none.
    (["--text", "A", "--model", "m.stl"], 2, "--text and --model cannot be used together"),
    (["--reveal", "--text", "A", "d.bmp"], 2, "this option does not go with --reveal: --text"),
    # A scene's film: its own frames, its motion only in a film, each motion
    # of its own kind of scene.
    (["--text", "A", "--frames", "m%d.png", "-o", "w.gif"], 2,
     "--frames and a scene cannot be used together: the scene makes the frames"),
    (["--model", "m.stl", "--turn", "90", "-o", "w.png"], 2,
     "a film needs -o OUTPUT ending in .gif, .webp, .webm, .mp4 or a numbered .png (out%04d.png)"),
    (["--text", "A", "--turn", "90", "-o", "w.gif"], 2, "this option needs --model: --turn"),
    (["--text", "A", "--zoom", "-o", "w.gif"], 2, "this option needs --model: --zoom"),
    (["--model", "m.stl", "--scroll", "-o", "w.gif"], 2, "this option needs --text: --scroll"),
    (["--model", "m.stl", "--turn", "4000", "-o", "w.gif"], 2,
     "--turn takes a number of degrees from -3600 to 3600: 4000"),
    (["--reveal", "--cross-eyed", "--invert", "d.bmp"], 2,
     "this option does not go with --reveal: --invert"),
    (["--bevel", "3", "--model", "m.stl"], 2, "this option needs --text: --bevel"),
    (["--font=f.ttf", "bg.bmp", "d.bmp"], 2, "this option needs --text: --font=f.ttf"),
    (["--text", "A", "--view", "0,0,0"], 2, "this option needs --model: --view"),
    (["--fine", "--size", "9x9", "bg.bmp", "d.bmp"], 2, "this option needs --text or --model: --size"),
    (["--invert", "bg.bmp", "d.bmp"], 2, "this option needs --fine: --invert"),
    (["--text", "A", "bg.bmp", "d.bmp"], 2, "too many arguments: d.bmp"),
    (["--text", "A", "--dots", "bg.bmp"], 2, "too many arguments: bg.bmp"),
    (["--model", "m.stl", "--view", "1,2"], 2, "--view takes three angles in degrees, YAW,PITCH,ROLL: 1,2"),
    (["--model", "m.stl", "--view", "1,2,3,"], 2, "--view takes three angles in degrees, YAW,PITCH,ROLL: 1,2,3,"),
    (["--model", "m.stl", "--perspective", "0"], 2,
     "--perspective takes a field of view from 1 to 150 degrees: 0"),
    (["--text", "A", "--size", "100x0"], 2, "--size takes WIDTHxHEIGHT, each from 1 to 16384: 100x0"),
    (["--text", "A", "--size", "100"], 2, "--size takes WIDTHxHEIGHT, each from 1 to 16384: 100"),
    (["--fine", "--size-of", "d.bmp", "bg.bmp", "d.bmp"], 2,
     "this option needs --text or --model: --size-of"),
    (["--model", "m.stl", "--size-of", "d.bmp", "--size", "9x9"], 2,
     "--size and --size-of cannot be used together"),
    (["--text", "A", "--bevel", "-1"], 2, "--bevel takes a whole number of pixels from 0 to 4096: -1"),
    (["--text", "A", "--levels", "0.6,0.4"], 2,
     "--levels takes two numbers LO,HI from 0 to 1, LO below HI: 0.6,0.4"),
    (["--text", "A", "--gamma", "0"], 2, "--gamma takes a number from 0.05 to 20: 0"),
    (["--text", "A", "--smooth", "nan"], 2, "--smooth takes a number of pixels from 0 to 256: nan"),
    (["--text", "A", "--save-depth", "d.bmp"], 2, "--save-depth must end in .png: d.bmp"),
    (["--text", "A", "--size", "64x48", "--save-depth", "z.png"], 0, ["stereo.png", "z.png"]),
    (["--text", "A", "--size", "64x48", "-o", "t.bmp", "bg.bmp"], 0, ["t.bmp"]),
]

for args, status, want in CASES:
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    palette_bmp(os.path.join(work, "bg.bmp"), 130, 8, 3)
    palette_bmp(os.path.join(work, "d.bmp"), 40, 8, 30)
    r = subprocess.run([tool, *args], cwd=work, capture_output=True, text=True,
                       env=dict(os.environ, LC_ALL="C"))
    left = sorted(set(os.listdir(work)) - set(INPUTS))
    line = " ".join(args)
    if r.returncode != status:
        failures.append(f"{line}: exit {r.returncode}, not {status}: {r.stderr!r}")
    elif status == 2:
        said = "tavrino-convert: " + want + "\n" + USAGE
        if r.stdout or not r.stderr.startswith(said) or left:
            failures.append(f"{line}: {r.stderr!r}, leaving {left}")
    elif left != want:
        failures.append(f"{line}: left {left}, not {want}")
    elif args[0] == "--help" and not r.stdout.startswith(USAGE):
        failures.append(f"{line}: no usage on stdout: {r.stdout[:80]!r}")
    elif args[0] == "--version" and not r.stdout.startswith("tavrino-convert "):
        failures.append(f"{line}: no version on stdout: {r.stdout!r}")

clitest.finish()
