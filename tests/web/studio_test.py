#!/usr/bin/env python3
"""studio_test.py SITE CONVERT: what the Studio takes from the C++ side, in
headless Chromium: the default options, a 16-bit map's depth at 16 bits, a
colour depth picture's depth (the batch tool's luma weights), the dots' width the renderer accepts, words as the depth (the Text source and the gallery's word), and a refusal's sentence.
Each picture is compared with tavrino-convert --fine's pixels. Reuses the
page test's browser driver; skips (77) without the browser build or chromium."""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import journey_test  # noqa: E402
import page_test as pt  # noqa: E402


def make_pictures(work):
    """A colour depth map whose channels differ everywhere, a texture, and one
    too narrow for the renderer, as PNG files by Pillow."""
    from PIL import Image

    w, h = 300, 200
    depth = Image.new("RGB", (w, h))
    depth.putdata([(x * 255 // (w - 1), y * 255 // (h - 1), (x + 2 * y) % 256)
                   for y in range(h) for x in range(w)])
    depth.save(os.path.join(work, "colour depth.png"))
    # A 16-bit grey map whose low bytes matter: a gentle ramp across (most
    # neighbours share their high byte), a dome, and a half-transparent band,
    # written by Pillow as 16-bit grey PNG (mode I;16); and one with alpha.
    deep = Image.new("I;16", (w, h))
    deep.putdata([min(65535, x * 40 + (9000 if (x - 150) ** 2 + (y - 100) ** 2 < 3600 else 0))
                  for y in range(h) for x in range(w)])
    deep.save(os.path.join(work, "deep.png"))
    rnd = random.Random(3)
    for name, tw in (("texture.png", 96), ("narrow.png", 16)):
        Image.frombytes("RGB", (tw, h), bytes(rnd.randrange(256) for _ in range(tw * h * 3))
                        ).save(os.path.join(work, name))


def same_as_convert(page, cdp, work, convert, k, what, args):
    from PIL import Image

    got = pt.studio_png(page, cdp, os.path.join(work, f"studio-{k}"))
    ref = os.path.join(work, f"ref-{k}.png")
    r = pt.subprocess.run([convert, "--fine", "-o", ref] + args, capture_output=True, text=True)
    if r.returncode != 0 or not got:
        return pt.fail(f"Studio, {what}: no PNG ({got}) or tavrino-convert failed: {r.stderr}")
    a, b = Image.open(got).convert("RGB"), Image.open(ref).convert("RGB")
    if a.size == b.size and a.tobytes() == b.tobytes():
        pt.ok(f"Studio, {what}: the PNG's pixels equal tavrino-convert --fine's ({a.size})")
    else:
        pt.fail(f"Studio, {what}: the PNG ({a.size}) differs from tavrino-convert --fine's"
                f" ({b.size})")


def rows(path):
    from PIL import Image

    im = Image.open(path).convert("RGB")
    w, h = im.size
    data = im.tobytes()
    return (w, h), [data[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def text_source(page, cdp, work, convert):
    """Words as the depth, with the dots of seed 3: the gallery's word fills
    the Text source and gives a 1280 x 720 map whose stereogram keeps the
    flat map's rows in the margin (a sixteenth of the smaller side) and not
    across the letters; typed words, another bevel and the font size each
    give another picture."""
    from PIL import Image

    flat = os.path.join(work, "flat.png")
    Image.new("L", (1280, 720), 0).save(flat)
    ref = os.path.join(work, "ref-flat.png")
    pt.studio_set(cdp, pt.set_control("studio-separation", ""))
    r = pt.subprocess.run([convert, "--fine", "--depth", "0.3", "--oversample", "2", "--dots=3",
                           "-o", ref, flat], capture_output=True, text=True)
    if r.returncode != 0:
        return pt.fail(f"Studio, text: tavrino-convert failed on the flat map: {r.stderr}")
    size, flat_rows = rows(ref)

    pt.studio_set(cdp, "document.getElementById('studio-gallery-word').click()")
    filled = cdp.js("[document.getElementById('studio-words').value,"
                    " document.getElementById('studio-depth-name').textContent]")
    if filled == ["Hello", "Text, 1280 x 720"]:
        pt.ok(f"Studio, the gallery's word: fills the Text source ({filled})")
    else:
        pt.fail(f"Studio, the gallery's word: the Text source shows {filled}")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-word"))
    if not got:
        return pt.fail("Studio, the gallery's word: no PNG downloaded")
    got_size, word_rows = rows(got)
    margin = 720 // 16
    # The renderer makes each row from its own row of the map.
    same_top = all(word_rows[y] == flat_rows[y] for y in range(margin - 2))
    same_bottom = all(word_rows[y] == flat_rows[y] for y in range(720 - margin + 2, 720))
    middle = sum(word_rows[y] != flat_rows[y] for y in range(margin, 720 - margin))
    if got_size == size and same_top and same_bottom and middle > (720 - 2 * margin) // 2:
        pt.ok(f"Studio, the gallery's word: {got_size}, the flat map's rows in the margin,"
              f" {middle} rows of the letters differ from it")
    else:
        pt.fail(f"Studio, the gallery's word: {got_size} against {size}; margin rows as the flat"
                f" map's: {same_top}, {same_bottom}; rows differing inside: {middle}")

    made = {"Hello": word_rows}
    for what, id, value in (("Russian words on two lines", "studio-words", "Привет\nмир"),
                            ("no bevel", "studio-bevel", "0"),
                            ("a font size of 90", "studio-font-size", "90")):
        pt.studio_set(cdp, pt.set_control(id, value))
        got = pt.studio_png(page, cdp, os.path.join(work, f"studio-text-{len(made)}"))
        if not got:
            pt.fail(f"Studio, text with {what}: no PNG downloaded")
            continue
        got_size, these = rows(got)
        differs = [k for k, other in made.items() if other == these]
        if got_size == size and not differs and these != flat_rows:
            pt.ok(f"Studio, text with {what}: a picture of its own, not the flat map's")
        else:
            pt.fail(f"Studio, text with {what}: {got_size}, the same as {differs} or the flat map")
        made[what] = these

    # A reload brings the words back as the depth, and the same picture.
    journey_test.new_page(cdp, lambda: cdp("Page.reload"))
    journey_test.wait_studio(cdp)
    back = cdp.js("[document.getElementById('studio-words').value,"
                  " document.getElementById('studio-font-size').value,"
                  " document.getElementById('studio-depth-name').textContent]")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-text-back"))
    if back == ["Привет\nмир", "90", "Text, 1280 x 720"] and got and rows(got)[1] == these:
        pt.ok("Studio, text after a reload: the same words, size and picture")
    else:
        pt.fail(f"Studio, text after a reload: {back}, the picture the same: "
                f"{bool(got) and rows(got)[1] == these}")

    # The word from the depth's pick list: the gallery's word again, the same picture.
    pt.studio_set(cdp, "(() => { const s = document.getElementById('studio-depth-pick');"
                       " s.dispatchEvent(new Event('focus')); s.value = 'word:word';"
                       " s.dispatchEvent(new Event('change')); })()")
    words = cdp.js("document.getElementById('studio-words').value")
    got = pt.studio_png(page, cdp, os.path.join(work, "studio-text-pick"))
    if words == "Hello" and got and rows(got)[1] == word_rows:
        pt.ok("Studio, the word picked from the list: the gallery's word and its picture")
    else:
        pt.fail(f"Studio, the word picked from the list: \"{words}\", the gallery word's"
                f" picture: {bool(got) and rows(got)[1] == word_rows}")


def run(page, cdp, work, convert):
    make_pictures(work)
    depth = os.path.join(work, "colour depth.png")
    texture = os.path.join(work, "texture.png")
    pt.wait_js(cdp, "window.tavrinoStudio && tavrinoStudio.drawn > 0", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    # The defaults as the page starts (depth 1/3, oversample 4), and a 16-bit
    # map kept at 16 bits: the same pixels as tavrino-convert --fine's, which
    # an 8-bit rounding of the map does not give.
    from PIL import Image
    deep = os.path.join(work, "deep.png")
    if not (Image.open(deep).mode.startswith("I") and open(deep, "rb").read()[24] == 16):
        pt.fail("Studio: deep.png is no 16-bit grey PNG")
    pt.studio_file(cdp, "studio-depth-zone", deep)
    pt.studio_file(cdp, "studio-texture-zone", texture)
    same_as_convert(page, cdp, work, convert, "deep", "a 16-bit map at the defaults",
                    [texture, deep])
    for id, value in (("studio-mu", "0.3"), ("studio-oversample", "2")):
        pt.studio_set(cdp, pt.set_control(id, value))
    pt.studio_file(cdp, "studio-depth-zone", depth)
    pt.studio_file(cdp, "studio-texture-zone", texture)
    same_as_convert(page, cdp, work, convert, "colour", "a colour depth picture",
                    ["--depth", "0.3", "--oversample", "2", texture, depth])

    # The dots' width: one the renderer takes, and ones it does not (too
    # narrow, and one past what an int holds), which give the default width.
    pt.studio_set(cdp, pt.set_control("studio-dots", True))
    pt.studio_set(cdp, pt.set_control("studio-seed", "3"))
    for k, (width, args) in enumerate((("100", ["--separation", "100"]), ("20", []),
                                       ("4294967396", []))):
        pt.studio_set(cdp, pt.set_control("studio-separation", width))
        same_as_convert(page, cdp, work, convert, f"dots-{k}", f"dots {width} wide",
                        ["--depth", "0.3", "--oversample", "2", "--dots=3"] + args + [depth])

    text_source(page, cdp, work, convert)

    # A texture narrower than the renderer takes: its own sentence, which
    # names the narrowest width, and nothing to download.
    node = cdp("Runtime.evaluate", expression="document.querySelector('#studio-texture-zone input')")
    cdp("DOM.setFileInputFiles", files=[os.path.join(work, "narrow.png")],
        objectId=node["result"]["objectId"])
    try:
        said = pt.wait_js(cdp, "document.getElementById('studio-state').textContent.includes('32')"
                          " && document.getElementById('studio-png').disabled",
                          "document.getElementById('studio-state').textContent", timeout=60)
        pt.ok(f"Studio, a 16-wide texture: refused with \"{said}\"")
    except RuntimeError:
        state = cdp.js("document.getElementById('studio-state').textContent")
        pt.fail(f"Studio, a 16-wide texture: the page says \"{state}\", not the narrow"
                " texture's sentence, or the PNG can still be downloaded")


def main():
    site, convert = sys.argv[1], os.path.abspath(sys.argv[2])
    with pt.session(site, wasm="studio.wasm", hash="#studio", ready="window.tavrinoStudio",
                    prefix="tavrino-studio-") as s:
        run(s.page, s.cdp, s.work, convert)
    return 1 if pt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
