#!/usr/bin/env python3
"""film_test.py SITE CONVERT: the Studio's films in headless Chromium. A
frame of the Studio's film has the pixels of tavrino-convert's PNG frame
with the same options (fresh dots of a still map; a numbered sequence with
a texture); its WebM is read back by ffprobe, its GIF by Pillow; frames of
different sizes get their sentence. Reuses the page test's browser driver;
skips (77) without the browser build, chromium or ffprobe."""
import hashlib
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test as pt  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from clitest import gif_local_tables  # noqa: E402


def make_pictures(work):
    """A still depth map, a numbered sequence of a disc that moves, one
    frame of another size, and a texture, as PNG files by Pillow."""
    import random

    from PIL import Image, ImageDraw

    def disc(x, size=(240, 120)):
        d = Image.new("L", size, 20)
        ImageDraw.Draw(d).ellipse((x, 20, x + 80, 100), fill=210)
        return d

    disc(60, (241, 121)).save(os.path.join(work, "still.png"))  # odd: the WebM pads it
    for i in (8, 9, 10):
        disc(30 + 12 * i).save(os.path.join(work, f"m{i}.png"))
    disc(40, (250, 120)).save(os.path.join(work, "other.png"))
    rnd = random.Random(5)
    Image.frombytes("RGB", (64, 120), bytes(rnd.randrange(256) for _ in range(64 * 120 * 3))
                    ).save(os.path.join(work, "texture.png"))


def rgb_hash(path):
    from PIL import Image

    im = Image.open(path).convert("RGB")
    return [im.size[0], im.size[1], hashlib.sha256(im.tobytes()).hexdigest()]


def studio_frame(cdp, i):
    """Frame i of the Studio's film: [width, height, SHA-256 of its RGB]."""
    return cdp.js(f"""tavrinoFilm.frame({i}).then(async (f) => {{
        if (!f) return null;
        const d = new Uint8Array(await crypto.subtle.digest('SHA-256', f.rgb));
        return [f.width, f.height, [...d].map((b) => b.toString(16).padStart(2, '0')).join('')];
      }})""", timeout=120)


def batch(convert, work, args):
    r = pt.subprocess.run([convert, "--fine"] + args, capture_output=True, text=True, cwd=work)
    if r.returncode != 0:
        pt.fail(f"tavrino-convert {' '.join(args)}: {r.stderr}")
    return r.returncode == 0


def set_files(cdp, zone, paths):
    node = cdp("Runtime.evaluate", expression=f"document.querySelector('#{zone} input')")
    cdp("DOM.setFileInputFiles", files=paths, objectId=node["result"]["objectId"])


def download(page, cdp, work, button, name):
    folder = os.path.join(work, button)
    os.makedirs(folder)
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
    # The button is low in the side panel: brought into view, then clicked.
    cdp.js(f"document.getElementById('{button}').scrollIntoView({{ block: 'center' }})")
    page.click_element(button)
    got = pt.downloaded(os.path.join(folder, name), timeout=120)
    pt.wait_js(cdp, "!tavrinoFilm.running", timeout=60)
    return got


def probe(name):
    out = pt.subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                             "-show_entries", "stream=codec_name,nb_read_frames,r_frame_rate",
                             "-of", "json", name], capture_output=True, text=True).stdout
    s = json.loads(out)["streams"][0]
    return s["codec_name"], int(s["nb_read_frames"]), s["r_frame_rate"]


def run(page, cdp, work, convert):
    from PIL import Image

    make_pictures(work)
    pt.wait_js(cdp, "window.tavrinoStudio && tavrinoStudio.drawn > 0", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)
    for id, value in (("studio-mu", "0.3"), ("studio-oversample", "2"),
                      ("studio-dots", True), ("studio-seed", "3")):
        pt.studio_set(cdp, pt.set_control(id, value))
    pt.studio_file(cdp, "studio-depth-zone", os.path.join(work, "still.png"))
    cdp.js("(() => { document.getElementById('studio-fresh-dots').checked = true;"
           " document.getElementById('studio-frame-count').value = '4';"
           " document.getElementById('studio-fps').value = '20'; })()")

    # Fresh dots over a still map: frame 3 is the batch tool's third PNG frame.
    options = ["--depth", "0.3", "--oversample", "2"]
    if batch(convert, work, options + ["--dots=3", "--fresh-dots", "--frame-count", "4",
                                       "-o", "dots%d.png", "still.png"]):
        got, want = studio_frame(cdp, 2), rgb_hash(os.path.join(work, "dots3.png"))
        if got == want and got != rgb_hash(os.path.join(work, "dots2.png")):
            pt.ok(f"Studio film, fresh dots: frame 3's pixels equal tavrino-convert's dots3.png"
                  f" ({got[0]} x {got[1]}), and differ from frame 2's")
        else:
            pt.fail(f"Studio film, fresh dots: frame 3 {got} is not tavrino-convert's {want}")

    # The WebM: four frames at 20 a second, read back by ffprobe.
    webm = download(page, cdp, work, "studio-webm", "stereo.webm")
    if not webm:
        state = cdp.js("document.getElementById('studio-film-state').textContent")
        pt.fail(f"Studio film: no WebM downloaded; the page says \"{state}\"")
    else:
        codec, frames, rate = probe(webm)
        if codec in ("vp9", "vp8") and frames == 4 and rate == "20/1":
            pt.ok(f"Studio film: ffprobe reads the WebM as {frames} {codec} frames at {rate}")
        else:
            pt.fail(f"Studio film: ffprobe reads the WebM as {frames} {codec} frames at {rate}")

    # The GIF: four frames, looping for ever, one palette.
    gif = download(page, cdp, work, "studio-gif", "stereo.gif")
    im = Image.open(gif) if gif else None
    local = gif_local_tables(gif) if gif else None
    if im and im.n_frames == 4 and im.info.get("loop") == 0 and \
            im.info.get("duration") == 50 and local == 0:
        pt.ok("Studio film: Pillow reads the GIF as 4 frames of 50 ms that loop for ever,"
              " and no frame has a palette of its own")
    else:
        pt.fail(f"Studio film: the GIF is {gif}, "
                f"{im and (im.n_frames, im.info.get('loop'), im.info.get('duration'))},"
                f" {local} frames with palettes of their own")

    # Scrolled: frame 2 of 4 is the batch tool's still of the map turned left
    # by a quarter of its width, the columns that leave coming back (Pillow).
    from PIL import ImageChops

    cdp.js("(() => { document.getElementById('studio-fresh-dots').checked = false;"
           " document.getElementById('studio-scroll').checked = true; })()")
    still = Image.open(os.path.join(work, "still.png"))
    ImageChops.offset(still, -round(still.size[0] / 4), 0).save(os.path.join(work, "rolled.png"))
    if batch(convert, work, options + ["--dots=3", "-o", "rolled-still.png", "rolled.png"]):
        got, want = studio_frame(cdp, 1), rgb_hash(os.path.join(work, "rolled-still.png"))
        if got == want:
            pt.ok("Studio film, scrolled: frame 2 is tavrino-convert's still of the map turned"
                  " a quarter of its width")
        else:
            pt.fail(f"Studio film, scrolled: frame 2 {got} is not the turned map's still {want}")
    cdp.js("document.getElementById('studio-scroll').checked = false")

    # A numbered sequence with a texture, given out of order: frame 2 is
    # the batch tool's second PNG frame of m%d.png (m8, m9, m10).
    pt.studio_file(cdp, "studio-texture-zone", os.path.join(work, "texture.png"))
    set_files(cdp, "studio-frames-zone", [os.path.join(work, f"m{i}.png") for i in (10, 8, 9)])
    pt.wait_js(cdp, "document.getElementById('studio-frames-name').textContent.includes('m10')",
               timeout=30)
    if batch(convert, work, options + ["--frames", "m%d.png", "-o", "seq%d.png", "texture.png"]):
        got, want = studio_frame(cdp, 1), rgb_hash(os.path.join(work, "seq2.png"))
        if got == want:
            pt.ok(f"Studio film, a sequence with a texture: frame 2 equals tavrino-convert's"
                  f" seq2.png ({got[0]} x {got[1]})")
        else:
            pt.fail(f"Studio film, a sequence: frame 2 {got} is not tavrino-convert's {want}")

    # Frames of different sizes: the sentence names the frame and both sizes.
    set_files(cdp, "studio-frames-zone", [os.path.join(work, n) for n in ("m8.png", "other.png")])
    pt.wait_js(cdp, "document.getElementById('studio-frames-name').textContent.includes('other')",
               timeout=30)
    if studio_frame(cdp, 1) is None:
        said = cdp.js("document.getElementById('studio-film-state').textContent")
        if "250 x 120" in said and "240 x 120" in said:
            pt.ok(f"Studio film, frames of two sizes: \"{said}\"")
        else:
            pt.fail(f"Studio film, frames of two sizes: the page says \"{said}\"")
    else:
        pt.fail("Studio film, frames of two sizes: a frame was drawn")


def main():
    site, convert = sys.argv[1], os.path.abspath(sys.argv[2])
    with pt.session(site, needs=("chromium", "ffprobe"), wasm="studio.wasm", hash="#studio",
                    ready="window.tavrinoFilm", prefix="tavrino-film-") as s:
        run(s.page, s.cdp, s.work, convert)
    return 1 if pt.failures else 0


if __name__ == "__main__":
    sys.exit(main())
