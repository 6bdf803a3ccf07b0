#!/usr/bin/env python3
"""journey_test.py SITE [OUT_DIR]: a newcomer's way to a stereogram on a phone.

From a fresh browser profile at 390 x 844 with touch: the first screen offers
the Studio first and the 1999 program; a 4032 x 3024 JPEG photo and a 1200 x
800 16-bit PNG depth map are added; the depth map's notice opens the Studio,
the photo is picked as texture and scaled to fit (said in one line); the
preview comes and a PNG downloads, and the program's screen never left its
title (no dialog on the way). A reload finds the same Studio; the full view
opens and closes by taps. Then bad input, on the uploads and in the Studio: a
file the browser cannot decode, one over the page's pixel limit and one of 0
bytes each get one line and leave nothing stored; a map over the Studio's
limit is scaled to fit; "Clear my files" empties the Studio too. Screenshots
at phone and desktop sizes go to OUT_DIR.
Reuses the page test's browser driver; skips (77) without the build or chromium."""
import base64
import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test as pt  # noqa: E402


def make_pictures(work):
    """A phone photo (smooth colours, as a camera's are) and a 16-bit depth
    map, by numpy and Pillow, and the bad files."""
    import numpy as np
    from PIL import Image

    y, x = np.mgrid[0:3024, 0:4032].astype(np.float32)
    photo = np.stack([128 + 100 * np.sin(x / 300) * np.cos(y / 410),
                      128 + 90 * np.cos((x + y) / 520),
                      110 + 80 * np.sin(y / 230)], axis=-1)
    Image.fromarray(photo.clip(0, 255).astype(np.uint8), "RGB").save(
        os.path.join(work, "IMG_0001.jpg"), quality=90)
    y, x = np.mgrid[0:800, 0:1200].astype(np.float64)
    d = np.clip(1 - ((x - 600) / 380) ** 2 - ((y - 400) / 300) ** 2, 0, 1)
    Image.fromarray((np.sqrt(d) * 60000).astype(np.uint16)).save(os.path.join(work, "depth16.png"))
    # Over the page's 50 megapixels (compressed to little), and over the
    # Studio's 16 but within the page's.
    Image.new("L", (8000, 7000), 40).save(os.path.join(work, "huge.png"))
    Image.linear_gradient("L").resize((5000, 4000)).save(os.path.join(work, "big map.png"))
    open(os.path.join(work, "broken.png"), "wb").write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)) * 8)
    open(os.path.join(work, "empty.png"), "wb").close()


def shot(cdp, out, name):
    path = os.path.join(out, name)
    open(path, "wb").write(base64.b64decode(cdp("Page.captureScreenshot", format="png")["data"]))
    return path


def add(cdp, paths):
    node = cdp("Runtime.evaluate", expression="document.getElementById('picker')")
    cdp("DOM.setFileInputFiles", files=paths, objectId=node["result"]["objectId"])


def studio_state(cdp):
    """What a user sees of the Studio: its pictures, its controls, its preview's size."""
    return cdp.js(
        "(() => { const v = (id) => { const e = document.getElementById(id);"
        " return e.type === 'checkbox' ? e.checked : e.value; };"
        " return { depth: document.getElementById('studio-depth-name').textContent,"
        " texture: document.getElementById('studio-texture-name').textContent,"
        " controls: ['studio-mu', 'studio-oversample', 'studio-cross', 'studio-dots',"
        " 'studio-separation', 'studio-dot-size'].map(v), size: tavrinoStudio.lastSize }; })()")


def new_page(cdp, action):
    """Runs action (a reload, say) and waits for the page it gives to be up:
    a page without the mark set here, whose program is ready."""
    cdp.js("window.__before = true")
    action()
    end = time.time() + 60
    while True:
        time.sleep(0.2)
        try:
            pt.wait_js(cdp, "!window.__before && window.tavrino", timeout=30)
            cdp.js("tavrino.ready", timeout=60)
            return
        except RuntimeError as e:
            if "navigated" not in str(e) and "context" not in str(e) or time.time() > end:
                raise


def wait_studio(cdp):
    pt.wait_js(cdp, "window.tavrinoStudio && tavrinoStudio.drawn > 0", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)


def journey(page, cdp, work, out):
    from PIL import Image

    cdp("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1,
        mobile=True)
    cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    new_page(cdp, lambda: cdp("Page.reload"))
    wait_studio(cdp)
    first = cdp.js("(() => { const s = document.getElementById('front-studio').getBoundingClientRect(),"
                   " p = document.getElementById('front-program').getBoundingClientRect();"
                   " return [document.body.classList.contains('studio'), s.top < p.top ||"
                   " (s.top === p.top && s.left < p.left), s.bottom < innerHeight, p.bottom <"
                   " innerHeight, document.getElementById('front-studio').textContent,"
                   " document.getElementById('front-program').textContent]; })()")
    if first[:4] == [True, True, True, True]:
        pt.ok(f"phone, first screen: \"{first[4]}\" first and open, \"{first[5]}\" beside it")
    else:
        pt.fail(f"phone, first screen: Studio open {first[0]}, first {first[1]}, both in sight"
                f" {first[2:4]}")
    shot(cdp, out, "journey-phone-first.png")

    page.tap_element("#front-program")
    pt.wait_js(cdp, "!document.body.classList.contains('studio')", timeout=10)
    page.rect = None
    title = page.canvas()
    add(cdp, [os.path.join(work, "IMG_0001.jpg"), os.path.join(work, "depth16.png")])
    try:
        pt.wait_js(cdp, "document.querySelectorAll('.notice .open-studio').length >= 2", timeout=120)
    except RuntimeError:
        return pt.fail("the photo and the depth map got no \"Open in Studio\" offer: " +
                       json.dumps(cdp.js("[...document.querySelectorAll('.notice')].map(n =>"
                                         " n.textContent)")))
    notices = cdp.js("[...document.querySelectorAll('.notice')].map(n => [n.querySelector('p')"
                     ".textContent, [...n.querySelectorAll('button')].map(b => b.textContent)])")
    photo = next((n for n in notices if n[0].startswith("IMG_0001.jpg")), None)
    depth = next((n for n in notices if n[0].startswith("depth16.png")), None)
    if (photo and depth and "usable as a depth map" not in photo[0] and
            not any("BACKGROUND" in b for b in depth[1]) and "Open in Studio" in photo[1]):
        pt.ok(f"the uploads' notices: the photo \"{photo[0]}\" {photo[1]}; the map {depth[1]}")
    else:
        pt.fail(f"the uploads' notices steer wrong: {notices}")
    shot(cdp, out, "journey-phone-notices.png")
    page.tap_element(".notice:nth-child(1) .open-studio")  # the newest: the depth map
    try:
        pt.wait_js(cdp, "document.body.classList.contains('studio') &&"
                   " document.getElementById('studio-depth-name').textContent.startsWith('depth16')",
                   timeout=60)
        cdp.js("tavrinoStudio.idle()", timeout=60)
    except RuntimeError:
        return pt.fail("\"Open in Studio\" did not open the depth map in the Studio: " +
                       cdp.js("document.getElementById('studio-depth-name').textContent"))
    n = cdp.js("tavrinoStudio.drawn")
    options = cdp.js("[...document.getElementById('studio-texture-pick').options].map(o => o.value)")
    if "added:IMG_0001.jpg" in options and "folder:rainbow.bmp" in options:
        pt.ok("the Studio lists the pictures added and the folder's samples to pick")
    else:
        pt.fail(f"the Studio's texture list: {options}")
    cdp.js("(() => { const s = document.getElementById('studio-texture-pick');"
           " s.value = 'added:IMG_0001.jpg'; s.dispatchEvent(new Event('change')); })()")
    pt.wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    said = cdp.js("[document.getElementById('studio-state').textContent,"
                  " document.getElementById('studio-note').textContent]")
    size = cdp.js("tavrinoStudio.lastSize")
    if said[1].startswith("The texture 4032 x 3024 is scaled to 171 x 128") and size == [1371, 800]:
        pt.ok(f"the photo as texture: \"{said[1]}\"; the preview {size[0]} x {size[1]}")
    else:
        pt.fail(f"the photo as texture: {said}, preview {size}")
    png = pt.studio_png(page, cdp, os.path.join(work, "phone-png"))
    if png and Image.open(png).size == tuple(size):
        pt.ok(f"the PNG downloads, {size[0]} x {size[1]}")
    else:
        pt.fail(f"no PNG of the preview's size: {png}")
    if page.canvas() == title:
        pt.ok("the program's screen kept its title all the way: no dialog of the 1999 program")
    else:
        pt.fail("the program's screen changed on the way to the Studio's PNG")
    shot(cdp, out, "journey-phone-studio.png")

    # The full view: a tap in, the line on how to look, the cross-eyed switch, a tap out.
    page.tap_element("#studio-canvas")
    try:
        pt.wait_js(cdp, "tavrinoStudio.full", timeout=5)
        look = cdp.js("(() => { const r = document.getElementById('studio-cross-full')"
                      ".getBoundingClientRect(), c = document.getElementById('studio-canvas');"
                      " return [r.bottom <= innerHeight && r.width > 0, c.getBoundingClientRect()"
                      ".width, c.width, document.getElementById('studio-look-text').textContent];"
                      " })()")
        if look[0] and abs(look[1] - look[2]) < 1:
            pt.ok(f"a tap gives the full view at 1:1 ({look[2]} px), \"{look[3]}\" and cross-eyed"
               " in reach")
        else:
            pt.fail(f"the full view: {look}")
        shot(cdp, out, "journey-phone-full.png")
        # Two fingers spread apart zoom in.
        width = lambda: cdp.js("document.getElementById('studio-canvas').getBoundingClientRect().width")
        w0 = width()
        cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[
            {"x": 150, "y": 300, "id": 1}, {"x": 240, "y": 300, "id": 2}])
        for k in range(1, 6):
            cdp("Input.dispatchTouchEvent", type="touchMove", touchPoints=[
                {"x": 150 - 12 * k, "y": 300, "id": 1}, {"x": 240 + 12 * k, "y": 300, "id": 2}])
            time.sleep(0.02)
        cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        time.sleep(0.2)
        if width() > 1.5 * w0 and cdp.js("tavrinoStudio.full"):
            pt.ok(f"a pinch zooms the full view ({w0:.0f} to {width():.0f} px wide) and stays in it")
        else:
            pt.fail(f"a pinch: {w0} to {width()} px wide, full {cdp.js('tavrinoStudio.full')}")
        page.tap_element("#studio-cross-full")
        pt.wait_js(cdp, "document.getElementById('studio-cross').checked", timeout=5)
        cdp.js("tavrinoStudio.idle()", timeout=60)
        cdp("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": 195, "y": 300, "id": 1}])
        cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        pt.wait_js(cdp, "!tavrinoStudio.full", timeout=5)
        pt.ok("the cross-eyed switch works from the full view, and a tap leaves it")
    except RuntimeError as e:
        pt.fail(f"the full view by taps: {e}")

    before = studio_state(cdp)
    cdp.js("tavrino.kept()", timeout=30)
    time.sleep(0.5)  # the Studio's last settings to the browser's storage
    new_page(cdp, lambda: cdp("Page.reload"))
    wait_studio(cdp)
    after = studio_state(cdp)
    if after == before:
        pt.ok(f"a reload finds the same Studio: {after['depth']}, {after['texture']}, {after['size']}")
    else:
        pt.fail(f"a reload changed the Studio: {before} against {after}")
    cdp("Emulation.setTouchEmulationEnabled", enabled=False)


def bad_input(page, cdp, work, out):
    """Each bad file gets one line, and nothing is stored by half."""
    cdp("Emulation.setDeviceMetricsOverride", width=1280, height=1024, deviceScaleFactor=1,
        mobile=False)
    cdp.js("location.hash = '#program'")
    time.sleep(0.5)
    shot(cdp, out, "journey-desktop-program.png")
    files = cdp.js("tavrino.list()")
    count = cdp.js("document.querySelectorAll('.notice').length")
    bad = ["broken.png", "huge.png", "empty.png"]
    add(cdp, [os.path.join(work, n) for n in bad])
    try:
        pt.wait_js(cdp, f"document.querySelectorAll('.notice').length >= {count + 3}", timeout=60)
    except RuntimeError:
        return pt.fail("the bad files got no notices")
    lines = cdp.js("[...document.querySelectorAll('.notice')].slice(0, 3).reverse().map(n =>"
                   " [n.querySelector('p').textContent, n.querySelectorAll('button').length])")
    want = ["broken.png: the browser cannot read this picture; nothing was stored.",
            "huge.png: 8000 x 7000 is more than the page takes (50 megapixels); nothing was stored.",
            "empty.png: the file is empty (0 bytes); nothing was stored."]
    if [t for t, _ in lines] == want and all(b == 0 for _, b in lines) and \
            cdp.js("tavrino.list()") == files:
        pt.ok("uploads: an undecodable file, one over 50 megapixels and an empty one each get one"
           " line, no offer, and the folder stays as it was")
    else:
        pt.fail(f"uploads of bad files: {lines}, folder {cdp.js('tavrino.list()')} against {files}")

    cdp.js("location.hash = '#studio'")
    wait_studio(cdp)
    had = studio_state(cdp)
    for name, line in (("broken.png", "broken.png: the browser cannot read this picture; the Studio"
                        " keeps the one it had."),
                       ("huge.png", "huge.png: 8000 x 7000 is more than the page takes (50"
                        " megapixels); the Studio keeps the one it had."),
                       ("empty.png", "empty.png: the file is empty (0 bytes); the Studio keeps the"
                        " one it had.")):
        node = cdp("Runtime.evaluate", expression="document.querySelector('#studio-depth-zone input')")
        cdp("DOM.setFileInputFiles", files=[os.path.join(work, name)],
            objectId=node["result"]["objectId"])
        try:
            pt.wait_js(cdp, f"document.getElementById('studio-state').textContent === {json.dumps(line)}",
                       timeout=60)
            if studio_state(cdp) == had:
                pt.ok(f"Studio: \"{line}\"")
            else:
                pt.fail(f"Studio, {name}: the state changed: {studio_state(cdp)}")
        except RuntimeError:
            said = cdp.js("document.getElementById('studio-state').textContent")
            pt.fail(f"Studio, {name}: says \"{said}\"")
    pt.studio_file(cdp, "studio-depth-zone", os.path.join(work, "big map.png"))
    note = cdp.js("document.getElementById('studio-note').textContent")
    if note.startswith("The depth map 5000 x 4000 is scaled to 4579 x 3663, the most the Studio"):
        pt.ok(f"Studio, a 20-megapixel map: \"{note}\"")
    else:
        pt.fail(f"Studio, a 20-megapixel map: the note says \"{note}\"")
    cdp.js("(() => { document.getElementById('studio-gallery-heart').click(); })()")
    pt.wait_js(cdp, "document.getElementById('studio-depth-name').textContent.includes('heart')",
               timeout=30)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    # Its maps and word beside its two models, which the model test opens.
    gallery = cdp.js("document.querySelectorAll('#studio-gallery button:not(#studio-gallery-knot)"
                     ":not(#studio-gallery-vase)').length")
    models = cdp.js("document.querySelectorAll('#studio-gallery-knot, #studio-gallery-vase')"
                    ".length")
    if 6 <= gallery <= 8 and models == 2 and cdp.js("tavrinoStudio.lastSize")[1] == 500:
        pt.ok(f"the gallery holds {gallery} ready depth maps and {models} models; the heart"
              " opens as the depth map")
    else:
        pt.fail(f"the gallery: {gallery} maps, {models} models, preview"
                f" {cdp.js('tavrinoStudio.lastSize')}")
    shot(cdp, out, "journey-desktop-studio.png")

    # With a mouse: a click enters the full view, the wheel zooms, a click leaves.
    page.click_element("studio-canvas")
    try:
        pt.wait_js(cdp, "tavrinoStudio.full", timeout=5)
        w0 = cdp.js("document.getElementById('studio-canvas').getBoundingClientRect().width")
        cdp("Input.dispatchMouseEvent", type="mouseWheel", x=640, y=400, deltaX=0, deltaY=-350)
        time.sleep(0.3)
        w1 = cdp.js("document.getElementById('studio-canvas').getBoundingClientRect().width")
        page.click_element("studio-canvas")
        pt.wait_js(cdp, "!tavrinoStudio.full", timeout=5)
        if w1 > 1.5 * w0:
            pt.ok(f"the wheel zooms the full view ({w0:.0f} to {w1:.0f} px wide); a click leaves it")
        else:
            pt.fail(f"the wheel in the full view: {w0} to {w1} px wide")
    except RuntimeError as e:
        pt.fail(f"the full view with a mouse: {e}")

    # "Clear my files" forgets the Studio's pictures and settings too.
    cdp.js("tavrinoStudio.idle()", timeout=60)
    time.sleep(0.5)
    cdp.js("location.hash = '#program'")
    time.sleep(0.3)
    new_page(cdp, lambda: cdp.js("document.getElementById('clear').click();"
                                 " document.getElementById('clear').click()"))
    cdp.js("location.hash = '#studio'")
    wait_studio(cdp)
    state = studio_state(cdp)
    if state["depth"].startswith("sphere.bmp") and "IMG_0001" not in state["texture"]:
        pt.ok("\"Clear my files\" empties the Studio too: it starts again from the sample")
    else:
        pt.fail(f"after \"Clear my files\" the Studio holds {state}")


def main():
    site = sys.argv[1]
    out = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="tavrino-journey-")
    os.makedirs(out, exist_ok=True)
    # A fresh profile's first page, waited for as after every later reload.
    with pt.session(site, wasm="studio.wasm", ready=None, prefix="tavrino-journey-") as s:
        make_pictures(s.work)
        new_page(s.cdp, lambda: s.cdp("Page.navigate", url=s.base))
        journey(s.page, s.cdp, s.work, out)
        bad_input(s.page, s.cdp, s.work, out)
    print(f"screenshots in {out}")
    return 1 if pt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
