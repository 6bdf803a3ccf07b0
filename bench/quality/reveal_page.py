#!/usr/bin/python3
"""The page's Reveal speed on 1024 x 768 stereograms (goal: at most 1 s on one
CPU): one by tavrino-convert --fine (random dots) and one by pamstereogram,
each given to the Reveal a few times in headless Chromium; prints for each the
median time in the worker's decoder, from the file given to the map shown, and
tavrino-convert --reveal's whole run. Run it on one CPU:
    taskset -c 0 bench/quality/reveal_page.py SITE TAVRINO_CONVERT DIR [RUNS]
SITE is the page's build (BUILD/web/site). Needs Pillow, python3-websocket,
chromium and netpbm."""
import os
import statistics
import subprocess
import sys
import time

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(top, "tests", "web"))
import page_test as pt  # noqa: E402
from PIL import Image, ImageDraw, ImageFilter  # noqa: E402

site, convert, work = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
os.makedirs(work, exist_ok=True)

# A map of a few shapes: 896 wide beside a repeat of 128 gives 1024 x 768.
d = Image.new("L", (896, 768), 20)
g = ImageDraw.Draw(d)
g.ellipse((150, 150, 550, 550), fill=200)
g.rectangle((600, 250, 820, 650), fill=120)
d = d.filter(ImageFilter.GaussianBlur(4))
d.save(os.path.join(work, "map.png"))
fine = os.path.join(work, "fine.png")
subprocess.run([convert, "--fine", "--dots=1", "--separation", "128", "-o", fine,
                os.path.join(work, "map.png")], check=True)
d.resize((1024, 768)).save(os.path.join(work, "map.pgm"))
pam = subprocess.run(["pamstereogram", "-quiet", "-dpi", "60", os.path.join(work, "map.pgm")],
                     check=True, capture_output=True).stdout
pnm = subprocess.run(["pamtopnm"], input=pam, check=True, capture_output=True).stdout
netpbm = os.path.join(work, "pamstereogram.png")
open(netpbm, "wb").write(subprocess.run(["pnmtopng"], input=pnm, check=True,
                                        capture_output=True).stdout)

results = []
with pt.session(site, wasm="reveal.wasm", hash="#reveal",
                ready="window.tavrinoReveal && tavrinoReveal.look") as session:
    cdp = session.cdp
    for path in (fine, netpbm):
        size = Image.open(path).size
        decoder, shown = [], []
        for k in range(runs + 1):  # the first warms the worker up
            n = cdp.js("tavrinoReveal.answered")
            node = cdp("Runtime.evaluate",
                       expression="document.querySelector('#reveal-zone input')")
            start = time.monotonic()
            cdp("DOM.setFileInputFiles", files=[path], objectId=node["result"]["objectId"])
            pt.wait_js(cdp, f"tavrinoReveal.answered > {n}", timeout=120)
            took = time.monotonic() - start
            found = cdp.js("tavrinoReveal.found")
            if found["status"] != 0:
                sys.exit(f"{path}: no repeat found")
            if k:
                decoder.append(found["ms"] / 1000)
                shown.append(took)
        native = []
        for _ in range(runs):
            start = time.monotonic()
            subprocess.run([convert, "--reveal", path, "-o", os.path.join(work, "depth.png")],
                           check=True)
            native.append(time.monotonic() - start)
        results.append((os.path.basename(path), size, statistics.median(decoder),
                        statistics.median(shown), statistics.median(native)))
for name, size, decoder, shown, native in results:
    print(f"{name} {size[0]} x {size[1]}: page decoder {decoder:.3f} s, file to map shown"
          f" {shown:.3f} s, tavrino-convert --reveal {native:.3f} s (medians of {runs})")
