#!/usr/bin/env python3
"""model_test.py SITE CONVERT_SCENE OUT: the Studio's Model source in headless
Chromium. Models written here with numpy (a ball on a block, as binary STL,
OBJ, a .gltf with its .bin, and a .glb) are dropped on the page, and the
PNG the Studio makes has the pixels of tavrino-convert-scene --fine --model
with the same --view and --size, also for a model past the million triangles
that every render worker gets; a drag turns the model as --view does; the
turning model's film frame is the batch tool's PNG frame of --turn; hostile
files are refused with one sentence that names the file and the reason,
and the page goes on; the gallery's models are drawn. Screenshots at desktop
and phone sizes land in OUT. Reuses the page test's browser driver; skips
(77) without the browser build or chromium."""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey_test  # noqa: E402
import page_test as pt  # noqa: E402

SIZE = (1280, 720)  # the Studio's map for a model: the batch tool's with no --size


def ball_on_block():
    """Vertices (float32, n x 3) and triangles (uint32, m x 3): a UV ball
    standing off centre on a flat block, so that every turn shows."""
    import numpy as np

    rings, sides = 16, 24
    v = [[0, 1, 0]]
    for i in range(1, rings):
        t = np.pi * i / rings
        for j in range(sides):
            p = 2 * np.pi * j / sides
            v.append([np.sin(t) * np.cos(p), np.cos(t), np.sin(t) * np.sin(p)])
    v.append([0, -1, 0])
    f = []
    last = len(v) - 1
    for j in range(sides):
        f.append([0, 1 + (j + 1) % sides, 1 + j])
        f.append([last, last - sides + j, last - sides + (j + 1) % sides])
    for i in range(rings - 2):
        for j in range(sides):
            a, b = 1 + i * sides + j, 1 + i * sides + (j + 1) % sides
            f += [[a, b, b + sides], [a, b + sides, a + sides]]
    ball = np.array(v) * 0.8 + [0.6, 0.9, 0.2]
    block = np.array([[x, y, z] for x in (-1.5, 1.5) for y in (-0.5, 0.1) for z in (-1, 1)])
    cube = [[0, 2, 3], [0, 3, 1], [4, 5, 7], [4, 7, 6], [0, 1, 5], [0, 5, 4],
            [2, 6, 7], [2, 7, 3], [0, 4, 6], [0, 6, 2], [1, 3, 7], [1, 7, 5]]
    xyz = np.vstack([ball, block]).astype(np.float32)
    tri = np.vstack([np.array(f), np.array(cube) + len(ball)]).astype(np.uint32)
    return xyz, tri


def write_stl(path, xyz, tri, announced=None, keep=None):
    """A binary STL; announced: another triangle count in its header; keep:
    only so many of its bytes."""
    out = bytearray(b"tavrino test".ljust(80, b" "))
    out += struct.pack("<I", len(tri) if announced is None else announced)
    for a, b, c in tri:
        out += struct.pack("<3f", 0, 0, 0)
        for k in (a, b, c):
            out += struct.pack("<3f", *xyz[k])
        out += b"\0\0"
    open(path, "wb").write(bytes(out if keep is None else out[:keep]))


def write_big_ball(path, n):
    """A binary STL of a bumped ball of n x n quads, two triangles each:
    past the triangles the page hands to every render worker."""
    import numpy as np

    t, p = np.meshgrid(np.linspace(0.01, np.pi - 0.01, n + 1), np.linspace(0, 2 * np.pi, n + 1),
                       indexing="ij")
    r = 1 + 0.1 * np.sin(6 * p) * np.sin(5 * t)
    v = np.stack([r * np.sin(t) * np.cos(p), r * np.cos(t), r * np.sin(t) * np.sin(p)], -1)
    a, b, c, d = v[:-1, :-1], v[:-1, 1:], v[1:, :-1], v[1:, 1:]
    tris = np.concatenate([np.stack([a, b, d], 2).reshape(-1, 3, 3),
                           np.stack([a, d, c], 2).reshape(-1, 3, 3)])
    rec = np.zeros(len(tris), np.dtype([("n", "<f4", 3), ("v", "<f4", (3, 3)), ("a", "<u2")]))
    rec["v"] = tris
    with open(path, "wb") as f:
        f.write(b"big ball".ljust(80, b" ") + struct.pack("<I", len(tris)))
        rec.tofile(f)
    return len(tris)


def write_obj(path, xyz, tri):
    with open(path, "w") as f:
        f.write("# a ball on a block\n")
        for p in xyz:
            f.write("v %r %r %r\n" % tuple(float(c) for c in p))
        for t in tri:
            f.write("f %d %d %d\n" % tuple(int(k) + 1 for k in t))


def write_ply(path, xyz, tri):
    """A binary little-endian PLY, its faces as quads where two triangles
    make one (the reader fans them back), the rest as triangles."""
    head = ("ply\nformat binary_little_endian 1.0\nelement vertex %d\n"
            "property float x\nproperty float y\nproperty float z\nelement face %d\n"
            "property list uchar int vertex_indices\nend_header\n") % (len(xyz), len(tri))
    body = bytearray(head.encode())
    body += xyz.astype("<f4").tobytes()
    for t in tri:
        body += struct.pack("<B3i", 3, *(int(k) for k in t))
    open(path, "wb").write(bytes(body))


def gltf_json(xyz, tri, uri, count=None):
    """A glTF's JSON for the mesh in one buffer (positions, then indices);
    uri: the buffer's name, or None for a .glb's own chunk; count: another
    vertex count announced."""
    import json

    pos, idx = xyz.tobytes(), tri.tobytes()
    buffer = {"byteLength": len(pos) + len(idx)}
    if uri is not None:
        buffer["uri"] = uri
    g = {"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
         "nodes": [{"mesh": 0}], "buffers": [buffer],
         "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": len(pos)},
                         {"buffer": 0, "byteOffset": len(pos), "byteLength": len(idx)}],
         "accessors": [{"bufferView": 0, "componentType": 5126,
                        "count": len(xyz) if count is None else count, "type": "VEC3",
                        "min": xyz.min(0).tolist(), "max": xyz.max(0).tolist()},
                       {"bufferView": 1, "componentType": 5125, "count": tri.size,
                        "type": "SCALAR"}],
         "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}]}
    return json.dumps(g).encode(), pos + idx


def write_gltf(folder, name, xyz, tri, uri, count=None):
    """A .gltf and its buffer, uri, beside it."""
    js, data = gltf_json(xyz, tri, uri, count)
    open(os.path.join(folder, name), "wb").write(js)
    open(os.path.join(folder, uri), "wb").write(data)


def write_glb(path, xyz, tri, keep=None):
    js, data = gltf_json(xyz, tri, None)
    js += b" " * (-len(js) % 4)
    data += b"\0" * (-len(data) % 4)
    body = struct.pack("<II", len(js), 0x4E4F534A) + js + struct.pack("<II", len(data), 0x004E4942)
    body += data
    out = struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body
    open(path, "wb").write(out if keep is None else out[:keep])


def make_models(work):
    """The good models, and hostile ones each with the words its refusal
    must say."""
    import numpy as np

    xyz, tri = ball_on_block()
    write_stl(os.path.join(work, "ball.stl"), xyz, tri)
    write_obj(os.path.join(work, "ball.obj"), xyz, tri)
    write_ply(os.path.join(work, "ball.ply"), xyz, tri)
    good = os.path.join(work, "good")
    os.makedirs(good)
    write_gltf(good, "ball.gltf", xyz, tri, "ball.bin")
    write_glb(os.path.join(work, "ball.glb"), xyz, tri)

    bad = os.path.join(work, "bad")
    os.makedirs(bad)
    write_stl(os.path.join(bad, "short.stl"), xyz, tri, keep=84 + 50 * 10 + 20)
    write_stl(os.path.join(bad, "huge.stl"), xyz, tri[:4], announced=2 ** 31)
    with open(os.path.join(bad, "nan.obj"), "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv nan 1 0\nf 1 2 3\n")
    with open(os.path.join(bad, "index.obj"), "w") as f:
        f.write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n")
    js, data = gltf_json(xyz, tri, "x.bin")
    for name, uri in (("url.gltf", "https://example.com/ball.bin"), ("up.gltf", "../ball.bin")):
        open(os.path.join(bad, name), "wb").write(js.replace(b'"x.bin"', f'"{uri}"'.encode()))
    write_gltf(bad, "lonely.gltf", xyz, tri, "lonely.bin")
    os.remove(os.path.join(bad, "lonely.bin"))
    write_gltf(bad, "count.gltf", xyz, tri, "count.bin", count=2 ** 31)
    write_glb(os.path.join(bad, "cut.glb"), xyz, tri, keep=600)
    broken = tri.copy()
    broken[5, 1] = len(xyz) + 7
    write_gltf(bad, "index.gltf", xyz, broken, "index.bin")
    return [  # files dropped together, and the words the sentence says
        (["short.stl"], "ends before"),
        (["huge.stl"], "ends before"),
        (["nan.obj"], "not a number"),
        (["index.obj"], "vertex the file does not have"),
        (["index.gltf", "index.bin"], "vertex the file does not have"),
        (["url.gltf"], "https://example.com/ball.bin"),
        (["up.gltf"], "../ball.bin"),
        (["lonely.gltf"], "lonely.bin, which was not dropped"),
        (["count.gltf", "count.bin"], "ends before"),
        (["cut.glb"], "ends before"),
    ]


def drop(cdp, paths):
    """The files given to the Model source's picker together; waits for the
    page to answer: a preview drawn, or a sentence said."""
    n = cdp.js("tavrinoStudio.drawn")
    cdp.js("document.getElementById('studio-state').textContent = ''")
    node = cdp("Runtime.evaluate", expression="document.querySelector('#studio-model-drop input')")
    cdp("DOM.setFileInputFiles", files=paths, objectId=node["result"]["objectId"])
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n} ||"
                    " document.getElementById('studio-state').textContent.includes(':')",
               timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    return cdp.js("document.getElementById('studio-state').textContent")


def batch(convert, work, args):
    r = pt.subprocess.run([convert, "--fine"] + args, capture_output=True, text=True, cwd=work)
    if r.returncode != 0:
        pt.fail(f"tavrino-convert-scene {' '.join(args)}: {r.stderr}")
    return r.returncode == 0


def pixels(path):
    from PIL import Image

    im = Image.open(path).convert("RGB")
    return im.size, im.tobytes()


OPTIONS = ["--depth", "0.3", "--oversample", "2", "--dots=3"]


def same_as_batch(page, cdp, work, convert, k, what, model, view, more=(), size=SIZE):
    got = pt.studio_png(page, cdp, os.path.join(work, f"studio-{k}"))
    ref = os.path.join(work, f"ref-{k}.png")
    if not got or not batch(convert, work, OPTIONS + ["--model", model, "--view", view, "--size",
                                                      "%dx%d" % size, "-o", ref] + list(more)):
        return pt.fail(f"Studio, {what}: no PNG ({got})")
    a, b = pixels(got), pixels(ref)
    if a == b:
        pt.ok(f"Studio, {what} at --view {view}: the PNG's pixels equal"
              f" tavrino-convert-scene's ({a[0]})")
    else:
        pt.fail(f"Studio, {what} at --view {view}: the PNG ({a[0]}) differs from"
                f" tavrino-convert-scene's ({b[0]})")
    return a


def drag(cdp, dx, dy):
    """A mouse drag over the preview by dx, dy CSS pixels, in steps."""
    r = cdp.js("(() => { const b = document.getElementById('studio-canvas')"
               ".getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()")
    x, y = r
    cdp("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", buttons=1,
        clickCount=1)
    for k in range(1, 5):
        cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x + dx * k / 4, y=y + dy * k / 4,
            button="left", buttons=1)
    cdp("Input.dispatchMouseEvent", type="mouseReleased", x=x + dx, y=y + dy, button="left",
        buttons=0, clickCount=1)
    cdp.js("tavrinoStudio.idle()", timeout=60)


def studio_frame(cdp, i):
    """Frame i of the Studio's film: [width, height, its RGB bytes in hex]."""
    return cdp.js(f"""tavrinoFilm.frame({i}).then((f) => f &&
        [f.width, f.height, [...f.rgb].map((b) => b.toString(16).padStart(2, '0')).join('')])""",
                  timeout=120)


def run(page, cdp, work, convert, out):
    hostile = make_models(work)
    journey_test.wait_studio(cdp)
    for id, value in (("studio-mu", "0.3"), ("studio-oversample", "2"),
                      ("studio-dots", True), ("studio-seed", "3")):
        pt.studio_set(cdp, pt.set_control(id, value))

    # The same model in each format, at two views: the batch tool's pixels.
    cdp.js(f"(() => {{ {pt.set_control('studio-yaw', '30')}; {pt.set_control('studio-pitch', '20')}; }})()")
    shown = {}
    for k, (what, files, model) in enumerate((
            ("a binary STL", ["ball.stl"], "ball.stl"),
            ("an OBJ", ["ball.obj"], "ball.obj"),
            ("a binary PLY", ["ball.ply"], "ball.ply"),
            ("a .gltf with its .bin", ["good/ball.gltf", "good/ball.bin"], "good/ball.gltf"),
            ("a .glb", ["ball.glb"], "ball.glb"))):
        said = drop(cdp, [os.path.join(work, f) for f in files])
        name = cdp.js("document.getElementById('studio-model-name').textContent")
        if os.path.basename(model) not in name or ":" in said:
            pt.fail(f"Studio, {what}: the model shows as \"{name}\", the page says \"{said}\"")
            continue
        shown[what] = same_as_batch(page, cdp, work, convert, k, what, model, "30,20,0")
    if len({v for v in shown.values() if v}) != 1:
        pt.fail("Studio: the five files of one model do not give one picture")

    # A model past the million triangles the render workers each get: its
    # own worker draws the map, the same pixels.
    big = os.path.join(work, "big.stl")
    n = write_big_ball(big, 708)
    said = drop(cdp, [big])
    name = cdp.js("document.getElementById('studio-model-name').textContent")
    if name == f"big.stl, {n} triangles":
        same_as_batch(page, cdp, work, convert, "big", f"an STL of {n} triangles", "big.stl",
                      "30,20,0")
    else:
        pt.fail(f"Studio, an STL of {n} triangles: the model is \"{name}\", the page says"
                f" \"{said}\"")
    os.remove(big)
    drop(cdp, [os.path.join(work, "ball.glb")])

    # A drag 40 pixels right and 20 up turns the model as --view 50,10,0.
    drag(cdp, 40, -20)
    view = cdp.js("[document.getElementById('studio-yaw').value,"
                  " document.getElementById('studio-pitch').value]")
    if view == ["50", "10"]:
        pt.ok("Studio, a drag 40 right and 20 up: yaw 30 to 50, pitch 20 to 10")
    else:
        pt.fail(f"Studio, a drag 40 right and 20 up: yaw and pitch are {view}")
    same_as_batch(page, cdp, work, convert, "drag", "the .glb dragged", "ball.glb", "50,10,0")

    # Another map size, as --size WxH.
    pt.studio_set(cdp, pt.set_control("studio-model-size", "640x400"))
    same_as_batch(page, cdp, work, convert, "size", "the .glb on a 640 x 400 map", "ball.glb",
                  "50,10,0", size=(640, 400))
    pt.studio_set(cdp, pt.set_control("studio-model-size", "1280x720"))

    # A perspective, as --perspective FOV.
    pt.studio_set(cdp, pt.set_control("studio-fov", "40"))
    same_as_batch(page, cdp, work, convert, "fov", "the .glb in a perspective of 40 degrees",
                  "ball.glb", "50,10,0", ["--perspective", "40"])
    pt.studio_set(cdp, pt.set_control("studio-fov", ""))

    # The wheel scales the model: another size, another picture.
    before = cdp.js("document.getElementById('studio-scale').value")
    r = cdp.js("(() => { const b = document.getElementById('studio-canvas')"
               ".getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()")
    n = cdp.js("tavrinoStudio.drawn")
    cdp("Input.dispatchMouseEvent", type="mouseWheel", x=r[0], y=r[1], deltaX=0, deltaY=200)
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    after = cdp.js("document.getElementById('studio-scale').value")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-wheel"))
    if before == "100" and 0 < float(after) < 100 and got and pixels(got) != shown.get("a .glb"):
        pt.ok(f"Studio, the wheel turned down: the model's size {before}% to {after}%")
    else:
        pt.fail(f"Studio, the wheel: the size {before} to {after}, a PNG: {got}")
    pt.studio_set(cdp, pt.set_control("studio-scale", "100"))
    pt.studio_set(cdp, pt.set_control("studio-pitch", "0"))
    pt.studio_set(cdp, pt.set_control("studio-yaw", "0"))

    # A turning model's film, rocked and brought nearer: frame 2 of 4 is the
    # batch tool's turn2.png.
    cdp.js("(() => { document.getElementById('studio-frame-count').value = '4';"
           " document.getElementById('studio-turn').value = '90';"
           " document.getElementById('studio-swing').checked = true;"
           " document.getElementById('studio-zoom').checked = true; })()")
    if batch(convert, work, OPTIONS + ["--model", "ball.glb", "--size", "%dx%d" % SIZE, "--turn",
                                       "90", "--swing", "--zoom", "--frame-count", "4", "-o",
                                       "turn%d.png"]):
        got = studio_frame(cdp, 1)
        (w, h), want = pixels(os.path.join(work, "turn2.png"))
        if got and got[:2] == [w, h] and bytes.fromhex(got[2]) == want and \
                want != pixels(os.path.join(work, "turn1.png"))[1]:
            pt.ok(f"Studio film, the model turned 90 degrees, swung and zoomed: frame 2's pixels equal"
                  f" tavrino-convert-scene's turn2.png ({w} x {h}), and differ from frame 1's")
        else:
            pt.fail(f"Studio film, a turning model: frame 2 ({got and got[:2]}) is not"
                    " tavrino-convert-scene's turn2.png")

    # Played in the preview: the frames follow each other until Stop, and
    # the still comes back.
    n = cdp.js("tavrinoStudio.drawn")
    cdp.js("document.getElementById('studio-play').click()")
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n + 5}", timeout=60)
    playing = cdp.js("document.getElementById('studio-play').textContent")
    cdp.js("document.getElementById('studio-play').click()")
    pt.wait_js(cdp, "document.getElementById('studio-play').textContent === 'Play'", timeout=30)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-played"))
    ref = os.path.join(work, "still.png")
    if batch(convert, work, OPTIONS + ["--model", "ball.glb", "--size", "%dx%d" % SIZE, "-o", ref]):
        if playing == "Stop" and got and pixels(got) == pixels(ref):
            pt.ok("Studio, Play: the motion plays in the preview, and after Stop the still is"
                  " tavrino-convert-scene's again")
        else:
            pt.fail(f"Studio, Play: the button said \"{playing}\" while playing; the still after"
                    f" Stop is the batch tool's: {bool(got) and pixels(got) == pixels(ref)}")
    cdp.js("(() => { document.getElementById('studio-turn').value = '0';"
           " document.getElementById('studio-swing').checked = false;"
           " document.getElementById('studio-zoom').checked = false; })()")
    shots(cdp, out, "model")

    # Hostile files: one sentence naming the file and its reason; the model
    # before stays, and the page goes on.
    name_before = cdp.js("document.getElementById('studio-model-name').textContent")
    for files, reason in hostile:
        said = drop(cdp, [os.path.join(work, "bad", f) for f in files])
        name_after = cdp.js("document.getElementById('studio-model-name').textContent")
        if said.startswith(files[0] + ":") and reason in said and name_after == name_before:
            pt.ok(f"Studio, {' with '.join(files)}: \"{said}\"")
        else:
            pt.fail(f"Studio, {' with '.join(files)}: the page says \"{said}\", the model shown"
                    f" is \"{name_after}\"")
    said = drop(cdp, [os.path.join(work, "ball.stl")])
    if ":" not in said and "ball.stl" in cdp.js("document.getElementById('studio-model-name')"
                                                 ".textContent"):
        pt.ok("Studio, after the hostile files: a good model is taken again")
    else:
        pt.fail(f"Studio, after the hostile files: the page says \"{said}\"")

    # A reload brings the model back, at its view, and the same picture.
    before = pt.studio_png(page, cdp, os.path.join(work, "studio-before-reload"))
    journey_test.new_page(cdp, lambda: cdp("Page.reload"))
    journey_test.wait_studio(cdp)
    name = cdp.js("document.getElementById('studio-model-name').textContent")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-after-reload"))
    if "ball.stl" in name and before and got and pixels(got) == pixels(before):
        pt.ok(f"Studio, a model after a reload: \"{name}\", the same picture")
    else:
        pt.fail(f"Studio, a model after a reload: \"{name}\", the same picture:"
                f" {bool(before and got) and pixels(got) == pixels(before)}")

    # On a phone a finger's drag turns the model, and the page does not scroll.
    cdp("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1,
        mobile=True)
    cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    cdp.js("new Promise((r) => setTimeout(r, 300))")
    x, y = cdp.js("(() => { const b = document.getElementById('studio-canvas')"
                  ".getBoundingClientRect(); return [b.left + b.width / 2, b.top + b.height / 2]; })()")
    yaw, scroll = cdp.js("[document.getElementById('studio-yaw').value, scrollY]")
    cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    for k in range(1, 5):
        cdp("Input.dispatchTouchEvent", type="touchMove", touchPoints=[{"x": x - 15 * k, "y": y}])
    cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    cdp.js("tavrinoStudio.idle()", timeout=60)
    after = cdp.js("[document.getElementById('studio-yaw').value, scrollY, document.body.classList"
                   ".contains('full')]")
    if after == [str(float(yaw) - 30).removesuffix(".0"), scroll, False]:
        pt.ok(f"Studio on a phone, a finger dragged 60 pixels left: yaw {yaw} to {after[0]},"
              " the page stays where it was")
    else:
        pt.fail(f"Studio on a phone, a finger's drag: yaw {yaw} to {after[0]}, scrolled from"
                f" {scroll} to {after[1]}, full view: {after[2]}")
    # Two fingers moving apart make the model larger.
    cdp("Input.dispatchTouchEvent", type="touchStart",
        touchPoints=[{"x": x - 20, "y": y, "id": 1}, {"x": x + 20, "y": y, "id": 2}])
    for k in range(1, 5):
        cdp("Input.dispatchTouchEvent", type="touchMove",
            touchPoints=[{"x": x - 20 - 5 * k, "y": y, "id": 1},
                         {"x": x + 20 + 5 * k, "y": y, "id": 2}])
    cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
    cdp.js("tavrinoStudio.idle()", timeout=60)
    scale = cdp.js("[document.getElementById('studio-scale').value, document.body.classList"
                   ".contains('full')]")
    if scale == ["120", False]:
        pt.ok("Studio on a phone, two fingers from 40 to 80 pixels apart: the model's size"
              " 100% to 120%, the most")
    else:
        pt.fail(f"Studio on a phone, a pinch: the size is {scale[0]}%, full view: {scale[1]}")
    pt.studio_set(cdp, pt.set_control("studio-scale", "100"))
    cdp("Emulation.setTouchEmulationEnabled", enabled=False)
    cdp("Emulation.clearDeviceMetricsOverride")

    # Files dropped together on the Model box: a .gltf and its .bin.
    import base64
    files = [(n, base64.b64encode(open(os.path.join(work, "good", n), "rb").read()).decode())
             for n in ("ball.gltf", "ball.bin")]
    n = cdp.js("tavrinoStudio.drawn")
    cdp.js(f"""(() => {{
        const t = new DataTransfer();
        for (const [name, b64] of {json.dumps(files)})
          t.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
        document.getElementById('studio-model-drop').dispatchEvent(
          new DragEvent('drop', {{ dataTransfer: t, bubbles: true, cancelable: true }}));
      }})()""")
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    name = cdp.js("document.getElementById('studio-model-name').textContent")
    if name == "ball.gltf, 732 triangles":
        pt.ok(f"Studio, a .gltf and its .bin dropped together: \"{name}\"")
    else:
        pt.fail(f"Studio, a .gltf and its .bin dropped together: the model is \"{name}\"")

    # Moving words: Play with Scroll draws other frames, and Stop the still again.
    pt.studio_set(cdp, "document.getElementById('studio-gallery-word').click()")
    still = pt.studio_png(page, cdp, os.path.join(work, "studio-word"))
    cdp.js("document.getElementById('studio-scroll').checked = true")
    seen = cdp.js("""new Promise((resolve) => {
        const c = document.getElementById('studio-canvas'), pictures = new Set();
        const start = tavrinoStudio.drawn;
        document.getElementById('studio-play').click();
        const look = () => {
          if (tavrinoStudio.drawn > start) pictures.add(c.toDataURL());
          if (tavrinoStudio.drawn > start + 4) {
            document.getElementById('studio-play').click();
            resolve(pictures.size);
          } else setTimeout(look, 5);
        };
        look();
      })""", timeout=60)
    pt.wait_js(cdp, "document.getElementById('studio-play').textContent === 'Play'", timeout=30)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    cdp.js("document.getElementById('studio-scroll').checked = false")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-word-after"))
    if seen >= 3 and still and got and pixels(got) == pixels(still):
        pt.ok(f"Studio, the word scrolled in the preview: {seen} pictures of its own while"
              " playing, the still after Stop")
    else:
        pt.fail(f"Studio, the word scrolled: {seen} pictures while playing; the still after"
                f" Stop the same: {bool(still and got) and pixels(got) == pixels(still)}")

    # The gallery's models: a picture of their own each, their thumbnails drawn.
    made = []
    for g in ("knot", "vase"):
        pt.studio_set(cdp, f"document.getElementById('studio-gallery-{g}').click()")
        name = cdp.js("document.getElementById('studio-model-name').textContent")
        thumb = cdp.js(f"document.querySelector('#studio-gallery-{g} img').src.length")
        got = pt.studio_png(page, cdp, os.path.join(work, f"studio-{g}"))
        made.append(got and pixels(got))
        if "triangles" in name and thumb > 1000 and got:
            pt.ok(f"Studio, the gallery's {g}: \"{name}\", its thumbnail drawn")
        else:
            pt.fail(f"Studio, the gallery's {g}: \"{name}\", thumbnail {thumb} long, PNG {got}")
    if made[0] and made[1] and made[0] != made[1]:
        pt.ok("Studio, the gallery's models: two pictures of their own")
    else:
        pt.fail("Studio, the gallery's models: the knot and the vase give one picture")
    shots(cdp, out, "gallery")


def shots(cdp, out, name):
    """The page at a desktop's size and a phone's, for a person to look at."""
    journey_test.shot(cdp, out, f"{name}-desktop.png")
    cdp("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1,
        mobile=True)
    cdp.js("new Promise((r) => setTimeout(r, 300))")
    journey_test.shot(cdp, out, f"{name}-phone.png")
    cdp("Emulation.clearDeviceMetricsOverride")
    cdp.js("new Promise((r) => setTimeout(r, 300))")


def main():
    site, convert, out = sys.argv[1], os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
    with pt.session(site, wasm="studio.wasm", hash="#studio", ready="window.tavrinoStudio",
                    prefix="tavrino-model-") as s:
        os.makedirs(out, exist_ok=True)
        run(s.page, s.cdp, s.work, convert, out)
    return 1 if pt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
