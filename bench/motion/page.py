#!/usr/bin/python3
"""The Studio's film speed against the batch tool's: the same depth frames
(a disc and a box that move, 1152 x 720 beside a texture 128 wide: frames of
1280 x 720) and texture, at four sub-pixel steps, written as WebM by the
Studio in headless Chromium and by tavrino-convert; prints both times and
their ratio (goal: at most 3). Run it on two CPUs, as speed.sh:
    taskset -c 0,1 bench/motion/page.py SITE TAVRINO_CONVERT DIR [FRAMES]
SITE is the page's build (BUILD/web/site). Needs Pillow, python3-websocket,
chromium and ffmpeg."""
import os
import random
import subprocess
import sys
import time

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(top, "tests", "web"))
import page_test as pt  # noqa: E402
from PIL import Image, ImageDraw, ImageFilter  # noqa: E402

site, convert, work = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
frames = int(sys.argv[4]) if len(sys.argv) > 4 else 300
os.makedirs(os.path.join(work, "maps"), exist_ok=True)
names = []
for i in range(frames):
    d = Image.new("L", (1152, 720), 30)
    g = ImageDraw.Draw(d)
    g.ellipse((200 + 2 * i, 160, 600 + 2 * i, 560), fill=210)
    g.rectangle((800, 100 + i, 1000, 300 + i), fill=120)
    names.append(os.path.join(work, "maps", f"map{i:04d}.png"))
    d.save(names[-1])
# The texture by Pillow, with no gamma or chromaticity chunk: the browser
# would correct its colours by them, and the frames would differ.
texture = os.path.join(work, "texture.png")
Image.frombytes("RGB", (128, 720), random.Random(1).randbytes(128 * 720 * 3)).filter(
    ImageFilter.GaussianBlur(1)).save(texture)

start = time.monotonic()
subprocess.run([convert, "--fine", "--frames", os.path.join(work, "maps", "map%04d.png"),
                "--fps", "25", "-o", os.path.join(work, "native.webm"), texture], check=True)
native = time.monotonic() - start

with pt.session(site, wasm="studio.wasm", hash="#studio",
                ready="window.tavrinoFilm && tavrinoStudio.drawn > 0") as session:
    cdp = session.cdp
    pt.studio_file(cdp, "studio-depth-zone", names[0])
    pt.studio_file(cdp, "studio-texture-zone", texture)
    node = cdp("Runtime.evaluate", expression="document.querySelector('#studio-frames-zone input')")
    cdp("DOM.setFileInputFiles", files=names, objectId=node["result"]["objectId"])
    pt.wait_js(cdp, f"document.getElementById('studio-frames-name').textContent.startsWith("
               f"'{frames}')", timeout=120)
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=work)
    out = os.path.join(work, "stereo.webm")
    if os.path.exists(out):
        os.remove(out)
    start = time.monotonic()
    cdp.js("document.getElementById('studio-fps').value = '25';"
           " document.getElementById('studio-webm').click()")
    pt.wait_js(cdp, "!tavrinoFilm.running", timeout=3600)
    page = time.monotonic() - start
    said = cdp.js("document.getElementById('studio-film-state').textContent")
    pt.downloaded(out, timeout=120)
print(f"{frames} frames: native {native:.2f} s, page {page:.2f} s, ratio {page / native:.2f}"
      f" (goal: at most 3); the page says \"{said}\"")
# How near each film's luma is to the PNG frames' (BT.601, limited range).
subprocess.run([convert, "--fine", "--frames", os.path.join(work, "maps", "map%04d.png"),
                "-o", os.path.join(work, "png", "f%04d.png"), texture], check=True,
               cwd=os.makedirs(os.path.join(work, "png"), exist_ok=True))
for name in ("native.webm", "stereo.webm"):
    r = subprocess.run(["ffmpeg", "-i", os.path.join(work, name), "-framerate", "25",
                        "-start_number", "1", "-i", os.path.join(work, "png", "f%04d.png"),
                        "-lavfi", "[0:v]format=yuv444p[a];[1:v]scale=out_color_matrix=bt601:"
                        "out_range=tv,format=yuv444p[b];[a][b]psnr", "-f", "null", "-"],
                       capture_output=True, text=True)
    psnr = [w for w in r.stderr.split() if w.startswith("y:")]
    print(name, "PSNR of the luma against the PNG frames:", psnr[-1][2:] if psnr else "?", "dB")
for name in ("native.webm", "stereo.webm"):
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                        "-show_entries", "stream=codec_name,width,height,nb_read_frames,"
                        "r_frame_rate", "-of", "csv=p=0", os.path.join(work, name)],
                       capture_output=True, text=True)
    print(name, r.stdout.strip())
