#!/usr/bin/python3
"""How long the Studio takes to redraw a model turned, against its preview
of a depth picture of the same size: a ball of about 100,000 triangles (as
a binary STL) and the gallery's knot, each turned by a yaw a step, and the
ball's own depth map as a 16-bit PNG, redrawn at another depth a step; the
page's defaults otherwise (1280 x 720 and the dots, oversample 4). Rounds
of each in turn; prints the medians of the page's time from the change to
the preview drawn and their ratio (goal: at most 2). Pin the browser to
CPUs to compare:
    taskset -c 0-3 bench/scene/studio_turn.py SITE DIR [ROUNDS]
SITE is the page's build (BUILD/web/site). Needs numpy, Pillow,
python3-websocket and chromium."""
import os
import statistics
import struct
import sys

import numpy as np

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(top, "tests", "web"))
import page_test as pt  # noqa: E402
from PIL import Image  # noqa: E402

site, work = sys.argv[1], os.path.abspath(sys.argv[2])
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
STEPS = 6  # changes timed in a round, of each kind
os.makedirs(work, exist_ok=True)

# A UV ball of 224 rings by 224 sides: 99,904 triangles, bumped so that it
# is no plain sphere.
rings, sides = 224, 224
t, p = np.meshgrid(np.linspace(0, np.pi, rings + 1), np.linspace(0, 2 * np.pi, sides + 1)[:-1],
                   indexing="ij")
r = 1 + 0.08 * np.sin(5 * p) * np.sin(4 * t)
v = np.stack([r * np.sin(t) * np.cos(p), r * np.cos(t), r * np.sin(t) * np.sin(p)], -1)
tris = []
for i in range(rings):
    for j in range(sides):
        a, b = v[i, j], v[i, (j + 1) % sides]
        c, d = v[i + 1, j], v[i + 1, (j + 1) % sides]
        if i > 0:
            tris.append((a, b, d))
        if i < rings - 1:
            tris.append((a, d, c))
stl = os.path.join(work, "ball.stl")
with open(stl, "wb") as f:
    f.write(b"bench ball".ljust(80, b" ") + struct.pack("<I", len(tris)))
    for tri in tris:
        f.write(struct.pack("<3f", 0, 0, 0) + b"".join(struct.pack("<3f", *q) for q in tri) + b"\0\0")

def drop(cdp, zone, path):
    n = cdp.js("tavrinoStudio.drawn")
    node = cdp("Runtime.evaluate", expression=f"document.querySelector('#{zone} input')")
    cdp("DOM.setFileInputFiles", files=[path], objectId=node["result"]["objectId"])
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=120)
    cdp.js("tavrinoStudio.idle()", timeout=120)


def timed(cdp, id, value):
    """The page's time from a change of a control to its preview."""
    cdp.js(pt.set_control(id, value))
    cdp.js("tavrinoStudio.idle()", timeout=120)
    return cdp.js("tavrinoStudio.lastMs")


with pt.session(site, wasm="studio.wasm", hash="#studio",
                ready="window.tavrinoStudio && tavrinoStudio.drawn > 0",
                started="tavrinoStudio.idle()") as session:
    cdp = session.cdp
    # The ball's depth map as the Studio drew it, written as a 16-bit PNG.
    drop(cdp, "studio-model-drop", stl)
    w, h, z = cdp.js("tavrinoStudio.modelDepth({ w: 1280, h: 720, yaw: 0, pitch: 0, roll: 0,"
                     " fov: 0, margin: -1 }).then((d) => [d.w, d.h, [...d.z]])", timeout=60)
    depth = os.path.join(work, "ball-depth.png")
    Image.fromarray(np.array(z, dtype=np.uint16).reshape(h, w)).save(depth)
    times = {"picture": [], "ball": [], "knot": []}
    for k in range(rounds):
        drop(cdp, "studio-depth-zone", depth)
        for s in range(STEPS):
            times["picture"].append(timed(cdp, "studio-mu", str(0.3 + 0.01 * (s % 2))))
        drop(cdp, "studio-model-drop", stl)
        for s in range(STEPS):
            times["ball"].append(timed(cdp, "studio-yaw", str(5 * (s + 1))))
        cdp.js("document.getElementById('studio-gallery-knot').click()")
        cdp.js("new Promise((r) => setTimeout(r, 200))")
        cdp.js("tavrinoStudio.idle()", timeout=120)
        for s in range(STEPS):
            times["knot"].append(timed(cdp, "studio-yaw", str(5 * (s + 1))))
        pt.studio_set(cdp, pt.set_control("studio-yaw", "0"))
    workers = cdp.js("tavrinoStudio.workers")
picture = statistics.median(times["picture"])
print(f"{w} x {h}, oversample 4, {workers} workers, {rounds} rounds of {STEPS} changes:")
print(f"  depth picture redrawn: median {picture:.1f} ms")
for name, what in (("ball", f"ball of {len(tris)} triangles"), ("knot", "gallery's knot")):
    m = statistics.median(times[name])
    print(f"  {what} turned: median {m:.1f} ms, ratio {m / picture:.2f}")
