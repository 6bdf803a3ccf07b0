#!/usr/bin/env python3
"""reveal_test.py SITE CONVERT OUT: the page's Reveal, How to look and ruler in
headless Chromium. Reveal: stereograms made by tavrino-convert and by
netpbm's pamstereogram give the same 16-bit map and the same shaded relief as
tavrino-convert --reveal, read back by Pillow; a picture that is no
stereogram gives the batch tool's "no repeat found" (in Russian too, as the
batch tool's translation) and nothing to download.
How to look: the practice picture's guide dots lie one far repeat apart, the
repeat measured from the picture's own rows, at one pixel a device pixel.
The ruler: a drag gives the screen's pixels an inch, kept over a reload, and
the Studio's Repeat width follows the viewing geometry at the device's
pixels. Screenshots at desktop and phone sizes in OUT. Skips (77) without the
browser build, chromium or pamstereogram."""
import base64
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey_test  # noqa: E402
import page_test as pt  # noqa: E402

CARD_MM = 85.6


def make_pictures(work, convert):
    """A depth map (a blurred disc with a block on it), its stereograms by
    tavrino-convert (wall-eyed, and cross-eyed with a texture) and by
    pamstereogram (black and white dots, read through pnmtopng), and noise
    that repeats nowhere, as PNG and JPEG."""
    import random

    from PIL import Image, ImageDraw, ImageFilter

    d = Image.new("L", (360, 240), 0)
    g = ImageDraw.Draw(d)
    g.ellipse((80, 40, 280, 200), fill=160)
    g.rectangle((150, 90, 220, 150), fill=255)
    d = d.filter(ImageFilter.GaussianBlur(3))
    d.save(os.path.join(work, "depth.png"))
    d.save(os.path.join(work, "depth.pgm"))
    rnd = random.Random(5)
    Image.frombytes("RGB", (300, 200), bytes(rnd.randrange(256) for _ in range(300 * 200 * 3))
                    ).save(os.path.join(work, "noise.png"))
    Image.open(os.path.join(work, "noise.png")).save(os.path.join(work, "noise.jpg"), quality=90)
    Image.frombytes("RGB", (80, 240), bytes(rnd.randrange(256) for _ in range(80 * 240 * 3))
                    ).save(os.path.join(work, "texture.png"))
    runs = [[convert, "--fine", "--dots=3", "-o", os.path.join(work, "tavrino.png"),
             os.path.join(work, "depth.png")],
            [convert, "--fine", "--cross-eyed", "-o", os.path.join(work, "tavrino cross.png"),
             os.path.join(work, "texture.png"), os.path.join(work, "depth.png")]]
    for r in runs:
        subprocess.run(r, check=True, capture_output=True)
    pam = subprocess.run(["pamstereogram", "-dpi", "50", os.path.join(work, "depth.pgm")],
                         check=True, capture_output=True).stdout
    pnm = subprocess.run(["pamtopnm"], input=pam, check=True, capture_output=True).stdout
    png = subprocess.run(["pnmtopng"], input=pnm, check=True, capture_output=True).stdout
    open(os.path.join(work, "pamstereogram.png"), "wb").write(png)


def give(cdp, path):
    """The file to the Reveal's picker; waits for its answer."""
    n = cdp.js("tavrinoReveal.answered")
    node = cdp("Runtime.evaluate", expression="document.querySelector('#reveal-zone input')")
    cdp("DOM.setFileInputFiles", files=[path], objectId=node["result"]["objectId"])
    pt.wait_js(cdp, f"tavrinoReveal.answered > {n}", timeout=60)
    cdp.js("tavrinoReveal.idle()", timeout=60)


def set_check(cdp, id, on):
    cdp.js(f"(() => {{ const e = document.getElementById('{id}'); if (e.checked !== {json.dumps(on)})"
           " { e.checked = " + json.dumps(on) + "; e.dispatchEvent(new Event('input')); } })()")
    cdp.js("tavrinoReveal.idle()", timeout=60)


def page_map(page, cdp, work, what):
    folder = tempfile.mkdtemp(dir=work, prefix="download-")
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
    page.click_element("reveal-png")
    return pt.downloaded(os.path.join(folder, "depth.png"), timeout=20)


def samples(path):
    """A PNG's size, bit depth and grey samples, as Pillow reads them."""
    from PIL import Image

    im = Image.open(path)
    bits = 16 if im.mode.startswith("I") else 8
    grey = im if bits == 16 else im.convert("L")
    return im.size, bits, list(grey.getdata())


def reveal_same(page, cdp, work, convert):
    """Each stereogram: the page's depth.png, as the map and shaded, equals
    tavrino-convert --reveal's (with --shaded), sample for sample."""
    for name, cross in (("tavrino.png", False), ("tavrino cross.png", True),
                        ("pamstereogram.png", False)):
        src = os.path.join(work, name)
        set_check(cdp, "reveal-cross", cross)
        set_check(cdp, "reveal-shaded", False)
        give(cdp, src)
        found = cdp.js("tavrinoReveal.found")
        for shaded in (False, True):
            set_check(cdp, "reveal-shaded", shaded)
            got = page_map(page, cdp, work, name)
            ref = os.path.join(work, f"ref-{len(os.listdir(work))}.png")
            args = [convert, "--reveal", src, "-o", ref] + (["--cross-eyed"] if cross else []) + \
                (["--shaded"] if shaded else [])
            r = subprocess.run(args, capture_output=True, text=True)
            what = f"Reveal, {name}{' (cross-eyed)' if cross else ''}, " + \
                ("shaded" if shaded else "the 16-bit map")
            if r.returncode != 0 or not got:
                pt.fail(f"{what}: no download ({got}) or tavrino-convert failed: {r.stderr}")
                continue
            a, b = samples(got), samples(ref)
            want_bits = 8 if shaded else 16
            if a[0] == b[0] and a[1] == want_bits and b[1] == want_bits and a[2] == b[2]:
                pt.ok(f"{what}: {a[0]} at {a[1]} bits, every sample as tavrino-convert's"
                      f" (far {found['far']:.1f} px, near {found['near']:.1f} px)")
            else:
                bad = sum(x != y for x, y in zip(a[2], b[2]))
                pt.fail(f"{what}: {a[0]} at {a[1]} bits against {b[0]} at {b[1]}; {bad} samples"
                        " differ")
    set_check(cdp, "reveal-cross", False)

    # The same stereogram as a BMP in the program's folder, picked from the list.
    bmp = os.path.join(work, "tavrino.bmp")
    subprocess.run([convert, "--fine", "--dots=3", "-o", bmp, os.path.join(work, "depth.png")],
                   check=True, capture_output=True)
    page.put("tavrino.bmp", open(bmp, "rb").read())
    n = cdp.js("tavrinoReveal.answered")
    cdp.js("(() => { const s = document.getElementById('reveal-pick');"
           " s.dispatchEvent(new Event('focus')); s.value = 'folder:tavrino.bmp';"
           " s.dispatchEvent(new Event('change')); })()")
    pt.wait_js(cdp, f"tavrinoReveal.answered > {n}", timeout=60)
    got = page_map(page, cdp, work, "tavrino.bmp")
    ref = os.path.join(work, "ref-bmp.png")
    r = subprocess.run([convert, "--reveal", "--shaded", bmp, "-o", ref], capture_output=True,
                       text=True)
    a, b = (samples(got) if got else None), (samples(ref) if r.returncode == 0 else None)
    if a and b and a == b:
        pt.ok(f"Reveal, tavrino.bmp picked from the folder: {a[0]}, shaded as tavrino-convert's")
    else:
        pt.fail(f"Reveal, tavrino.bmp picked from the folder: {a and a[:2]} against"
                f" {b and b[:2]} ({r.stderr})")


def no_repeat(page, cdp, work, convert, language="en", names=("noise.png", "noise.jpg")):
    """Noise, as PNG and as JPEG: the batch tool's own sentence in the page's
    language (the browser's), no map shown and nothing to download."""
    for name in names:
        src = os.path.join(work, name)
        r = subprocess.run([convert, "--reveal", src, "-o", os.path.join(work, "none.png")],
                           capture_output=True, text=True, cwd=work,
                           env={**os.environ, "LANGUAGE": language})
        said = r.stderr.strip().removeprefix("tavrino-convert: ").replace(src, name)
        give(cdp, src)
        state, disabled, hidden = cdp.js(
            "[document.getElementById('reveal-state').textContent,"
            " document.getElementById('reveal-png').disabled,"
            " document.getElementById('reveal-canvas').hidden]")
        if r.returncode == 7 and name in said and state == said and disabled and hidden:
            pt.ok(f"Reveal, {name}: \"{state}\", as tavrino-convert says it; nothing to download")
        else:
            pt.fail(f"Reveal, {name}: the page says \"{state}\" (download disabled {disabled},"
                    f" map hidden {hidden}); tavrino-convert said \"{said}\" ({r.returncode})")


def canvas_rgb(cdp, id):
    w, h, b64 = cdp.js(
        f"(() => {{ const c = document.getElementById('{id}');"
        " const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;"
        " let s = ''; for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i],"
        " d[i + 1], d[i + 2]); return [c.width, c.height, btoa(s)]; })()")
    return w, h, base64.b64decode(b64)


def guide_dots(cdp, what, dpr):
    """The practice picture: two dark dots on the strip above it, as far apart
    as the rows below repeat, the picture shown at one pixel a device pixel."""
    cdp.js("tavrinoReveal.idle()", timeout=60)
    pt.wait_js(cdp, "tavrinoReveal.look && document.getElementById('look-canvas').width > 1",
               timeout=60)
    look = cdp.js("tavrinoReveal.look")
    w, h, rgb = canvas_rgb(cdp, "look-canvas")
    css_w = cdp.js("document.getElementById('look-canvas').getBoundingClientRect().width")
    strip = look["strip"]
    # The dots: the dark pixels of the strip, split where a gap runs down it.
    dark = [x for x in range(w) for y in range(strip) if sum(rgb[(y * w + x) * 3:][:3]) < 300]
    cols = sorted(set(dark))
    blobs, cur = [], [cols[0]] if cols else []
    for x in cols[1:]:
        if x - cur[-1] > 1:
            blobs.append(cur)
            cur = []
        cur.append(x)
    if cur:
        blobs.append(cur)
    centres = []
    for b in blobs:
        xs = [x for x in dark if b[0] <= x <= b[-1]]
        centres.append(sum(xs) / len(xs) + 0.5)
    # The far repeat: the shortest shift along the top rows of the picture
    # (the far plane, above the square) at which they match, to a twentieth
    # of a pixel: whole pixels first, then between them.
    rows = [[rgb[(y * w + x) * 3] for x in range(w)] for y in range(strip + 2, strip + 12)]

    def cost(s):
        k = int(s)
        f = s - k
        return sum(abs(r[x] - (r[x + k] * (1 - f) + r[x + k + 1] * f))
                   for r in rows for x in range(0, w - k - 1, 2)) / len(rows)

    coarse = {s: cost(s) for s in range(16, w // 2)}
    median = sorted(coarse.values())[len(coarse) // 2]
    first = min(s for s, c in coarse.items() if c < 0.5 * median)
    while first + 1 in coarse and coarse[first + 1] <= coarse[first]:
        first += 1
    repeat = min((cost(first - 1 + i / 20), first - 1 + i / 20) for i in range(41))[1]
    apart = centres[1] - centres[0] if len(centres) == 2 else None
    if apart is not None and abs(apart - repeat) <= 0.25 and abs(css_w * dpr - w) <= 1:
        pt.ok(f"How to look, {what}: two guide dots {apart:.2f} px apart, the picture's far"
              f" repeat {repeat:.2f} px, shown {css_w:.1f} CSS px wide for {w} pixels")
    else:
        pt.fail(f"How to look, {what}: dots at {centres}, the picture repeats every {repeat} px;"
                f" {w} pixels shown {css_w} CSS px wide at {dpr} device pixels a CSS pixel")


def drag_ruler(cdp, to_x):
    """The ruler opened, its end dragged to to_x (CSS px), and Done."""
    page = pt.Page(cdp)
    cdp.js("document.getElementById('studio-ruler').scrollIntoView({ block: 'center' })")
    page.click_element("studio-ruler")
    x, y = page.element_centre("ruler-grip")
    cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
    cdp("Input.dispatchMouseEvent", type="mousePressed", x=x, y=y, button="left", buttons=1,
        clickCount=1)
    for k in range(1, 6):
        cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x + (to_x - x) * k / 5, y=y,
            button="left", buttons=1)
    cdp("Input.dispatchMouseEvent", type="mouseReleased", x=to_x, y=y, button="left", buttons=0,
        clickCount=1)
    left = cdp.js("document.getElementById('ruler-bar').getBoundingClientRect().left")
    page.click_element("ruler-done")
    return to_x - left


def far_px(eye_mm, distance_mm, dpi):
    """The far plane's separation (450 mm behind the screen) in pixels."""
    return eye_mm * 450 / (distance_mm + 450) * dpi / 25.4


def ruler(cdp, work):
    """At two device pixels a CSS pixel: a drag of the ruler gives the CSS
    pixels an inch of a card that wide; the true sizes then set the Repeat
    width from the eyes and the distance at the device's pixels, in any unit;
    the Studio draws at it; the measure comes back after a reload."""
    from PIL import Image

    cdp("Emulation.setDeviceMetricsOverride", width=1280, height=800, deviceScaleFactor=2,
        mobile=False)
    cdp("Page.navigate", url=cdp.base + "#studio")
    journey_test.wait_studio(cdp)
    cdp.js("tavrinoTrueSize.ready", timeout=30)
    width = drag_ruler(cdp, 420)
    css_dpi = cdp.js("tavrinoTrueSize.cssDpi")
    want = width * 25.4 / CARD_MM
    if abs(css_dpi - want) < 1e-6:
        pt.ok(f"Ruler: dragged to {width:.1f} px, {css_dpi:.2f} CSS pixels an inch")
    else:
        pt.fail(f"Ruler: dragged to {width:.1f} px gives {css_dpi}, not {want}")
    dpi = css_dpi * 2
    cdp.js("document.getElementById('studio-true-on').scrollIntoView({ block: 'center' })")
    pt.studio_set(cdp, pt.set_control("studio-true-on", True))
    for eye, distance, eye_mm, distance_mm in (("63mm", "45cm", 63, 450),
                                               ("2.5in", "60cm", 63.5, 600),
                                               ("6.35cm", "23.622in", 63.5, 600.0)):
        cdp.js(pt.set_control("studio-eye", eye))
        pt.studio_set(cdp, pt.set_control("studio-distance", distance))
        got = cdp.js("[document.getElementById('studio-separation').value,"
                     " document.getElementById('studio-separation').disabled,"
                     " tavrinoStudio.lastSize]")
        want = far_px(eye_mm, distance_mm, dpi)
        folder = os.path.join(work, f"true-{eye}-{distance}")
        cdp.js("document.getElementById('studio-png').scrollIntoView({ block: 'center' })")
        png = pt.studio_png(pt.Page(cdp), cdp, folder)
        map_w = cdp.js("tavrinoStudio.job().then(j => j.depth.w)", timeout=30)
        drawn = Image.open(png).size[0] - map_w if png else None
        if int(got[0]) == round(want) and got[1] and drawn == round(want):
            pt.ok(f"Ruler, eyes {eye} apart at {distance}: Repeat width {got[0]} px for the"
                  f" far plane's {want:.2f} device pixels; the PNG is the map plus {drawn}")
        else:
            pt.fail(f"Ruler, eyes {eye} apart at {distance}: Repeat width {got[0]} (locked"
                    f" {got[1]}), the PNG the map plus {drawn}; the geometry gives {want:.2f}")
    journey_test.new_page(cdp, lambda: cdp("Page.reload"))
    journey_test.wait_studio(cdp)
    cdp.js("tavrinoTrueSize.ready", timeout=30)
    back = cdp.js("[tavrinoTrueSize.cssDpi, document.getElementById('studio-true-on').checked,"
                  " document.getElementById('studio-eye').value]")
    if abs(back[0] - css_dpi) < 1e-9 and back[1] and back[2] == "6.35cm":
        pt.ok(f"Ruler: after a reload the screen's {back[0]:.2f} CSS pixels an inch and the"
              " true sizes are back")
    else:
        pt.fail(f"Ruler: after a reload {back}, not {css_dpi}, on, 6.35cm")
    cdp("Emulation.clearDeviceMetricsOverride")


def looks(cdp, out, what):
    """A screenshot of the view, and nothing out of the page's width or over
    another box."""
    journey_test.shot(cdp, out, f"reveal-{what}.png")
    bad = cdp.js(
        "(() => { const ids = ['front-program', 'front-studio', 'front-reveal', 'look-canvas',"
        " 'look-wall', 'look-cross', 'reveal-zone', 'reveal-png', 'reveal-canvas', 'reveal-state'];"
        " const bad = []; const rs = ids.map(id => [id, document.getElementById(id)"
        ".getBoundingClientRect()]).filter(([, r]) => r.width > 0);"
        " for (const [id, r] of rs) if (r.left < -0.5 || r.right > innerWidth + 0.5) bad.push(id);"
        " for (const [a, p] of rs) for (const [b, q] of rs) if (a < b && p.left < q.right - 0.5 &&"
        " q.left < p.right - 0.5 && p.top < q.bottom - 0.5 && q.top < p.bottom - 0.5)"
        " bad.push(a + '/' + b);"
        " if (document.documentElement.scrollWidth > innerWidth) bad.push('sideways scroll');"
        " return bad; })()")
    if not bad:
        pt.ok(f"Reveal view, {what}: nothing out of the page's width, nothing overlapping")
    else:
        pt.fail(f"Reveal view, {what}: {bad}")


def run(cdp, work, convert, out):
    page = pt.Page(cdp)
    pt.wait_js(cdp, "window.tavrinoReveal && tavrinoReveal.look", timeout=60)
    guide_dots(cdp, "at 1280 x 1024", 1)
    reveal_same(page, cdp, work, convert)
    looks(cdp, out, "desktop")
    no_repeat(page, cdp, work, convert)
    set_check(cdp, "look-cross-eyed", True)
    guide_dots(cdp, "cross-eyed", 1)
    give(cdp, os.path.join(work, "tavrino.png"))
    cdp("Emulation.setDeviceMetricsOverride", width=1280, height=800, deviceScaleFactor=1,
        mobile=False)
    looks(cdp, out, "1280x800")
    set_check(cdp, "look-cross-eyed", False)
    cdp("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3,
        mobile=True)
    cdp.js("new Promise(r => setTimeout(r, 300))")
    guide_dots(cdp, "on a phone at 3 device pixels a CSS pixel", 3)
    looks(cdp, out, "phone")
    cdp("Emulation.clearDeviceMetricsOverride")
    ruler(cdp, work)

    agent = cdp("Browser.getVersion")["userAgent"]
    cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage="ru-RU,ru")
    cdp("Page.navigate", url=cdp.base + "#reveal")
    journey_test.new_page(cdp, lambda: cdp("Page.reload"))
    pt.wait_js(cdp, "window.tavrinoReveal", timeout=30)
    no_repeat(page, cdp, work, convert, "ru", ("noise.png",))


def main():
    site, convert, out = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    with pt.session(site, needs=("chromium", "pamstereogram", "pamtopnm", "pnmtopng"),
                    wasm="reveal.wasm", hash="#reveal", ready="window.tavrinoReveal",
                    prefix="tavrino-reveal-") as s:
        os.makedirs(out, exist_ok=True)
        s.cdp.base = s.base
        make_pictures(s.work, convert)
        run(s.cdp, s.work, convert, out)
    return 1 if pt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
