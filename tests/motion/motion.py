#!/usr/bin/python3
"""Films from tavrino-convert: motion.py TAVRINO_CONVERT WORK_FOLDER. The
films are read back by ffprobe, ffmpeg and Pillow, never by the tool."""
import os
import pty
import shutil
import select
import signal
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import clitest  # noqa: E402
from clitest import check, failures  # noqa: E402,F401

clitest.need_pillow()
clitest.need_tools("ffprobe", "ffmpeg", call="ffmpeg")
from PIL import Image, ImageDraw  # noqa: E402

tool, work = clitest.start(fresh=False)


def fresh():
    clitest.enter(work)
    noise = Image.effect_noise((96, 96), 80).convert("RGB")
    noise = Image.merge("RGB", (noise.getchannel(0), noise.rotate(90).getchannel(0),
                                noise.rotate(180).getchannel(0)))
    noise.save("tex.png")


def depth_map(i, size=(160, 80)):
    """A disc that moves right by 5 pixels a frame."""
    d = Image.new("L", size, 0)
    ImageDraw.Draw(d).ellipse((20 + i * 5, 10, 80 + i * 5, 70), fill=200)
    return d


def sequence(n, name="map%04d.png"):
    for i in range(n):
        depth_map(i).save(name % i)


def run(*args, **kw):
    return subprocess.run([tool, *args], capture_output=True, text=True,
                          env=dict(os.environ, LC_ALL="C"), **kw)


def probe(name):
    """(frames counted by decoding, rate) of the first video stream."""
    out = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                          "-show_entries", "stream=nb_read_frames,r_frame_rate", "-of",
                          "csv=p=0", name], capture_output=True, text=True).stdout.strip()
    rate, frames = out.split(",")
    return int(frames), rate


def left():
    return sorted(n for n in os.listdir(work))


# ---- every kind of film, read back ----------------------------------------------
fresh()
sequence(12)
for out in ["out.gif", "out.webp", "out.webm", "out.mp4"]:
    r = run("--fine", "--frames", "map%04d.png", "--fps", "20", "-o", out, "tex.png")
    # Not a terminal: not a word on success.
    check(r.returncode == 0 and r.stderr == "", f"{out}: exit {r.returncode}, {r.stderr!r}")
    if r.returncode:
        continue
    if out.endswith((".webm", ".mp4", ".gif")):
        frames, rate = probe(out)
        check((frames, rate) == (12, "20/1"), f"{out}: ffprobe reads {frames} frames at {rate}")
    if out.endswith((".gif", ".webp")):
        im = Image.open(out)
        check(im.n_frames == 12, f"{out}: Pillow reads {im.n_frames} frames")
        check(im.info.get("loop") == 0, f"{out}: loop {im.info.get('loop')}, not for ever")
    if out.endswith(".gif"):
        # One palette for the whole film: a global table, and no frame with
        # a table of its own.
        check(clitest.gif_local_tables(out) == 0, f"{out}: frames with palettes of their own")

# The PNG frames, numbered from 1; the first is the still of the first map.
r = run("--fine", "--frames", "map%04d.png", "-o", "f%03d.png", "tex.png")
check(r.returncode == 0, f"png frames: exit {r.returncode}, {r.stderr!r}")
check([n for n in left() if n.startswith("f")] == [f"f{i:03d}.png" for i in range(1, 13)],
      f"png frames: {left()}")
r = run("--fine", "-o", "still.png", "tex.png", "map0000.png")
check(open("still.png", "rb").read() == open("f001.png", "rb").read() or
      Image.open("still.png").tobytes() == Image.open("f001.png").tobytes(),
      "the first frame is not the still of its map")

# A video decodes back to what its PNG frames hold, near enough in
# brightness (4:2:0 keeps a quarter of a random texture's colour).
subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", "out.mp4", "-frames:v", "1", "back.png"],
               check=True)
a, b = Image.open("back.png").convert("L"), Image.open("f001.png").convert("L")
diff = sum(abs(x - y) for x, y in zip(a.tobytes(), b.tobytes())) / (a.size[0] * a.size[1])
check(a.size == b.size and diff < 6, f"mp4 frame 1 is {diff:.1f} a pixel from its PNG")

# ---- steady frames ----------------------------------------------------------------
# Frame 2's map is frame 1's with its lower half changed: the upper rows,
# whose depths did not change, must be the same pixels exactly.
fresh()
top = depth_map(3)
changed = top.copy()
ImageDraw.Draw(changed).rectangle((0, 40, 159, 79), fill=90)
top.save("s0.png")
changed.save("s1.png")
with open("list.txt", "w") as f:
    f.write("s0.png\ns1.png\n")
for opts, same in [(["tex.png"], True), (["--dots=5"], True), (["--dots=5", "--fresh-dots"], False)]:
    for n in left():
        if n.startswith("g"):
            os.remove(n)
    r = run("--fine", "--frames", "list.txt", "-o", "g%d.png", *opts)
    check(r.returncode == 0, f"steady {opts}: exit {r.returncode}, {r.stderr!r}")
    if r.returncode:
        continue
    a, b = Image.open("g1.png").convert("RGB"), Image.open("g2.png").convert("RGB")
    w = a.size[0]
    rows_a, rows_b = a.tobytes(), b.tobytes()
    upper = rows_a[:w * 3 * 40] == rows_b[:w * 3 * 40]
    lower = rows_a[w * 3 * 40:] == rows_b[w * 3 * 40:]
    check(upper == same and not lower, f"steady {opts}: upper rows equal {upper}, lower {lower}")

# ---- inputs: a video, a still again and again ---------------------------------------
fresh()
sequence(12)
subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", "15", "-i", "map%04d.png", "-c:v",
                "ffv1", "depth.mkv"], check=True)
r = run("--fine", "-o", "v.webm", "tex.png", "depth.mkv")
check(r.returncode == 0 and probe("v.webm") == (12, "15/1"),
      f"video in: exit {r.returncode}, {r.stderr!r}")
r = run("--fine", "--dots=3", "--fresh-dots", "--frame-count", "5", "-o", "d.gif", "map0003.png")
check(r.returncode == 0 and Image.open("d.gif").n_frames == 5,
      f"a still again: exit {r.returncode}, {r.stderr!r}")

# ---- a scene in motion: each frame is the still of its view ---------------------------
# A box with a roof off its middle (no quarter turn looks the same), turned, rocked and brought nearer: frame i of a film is
# the still of the view its motion gives frame i; words scroll across.
fresh()
verts = [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1), (-1, -1, 1), (1, -1, 1),
         (1, 1, 1), (-1, 1, 1), (0.6, 2, 0.3)]
faces = [(1, 2, 3, 4), (5, 8, 7, 6), (1, 5, 6, 2), (2, 6, 7, 3), (3, 7, 8, 4), (4, 8, 5, 1),
         (3, 9, 4), (7, 9, 3), (8, 9, 7), (4, 9, 8)]
with open("house.obj", "w") as f:
    f.writelines("v %g %g %g\n" % v for v in verts)
    f.writelines("f " + " ".join(map(str, q)) + "\n" for q in faces)
scene = ["--size", "160x100"]
for motion, frame, still in [
    (["--turn", "90"], 3, ["--view", "45,0,0"]),     # 2/4 of 90 degrees
    (["--turn", "-360"], 2, ["--view", "-90,0,0"]),  # a quarter of the way round
    (["--swing"], 2, ["--view", "30,0,0"]),          # its widest to one side
    (["--swing"], 4, ["--view", "-30,0,0"]),         # and to the other
    (["--zoom"], 4, []),                             # the last: the model's own size
]:
    for n in left():
        if n.startswith("k"):
            os.remove(n)
    r = run("--model", "house.obj", *scene, *motion, "--frame-count", "4", "-o", "k%d.png",
            "tex.png")
    s = run("--model", "house.obj", *scene, *still, "-o", "still.png", "tex.png")
    check(r.returncode == 0 and s.returncode == 0,
          f"{motion}: exit {r.returncode} {r.stderr!r}, the still {s.returncode} {s.stderr!r}")
    if r.returncode == 0 and s.returncode == 0:
        check(Image.open(f"k{frame}.png").tobytes() == Image.open("still.png").tobytes(),
              f"{motion}: frame {frame} is not the still of {still}")
        check(Image.open("k1.png").tobytes() != Image.open("k2.png").tobytes(),
              f"{motion}: frames 1 and 2 are the same")
# 50 frames when not told, read back; the words' first frame is their still.
r = run("--model", "house.obj", *scene, "--turn", "360", "-o", "turn.webm", "tex.png")
check(r.returncode == 0 and probe("turn.webm") == (50, "25/1"),
      f"--turn to WebM: exit {r.returncode}, {r.stderr!r}")
r = run("--text", "AB", *scene, "--scroll", "--frame-count", "5", "-o", "w%d.png", "tex.png")
s = run("--text", "AB", *scene, "-o", "still.png", "tex.png")
check(r.returncode == 0 and s.returncode == 0 and
      Image.open("w1.png").tobytes() == Image.open("still.png").tobytes() and
      len({Image.open(f"w{i}.png").tobytes() for i in range(1, 6)}) == 5,
      f"--scroll: exit {r.returncode} {r.stderr!r}, or frames not moving from the still")

# ---- refusals: a clear line, an exit status, nothing written ----------------------------
fresh()
sequence(8)
subprocess.run(["ffmpeg", "-v", "error", "-y", "-framerate", "12", "-i", "map%04d.png",
                "-frames:v", "0", "-c:v", "libvpx-vp9", "empty.webm"], check=True)
depth_map(0, (170, 80)).save("big0005.png")
for i in range(8):
    shutil.copy("map%04d.png" % i, "odd%04d.png" % i)
    shutil.copy("map%04d.png" % i, "cut%04d.png" % i)
shutil.copy("big0005.png", "odd0005.png")
data = open("cut0004.png", "rb").read()
open("cut0004.png", "wb").write(data[:len(data) // 2])
os.remove("big0005.png")
inputs = left()
open("keep.webm", "wb").write(b"an earlier film")
inputs = left()
for args, status, said in [
    (["-o", "keep.webm", "tex.png", "empty.webm"], 6, "empty.webm: "),
    (["--frames", "odd%04d.png", "-o", "keep.webm", "tex.png"], 6,
     "odd%04d.png: frame 6 is 170 x 80 pixels, but the first frame is 160 x 80"),
    (["--frames", "cut%04d.png", "-o", "keep.webm", "tex.png"], 6,
     "frame 5: cut0004.png (the depth map): a damaged PNG file"),
    (["--frames", "none%04d.png", "-o", "keep.webm", "tex.png"], 6,
     "none%04d.png: there is no such file, nor a numbered one from 0 to 9"),
    # A picture given where a list of frames is asked for.
    (["--frames", "map0000.png", "-o", "keep.webm", "tex.png"], 6,
     "map0000.png: not a list of frames (one file's name a line), nor a numbered name such as "
     "map%04d.png"),
    (["--frames", "map%04d.png", "--frame-count", "100000", "-o", "keep.webm", "tex.png"], 2,
     "--frame-count takes a whole number from 1 to 10000: 100000"),
    (["--frames", "map%04d.png", "-o", "x.png", "tex.png"], 2,
     "a film needs -o OUTPUT ending in .gif, .webp, .webm, .mp4 or a numbered .png"),
    (["--frames", "map%04d.png", "-o", "keep.webm"], 2, "missing BACKGROUND"),
    (["--dots", "--frames", "map%04d.png", "-o", "keep.webm", "tex.png"], 2,
     "too many arguments: tex.png"),
    (["--fresh-dots", "-o", "keep.webm", "tex.png", "map0000.png"], 2,
     "--fresh-dots needs --dots"),
]:
    r = run("--fine", *args)
    check(r.returncode == status and r.stderr.startswith("tavrino-convert: " + said),
          f"{args}: exit {r.returncode}, {r.stderr!r}")
    check(left() == inputs and open("keep.webm", "rb").read() == b"an earlier film",
          f"{args}: left {sorted(set(left()) - set(inputs))}")

# More frames than a film may have.
png = open("map0000.png", "rb").read()
os.makedirs("many")
for i in range(10001):
    with open(f"many/m{i:05d}.png", "wb") as f:
        f.write(png)
r = run("--fine", "--frames", "many/m%05d.png", "-o", "keep.webm", "tex.png")
check(r.returncode == 6 and "more than 10000 frames" in r.stderr,
      f"10001 frames: exit {r.returncode}, {r.stderr!r}")
check(open("keep.webm", "rb").read() == b"an earlier film", "10001 frames: the film was touched")
shutil.rmtree("many")

# ---- Ctrl-C: status 130, the earlier film as it was, no temporary file -------------------
long_job = ["--fine", "--dots=1", "--fresh-dots", "--oversample", "8", "--frame-count", "400",
            "-o", "keep.webm", "map0000.png"]
# The first progress line says the frames are being made; a busy machine may
# take longer than any fixed pause to get that far.
master, slave = pty.openpty()
p = subprocess.Popen([tool, *long_job], stderr=slave)
os.close(slave)
select.select([master], [], [], 60)
p.send_signal(signal.SIGINT)
p.wait(timeout=60)
os.close(master)
check(p.returncode == 130, f"Ctrl-C: exit {p.returncode}")
check(left() == inputs and open("keep.webm", "rb").read() == b"an earlier film",
      f"Ctrl-C: left {sorted(set(left()) - set(inputs))}")

# ---- the progress line, on a terminal only -----------------------------------------
master, slave = pty.openpty()
p = subprocess.Popen([tool, "--fine", "--frames", "map%04d.png", "-o", "t.webp", "tex.png"],
                     stderr=slave, env=dict(os.environ, LC_ALL="C"))
os.close(slave)
said = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    said += chunk
p.wait()
os.close(master)
text = said.decode()
check(p.returncode == 0 and "\rtavrino-convert: frame 8 of 8, 0:00 left" in text and
      text.endswith("\n"), f"progress on a terminal: {text!r}")

clitest.finish("motion: all passed")
