#!/usr/bin/env python3
"""The page in headless Chromium, driven through the DevTools protocol.

page_test.py SITE GOLDEN_DIR TAVRINO_CONVERT [OUT_DIR]

Serves SITE (the browser build) on 127.0.0.1, opens it in Debian's chromium and
checks what a user sees and gets: the title, About (a real mouse click), Help
(F1) and Exit (Esc) equal their golden images; View of a sample shows it and a
key returns; a conversion of files put in through window.tavrino gives the
stereo.bmp that tavrino-convert makes of them; the caret blinks at the loop's
pace; the right button ends the program with status 0. Exits 77 (skipped) when
the build or chromium is missing. Besides: presents only when something
changed, Alt+Enter, a Russian layout, the file picker, the download and the
question on leaving, starting again, the wheel. Then the page for everyone:
pictures of other kinds added as 8-bit BMPs with 8.3 names and notices, a reload
that keeps the folder, the guidance panel in English and Russian, the Studio's
PNG against tavrino-convert --fine, and, with touch at 390 x 844, taps through
View with the phone's keyboard and the layouts in portrait and landscape.
OUT_DIR gets screenshots of the page and, on a mismatch, the canvas as a PNG.
"""
import base64
import contextlib
import io
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

SKIP = 77
W, H = 1024, 768
PARK = (1000, 20)  # a place over the screen fill, as the golden images have it
BLINK = 5000  # loop passes per caret blink phase

failures = []


def fail(msg):
    print("FAIL:", msg, flush=True)
    failures.append(msg)


def ok(msg):
    print("ok:", msg, flush=True)


class Cdp:
    """One DevTools connection to a page: commands, and the events between."""

    def __init__(self, url):
        import websocket  # python3-websocket

        self.ws = websocket.create_connection(url, timeout=60, suppress_origin=True)
        self.next_id = 0

    def __call__(self, method, **params):
        self.next_id += 1
        self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == self.next_id:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})

    def js(self, expr, timeout=None):
        """The value of a JavaScript expression in the page; promises are awaited,
        for at most timeout seconds when given."""
        if timeout:
            expr = (f"Promise.race([Promise.resolve({expr}), new Promise((_, no) =>"
                    f" setTimeout(() => no(new Error('timed out after {timeout} s')),"
                    f" {timeout * 1000}))])")
        r = self("Runtime.evaluate", expression=expr, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            d = r["exceptionDetails"]
            raise RuntimeError(d.get("exception", {}).get("description", d.get("text")))
        return r["result"].get("value")


class Page:
    """The program on the page: the canvas, the pointer and the keyboard."""

    def __init__(self, cdp):
        self.cdp = cdp
        self.rect = None

    def canvas_rect(self):
        if self.rect is None:
            self.rect = self.cdp.js(
                "(() => { const r = document.getElementById('screen')"
                ".getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; })()")
        return self.rect

    def to_page(self, x, y):
        left, top, w, h = self.canvas_rect()
        return left + (x + 0.5) * w / W, top + (y + 0.5) * h / H

    def mouse(self, kind, x, y, button="none", buttons=0):
        px, py = self.to_page(x, y)
        self.cdp("Input.dispatchMouseEvent", type=kind, x=px, y=py, button=button,
                 buttons=buttons, clickCount=1 if kind != "mouseMoved" else 0)

    def move(self, x, y):
        self.mouse("mouseMoved", x, y)

    def click(self, x, y, button="left"):
        bits = {"left": 1, "right": 2}[button]
        self.move(x, y)
        self.mouse("mousePressed", x, y, button, bits)
        time.sleep(0.05)
        self.mouse("mouseReleased", x, y, button, 0)

    KEYS = {  # name: (code, key, virtual key code, text)
        "Enter": ("Enter", "Enter", 13, "\r"),
        "Escape": ("Escape", "Escape", 27, ""),
        "Tab": ("Tab", "Tab", 9, ""),
        "F1": ("F1", "F1", 112, ""),
        ".": ("Period", ".", 190, "."),
    }

    def key(self, name):
        if name in self.KEYS:
            self.press(*self.KEYS[name])
        elif name.isdigit():
            self.press("Digit" + name, name, ord(name), name)
        else:
            self.press("Key" + name.upper(), name, ord(name.upper()), name)

    def press(self, code, key, vk, text="", modifiers=0):
        """One key down and up, as a keyboard with the layout that gives key;
        modifiers 1 Alt, 2 Ctrl, 8 Shift."""
        down = {"type": "keyDown" if text else "rawKeyDown", "code": code, "key": key,
                "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk,
                "modifiers": modifiers}
        if text:
            down["text"] = text
        self.cdp("Input.dispatchKeyEvent", **down)
        self.cdp("Input.dispatchKeyEvent", type="keyUp", code=code, key=key,
                 windowsVirtualKeyCode=vk, nativeVirtualKeyCode=vk, modifiers=modifiers)

    def element_centre(self, id):
        x, y = self.cdp.js(f"(() => {{ const r = document.getElementById('{id}')"
                           ".getBoundingClientRect(); return [r.left + r.width / 2,"
                           " r.top + r.height / 2]; })()")
        return x, y

    def click_element(self, id):
        x, y = self.element_centre(id)
        for kind, bits in (("mouseMoved", 0), ("mousePressed", 1), ("mouseReleased", 0)):
            self.cdp("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                     buttons=bits, clickCount=1)

    def tap(self, x, y):
        """A finger on the screen point (x, y) and off again."""
        px, py = self.to_page(x, y)
        self.tap_page(px, py)

    def tap_page(self, px, py):
        self.cdp("Input.dispatchTouchEvent", type="touchStart",
                 touchPoints=[{"x": px, "y": py, "id": 1}])
        time.sleep(0.05)
        self.cdp("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def tap_element(self, selector):
        x, y = self.cdp.js(f"(() => {{ const e = document.querySelector({json.dumps(selector)});"
                           " e.scrollIntoView({ block: 'center' }); const r ="
                           " e.getBoundingClientRect(); return [r.left + r.width / 2,"
                           " r.top + r.height / 2]; })()")
        self.tap_page(x, y)

    def type(self, text):
        for c in text:
            self.key(c)
            time.sleep(0.02)  # a typist's pace: one key per loop pass or more

    def canvas(self, x=0, y=0, w=W, h=H):
        """The canvas pixels of a rectangle as RGB bytes, top row first."""
        b64 = self.cdp.js(
            f"(() => {{ const d = document.getElementById('screen').getContext('2d')"
            f".getImageData({x}, {y}, {w}, {h}).data;"
            " const rgb = new Uint8Array(d.length / 4 * 3);"
            " for (let i = 0, j = 0; i < d.length; i += 4) {"
            "   rgb[j++] = d[i]; rgb[j++] = d[i + 1]; rgb[j++] = d[i + 2]; }"
            " let s = ''; for (let i = 0; i < rgb.length; i += 32768)"
            "   s += String.fromCharCode.apply(null, rgb.subarray(i, i + 32768));"
            " return btoa(s); })()")
        return base64.b64decode(b64)

    def settle(self, want, seconds=5):
        """Waits until the canvas equals want; the last canvas seen."""
        end = time.time() + seconds
        while True:
            got = self.canvas()
            if got == want or time.time() > end:
                return got
            time.sleep(0.05)

    def put(self, name, data):
        b64 = base64.b64encode(data).decode()
        return self.cdp.js(f"tavrino.put({json.dumps(name)}, "
                           f"Uint8Array.from(atob('{b64}'), c => c.charCodeAt(0)))")

    def get(self, name):
        b64 = self.cdp.js(
            f"(() => {{ const b = tavrino.get({json.dumps(name)}); if (!b) return null;"
            " let s = ''; for (let i = 0; i < b.length; i += 32768)"
            "   s += String.fromCharCode.apply(null, b.subarray(i, i + 32768));"
            " return btoa(s); })()")
        return None if b64 is None else base64.b64decode(b64)


def golden_rgb(path):
    from PIL import Image

    return Image.open(path).convert("RGB").tobytes()


def save_png(path, rgb, w=W, h=H):
    from PIL import Image

    Image.frombytes("RGB", (w, h), rgb).save(path)


def differing(a, b):
    return sum(1 for i in range(0, min(len(a), len(b)), 3) if a[i:i + 3] != b[i:i + 3])


def expect_golden(page, name, golden_dir, out):
    want = golden_rgb(os.path.join(golden_dir, name + ".bmp"))
    got = page.settle(want)
    if got == want:
        ok(f"{name}: the canvas equals the golden image")
        return
    save_png(os.path.join(out, f"web-{name}.actual.png"), got)
    fail(f"{name}: {differing(got, want)} pixels differ from the golden image "
         f"(see {out}/web-{name}.actual.png)")


def six_bit(v):
    """An 8-bit colour component as the DAC keeps and the screen widens it."""
    v >>= 2
    return (v << 2) | (v >> 4)


def make_pictures(folder):
    """A BACKGROUND texture and a depth map, written by Pillow as 8-bit BMPs."""
    from PIL import Image, ImageDraw

    rnd = random.Random(7)
    tex = Image.new("P", (160, 600))
    tex.putpalette([rnd.randrange(256) for _ in range(768)])
    tex.putdata([rnd.randrange(256) for _ in range(160 * 600)])
    tex.save(os.path.join(folder, "tx.bmp"))
    depth = Image.new("L", (600, 420), 0)
    d = ImageDraw.Draw(depth)
    d.ellipse((150, 60, 450, 360), fill=60)
    d.rectangle((260, 170, 340, 250), fill=120)
    depth.convert("P").save(os.path.join(folder, "dp.bmp"))


def launch_chromium(profile):
    chromium = shutil.which("chromium")
    args = [chromium, "--headless=new", "--remote-debugging-port=0",
            f"--user-data-dir={profile}", "--no-first-run", "--no-default-browser-check",
            "--disable-extensions", "--mute-audio", "--hide-scrollbars",
            "--window-size=1280,1024", "--force-device-scale-factor=1"]
    if os.geteuid() == 0:
        args.append("--no-sandbox")  # the sandbox refuses to run as root
    proc = subprocess.Popen(args + ["about:blank"], stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(profile, "chromium.log"), "w"))
    port_file = os.path.join(profile, "DevToolsActivePort")
    for _ in range(300):
        if os.path.exists(port_file) and open(port_file).read().count("\n") >= 1:
            port = int(open(port_file).read().split("\n")[0])
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list") as r:
                targets = json.load(r)
            pages = [t for t in targets if t["type"] == "page"]
            if pages:
                return proc, pages[0]["webSocketDebuggerUrl"]
        if proc.poll() is not None:
            break
        time.sleep(0.1)
    proc.kill()
    raise RuntimeError("chromium did not start: " +
                       open(os.path.join(profile, "chromium.log")).read()[-2000:])


def wait_js(cdp, cond, value="true", timeout=10):
    """Waits in the page until cond holds; the value of value then."""
    return cdp.js(f"new Promise(r => {{ const t = () => ({cond}) ? r({value}) :"
                  f" setTimeout(t, 1); t(); }})", timeout=timeout)


class Session:
    """What a test gets from session(): the DevTools connection, the page's
    input, a scratch folder (removed at the end) and the served page's URL."""

    def __init__(self, cdp, work, base):
        self.cdp = cdp
        self.page = Page(cdp)
        self.work = work
        self.base = base


@contextlib.contextmanager
def session(site, needs=("chromium",), wasm="tavrino.wasm", hash="", ready="window.tavrino",
            started=None, before=None, prefix="tavrino-web-"):
    """Serves site, opens it in a fresh headless chromium at hash and waits for
    the window object ready (then the promise started); None for ready leaves
    the navigation to the test. before(session) runs first, for what must hold
    from the first load. Ends the process with SKIP when site has no wasm or a
    tool of needs is missing: the test cannot run here, which is not a failure."""
    if not os.path.exists(os.path.join(site, wasm)):
        print("skipped: no browser build (emscripten is not installed)")
        raise SystemExit(SKIP)
    for tool in needs:
        if not shutil.which(tool):
            print(f"skipped: {tool} is not installed")
            raise SystemExit(SKIP)
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                    "web"))
    import serve

    server = serve.server(site, quiet=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    work = tempfile.mkdtemp(prefix=prefix)
    proc = None
    try:
        profile = os.path.join(work, "profile")
        os.makedirs(profile)
        proc, ws = launch_chromium(profile)
        s = Session(Cdp(ws), work, f"http://127.0.0.1:{server.server_address[1]}/")
        s.cdp("Page.enable")
        s.cdp("Runtime.enable")
        if before:
            before(s)
        if ready:
            s.cdp("Page.navigate", url=s.base + hash)
            wait_js(s.cdp, ready, timeout=30)
            if started:
                s.cdp.js(started, timeout=60)
        yield s
    finally:
        if proc:
            proc.kill()
            proc.wait()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)


def downloaded(path, timeout=10):
    """Waits for the browser's download to land at path; path then, or None
    when it has not come in timeout seconds. A short pause after it appears
    leaves the browser time to finish with the file."""
    end = time.time() + timeout
    while not os.path.exists(path) and time.time() < end:
        time.sleep(0.05)
    time.sleep(0.3)
    return path if os.path.exists(path) else None


def presents(page, cdp):
    """A pointer moving all the time is presented at most 60 times a second."""
    p0, t0 = cdp.js("[window.__presents, performance.now()]")
    x = 0
    while True:
        now = cdp.js("performance.now()")
        if now - t0 > 1000:
            break
        x = (x + 7) % 900
        page.move(50 + x, 300)
    p1, t1 = cdp.js("[window.__presents, performance.now()]")
    rate = (p1 - p0) * 1000 / (t1 - t0)
    print(f"figure: presents a second with the pointer moving: {rate:.0f}", flush=True)
    if 10 <= rate <= 61:
        ok(f"a moving pointer is presented at most 60 times a second ({rate:.0f})")
    else:
        fail(f"a moving pointer was presented {rate:.0f} times a second")


def boxes(page, golden_dir, out):
    """About by a real click, Help by F1, Exit by Esc, each as its golden image."""
    page.click(700, 715)  # the About menu button
    page.move(*PARK)
    expect_golden(page, "about", golden_dir, out)
    # Alt+Enter is the page's full screen, not an Enter for the box.
    about = page.canvas()
    for want in ("true", "false"):
        page.press("Enter", "Enter", 13, "\r", modifiers=1)
        try:
            wait_js(page.cdp, f"(document.fullscreenElement !== null) === {want}", timeout=5)
        except RuntimeError:
            fail(f"Alt+Enter did not turn full screen {'on' if want == 'true' else 'off'}")
        page.rect = None  # the canvas is scaled anew
    if page.canvas() != about:
        fail("Alt+Enter reached the program")
    page.key("Enter")
    time.sleep(0.3)
    page.key("F1")
    expect_golden(page, "help", golden_dir, out)
    page.key("Enter")
    time.sleep(0.3)
    page.key("Escape")
    expect_golden(page, "exit", golden_dir, out)
    page.key("Escape")
    time.sleep(0.5)


def pace(page):
    """The caret of the open View name field blinks every BLINK passes."""
    changes, last, end = [], None, time.time() + 4
    while time.time() < end:
        px = page.canvas(315, 250, 1, 1)
        if last is not None and px != last:
            changes.append(time.time())
        last = px
        time.sleep(0.01)
    if len(changes) < 3:
        return fail(f"the caret did not blink ({len(changes)} changes in 4 s)")
    half = (changes[-1] - changes[0]) / (len(changes) - 1)
    rate = BLINK / half
    print(f"figure: pace {rate:.0f} passes a second (caret phase {half * 1000:.0f} ms)",
          flush=True)
    if 7000 <= rate <= 13000:
        ok(f"the loop runs at about 10,000 passes a second ({rate:.0f})")
    else:
        fail(f"the loop runs at {rate:.0f} passes a second, not about 10,000")


def view(page, what, typing, picture, back_to):
    """View (already open): typing enters a name, Enter shows picture centred in
    its colours, and a key returns to the screen back_to."""
    from PIL import Image

    pic = Image.open(io.BytesIO(picture))
    pw, ph = pic.size
    want = bytes(six_bit(v) for v in pic.convert("RGB").tobytes())
    typing()
    page.key("Enter")
    x0, y0 = (W - pw) // 2, (H - ph) // 2
    end = time.time() + 5
    while page.canvas(x0, y0, pw, ph) != want and time.time() < end:
        time.sleep(0.05)
    if page.canvas(x0, y0, pw, ph) == want:
        ok(f"View shows {what} ({pw} x {ph}) centred in its colours")
    else:
        fail(f"View does not show {what} as it is")
    page.key("Enter")
    back = page.settle(back_to)
    woke = page.cdp.js("window.__presentAfterKey")
    print(f"figure: {what}: a key in the key wait to the next present: {woke:.0f} ms",
          flush=True)
    if back == back_to:
        ok(f"a key returns from {what} to the title")
    else:
        fail(f"after View of {what} the title differs in {differing(back, back_to)} pixels")


def wheel(page):
    """A wheel notch over View's list steps it as the list's down button does,
    and a notch back up undoes it (the list and its buttons compared: the
    name field's caret blinks meanwhile)."""
    def list_area():
        time.sleep(0.5)
        return page.canvas(300, 310, 320, 190)

    page.key("1")
    time.sleep(0.3)
    page.move(*PARK)
    opened = list_area()
    px, py = page.to_page(420, 400)  # over the list
    page.move(420, 400)
    page.cdp("Input.dispatchMouseEvent", type="mouseWheel", x=px, y=py, deltaX=0, deltaY=100)
    time.sleep(0.5)
    page.move(*PARK)
    wheeled = list_area()
    page.key("Escape")
    time.sleep(0.3)
    page.key("1")
    time.sleep(0.3)
    page.click(565, 465)  # the list's down button
    time.sleep(0.5)
    page.move(*PARK)
    clicked = list_area()
    if wheeled != opened and wheeled == clicked:
        ok("a wheel notch down over the list steps it as its down button does")
    else:
        fail("a wheel notch down over the list did not step it as its down button does "
             f"({differing(wheeled, clicked)} pixels differ)")
    page.move(420, 400)
    page.cdp("Input.dispatchMouseEvent", type="mouseWheel", x=px, y=py, deltaX=0, deltaY=-100)
    time.sleep(0.5)
    page.move(*PARK)
    back = list_area()
    if back == opened:
        ok("a wheel notch up steps the list back")
    else:
        fail(f"a wheel notch up did not step the list back ({differing(back, opened)} pixels)")
    page.key("Escape")
    time.sleep(0.3)


def russian(page):
    """кол.bmp typed with a Russian layout: the keys' characters, in CP866."""
    for code, key, vk in (("KeyR", "к", 82), ("KeyJ", "о", 74), ("KeyK", "л", 75),
                          ("Slash", ".", 191)):
        page.press(code, key, vk, key)
        time.sleep(0.02)
    page.type("bmp")


def conversion(page, cdp, work, convert):
    """Pictures put in through window.tavrino, converted on the page, give the
    stereo.bmp that tavrino-convert makes of them."""
    make_pictures(work)
    for n in ("tx.bmp", "dp.bmp"):
        if not page.put(n, open(os.path.join(work, n), "rb").read()):
            fail(f"tavrino.put refused {n}")
    listed = cdp.js("tavrino.list()")
    if not {"tx.bmp", "dp.bmp"} <= set(listed):
        fail(f"tavrino.list() lacks the files put: {listed}")
    for bad in ("../up.bmp", "", ".", "a/b.bmp"):
        if page.put(bad, b"x"):
            fail(f"tavrino.put took the name {bad!r}, which is not in the folder")
    if cdp.js("tavrino.get('no-such.bmp')") is not None:
        fail("tavrino.get of a missing file is not null")
    ref = os.path.join(work, "ref")
    os.makedirs(ref)
    for n in ("tx.bmp", "dp.bmp"):
        shutil.copy(os.path.join(work, n), ref)
    t0 = time.perf_counter()
    r = subprocess.run([convert, "tx.bmp", "dp.bmp"], cwd=ref, capture_output=True, text=True)
    native_ms = (time.perf_counter() - t0) * 1000
    if r.returncode != 0:
        fail(f"tavrino-convert refused the pictures: {r.returncode} {r.stdout}")
    page.key("2")
    time.sleep(0.3)
    page.type("tx.bmp")
    page.key("Tab")
    time.sleep(0.1)
    page.type("dp.bmp")
    time.sleep(0.1)
    page.key("Enter")
    written = wait_js(cdp, "tavrino.get('stereo.bmp')", "performance.now()", timeout=60)
    print(f"figure: Enter to stereo.bmp written: {written - cdp.js('window.__enterAt'):.0f} ms"
          f" (tavrino-convert of the same files, the whole process: {native_ms:.0f} ms)",
          flush=True)
    made = page.get("stereo.bmp")
    expect = open(os.path.join(ref, "stereo.bmp"), "rb").read()
    if made == expect:
        ok(f"stereo.bmp from the page equals tavrino-convert's ({len(made)} bytes)")
    else:
        fail(f"stereo.bmp from the page ({len(made or b'')} bytes) differs from "
             f"tavrino-convert's ({len(expect)} bytes)")
    time.sleep(0.5)
    page.key("Enter")
    return expect


def page_files(page, cdp, work, stereo):
    """The file picker adds to the folder; stereo.bmp downloads; leaving asks
    first only while stereo.bmp holds a picture not downloaded."""
    leave = ("(() => { const e = new Event('beforeunload', { cancelable: true });"
             " window.dispatchEvent(e); return e.defaultPrevented; })()")
    # A stereo.bmp that is not yet kept in the browser's storage (put just
    # now), and then the one that is.
    if not cdp.js("(() => { const b = tavrino.get('stereo.bmp'), c = b.slice();"
                  " c[c.length - 1] ^= 1; tavrino.put('stereo.bmp', c);"
                  f" const asked = {leave}; tavrino.put('stereo.bmp', b); return asked; }})()"):
        fail("leaving does not ask first with stereo.bmp neither downloaded nor kept")
    cdp.js("tavrino.kept()", timeout=10)
    if cdp.js(leave):
        fail("leaving asks first although stereo.bmp is kept in the browser")
    picked = os.path.join(work, "picked.bmp")
    shutil.copy(os.path.join(work, "tx.bmp"), picked)
    picker = cdp("Runtime.evaluate", expression="document.getElementById('picker')")
    cdp("DOM.setFileInputFiles", files=[picked], objectId=picker["result"]["objectId"])
    wait_js(cdp, "tavrino.list().includes('picked.bmp')", timeout=10)
    if page.get("picked.bmp") == open(picked, "rb").read():
        ok("the file picker puts a picture into the folder")
    else:
        fail("the file picker did not put picked.bmp into the folder")
    downloads = os.path.join(work, "downloads")
    os.makedirs(downloads)
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=downloads)
    page.click_element("get-stereo")
    got = downloaded(os.path.join(downloads, "stereo.bmp"))
    if got and open(got, "rb").read() == stereo:
        ok("the page downloads stereo.bmp as the program wrote it")
    else:
        fail(f"no download of stereo.bmp: {os.listdir(downloads)}")
    if cdp.js(leave):
        fail("leaving asks first although stereo.bmp was downloaded")
    cdp.js("(() => { const s = document.getElementById('files'); s.focus();"
           " s.value = 'tx.bmp'; })()")
    page.click_element("get-file")
    got = downloaded(os.path.join(downloads, "tx.bmp"))
    if got and open(got, "rb").read() == open(os.path.join(work, "tx.bmp"), "rb").read():
        ok("the page downloads any file of the folder")
    else:
        fail(f"no download of tx.bmp: {os.listdir(downloads)}")
    dropped = os.path.join(work, "dropped.bmp")
    shutil.copy(os.path.join(work, "dp.bmp"), dropped)
    x, y = page.element_centre("screen")
    data = {"items": [], "files": [dropped], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        cdp("Input.dispatchDragEvent", type=kind, x=x, y=y, data=data)
    try:
        wait_js(cdp, "tavrino.list().includes('dropped.bmp')", timeout=10)
        ok("a file dropped on the page lands in the folder")
    except RuntimeError:
        fail(f"a dropped file did not land in the folder: {cdp.js('tavrino.list()')}")


def make_uploads(work):
    """Pictures as people have them, written by Pillow: a grey PNG depth map,
    an RGB JPEG texture, a colour PNG with a long name, a grey PNG too large
    for a depth map."""
    from PIL import Image, ImageDraw, ImageFilter
    import math

    depth = Image.new("L", (500, 360), 0)
    d = ImageDraw.Draw(depth)
    d.ellipse((100, 40, 400, 320), fill=90)
    d.rectangle((200, 130, 300, 230), fill=160)
    depth.filter(ImageFilter.GaussianBlur(6)).save(os.path.join(work, "depth map.png"))
    tex = Image.new("RGB", (160, 400))
    tex.putdata([(int(128 + 120 * math.sin(x / 5)), int(128 + 120 * math.sin(y / 7)),
                  (x * 3 + y * 2) % 256) for y in range(400) for x in range(160)])
    tex.save(os.path.join(work, "texture.jpg"), quality=92)
    wide = Image.new("RGB", (300, 200))
    wide.putdata([(x % 256, y, (x + y) % 256) for y in range(200) for x in range(300)])
    wide.save(os.path.join(work, "a very long picture name.png"))
    big = Image.linear_gradient("L").resize((1200, 900))
    big.save(os.path.join(work, "big.png"))
    # Kinds the program cannot read either: a 24-bit BMP and a lossless WebP
    # of few colours, which keep their colours exactly.
    few = Image.new("RGB", (200, 150))
    few.putdata([((x // 20) * 25, (y // 15) * 25, 90) for y in range(150) for x in range(200)])
    few.save(os.path.join(work, "photo24.bmp"))
    few.save(os.path.join(work, "few.webp"), lossless=True)


def bmp_pixels(data):
    """Size, palette (RGB triplets) and indices of an 8-bit BMP, by Pillow."""
    from PIL import Image

    im = Image.open(io.BytesIO(data))
    if im.mode == "L":  # Pillow's reading of a palette that is the grey ramp
        return im.size, [v for k in range(256) for v in (k, k, k)], list(im.getdata())
    if im.mode != "P":
        return None
    return im.size, im.getpalette()[:768], list(im.getdata())


def uploads(page, cdp, work, convert, out):
    """Pictures the program cannot read are added as 8-bit BMPs with 8.3
    names and a notice: a grey PNG is a depth map whose indices are its
    greys, an RGB JPEG a texture, and the two convert as tavrino-convert
    converts them; a picture too large is scaled down on request into a new
    file, its source left as it was."""
    from PIL import Image

    make_uploads(work)
    names = ["depth map.png", "texture.jpg", "a very long picture name.png", "big.png",
             "photo24.bmp", "few.webp"]
    picker = cdp("Runtime.evaluate", expression="document.getElementById('picker')")
    cdp("DOM.setFileInputFiles", files=[os.path.join(work, n) for n in names],
        objectId=picker["result"]["objectId"])
    stored = ["DEPTHMAP.BMP", "TEXTURE.BMP", "AVERYLON.BMP", "BIG.BMP", "PHOTO24.BMP",
              "FEW.BMP"]
    try:
        wait_js(cdp, f"{json.dumps(stored)}.every(n => tavrino.list().includes(n))", timeout=30)
    except RuntimeError:
        return fail(f"the pictures added are not in the folder as 8.3 BMPs: {cdp.js('tavrino.list()')}")
    notices = cdp.js("[...document.querySelectorAll('.notice p')].map(p => p.textContent)")
    want = ("a very long picture name.png → AVERYLON.BMP: 256 colours, 300 x 200. Too wide for a"
            " BACKGROUND (128-256); not a depth map: its colours are no depths (the Studio takes"
            " it as a texture).")
    if want in notices:
        ok("a long name gets its 8.3 name, and the notice says what it can be used as: a colour"
           " picture is no depth map")
    else:
        fail(f"no notice {want!r} among {notices}")
    if not any(n.startswith("depth map.png → DEPTHMAP.BMP: 256 greys") for n in notices):
        fail(f"the grey PNG's notice does not say it is grey: {notices}")

    few = Image.open(os.path.join(work, "photo24.bmp")).convert("RGB").tobytes()
    for n in ("PHOTO24.BMP", "FEW.BMP"):
        got = bmp_pixels(page.get(n))
        rgb = got and bytes(v for i in got[2] for v in got[1][3 * i:3 * i + 3])
        if got and got[0] == (200, 150) and rgb == few:
            ok(f"{n}: a picture of 100 colours becomes an 8-bit BMP of exactly those colours")
        else:
            fail(f"{n} is not the 8-bit form of its picture")

    grey = Image.open(os.path.join(work, "depth map.png"))
    got = bmp_pixels(page.get("DEPTHMAP.BMP"))
    ramp = [v for k in range(256) for v in (k, k, k)]
    if got and got[0] == grey.size and got[1] == ramp and got[2] == list(grey.getdata()):
        ok("a grey PNG becomes an 8-bit BMP on the grey ramp, each index its grey")
    else:
        fail("the grey PNG's BMP is not its greys on a 256-grey ramp")
    jpeg = Image.open(os.path.join(work, "texture.jpg")).convert("RGB")
    got = bmp_pixels(page.get("TEXTURE.BMP"))
    if not got or got[0] != jpeg.size:
        fail("the JPEG did not become an 8-bit BMP of its size")
    else:
        pal, want_rgb = got[1], jpeg.tobytes()
        err = sum(abs(pal[3 * i + c] - want_rgb[3 * p + c]) for p, i in enumerate(got[2])
                  for c in range(3)) / len(want_rgb)
        # The yardstick: Pillow's median cut to 256 colours, undithered.
        cut = jpeg.quantize(256, method=Image.Quantize.MEDIANCUT,
                            dither=Image.Dither.NONE).convert("RGB").tobytes()
        yard = sum(abs(a - b) for a, b in zip(cut, want_rgb)) / len(want_rgb)
        print(f"figure: the JPEG in 256 colours: mean error {err:.2f} of 255 a component"
              f" (Pillow's median cut: {yard:.2f})", flush=True)
        if err <= 1.1 * yard:
            ok(f"an RGB JPEG becomes a 256-colour BMP as close to it as a median cut"
               f" ({err:.2f} against {yard:.2f})")
        else:
            fail(f"the JPEG's BMP is far from it: mean error {err:.2f} against {yard:.2f}")

    ref = os.path.join(work, "ref-upload")
    os.makedirs(ref)
    for n in ("TEXTURE.BMP", "DEPTHMAP.BMP"):
        open(os.path.join(ref, n), "wb").write(page.get(n))
    r = subprocess.run([convert, "TEXTURE.BMP", "DEPTHMAP.BMP"], cwd=ref, capture_output=True,
                       text=True)
    if r.returncode != 0:
        fail(f"tavrino-convert refused the converted pictures: {r.returncode} {r.stderr}")
    before = page.get("stereo.bmp")
    page.move(*PARK)
    page.key("2")
    time.sleep(0.3)
    page.type("TEXTURE.BMP")
    page.key("Tab")
    time.sleep(0.1)
    page.type("DEPTHMAP.BMP")
    time.sleep(0.1)
    page.key("Enter")
    end = time.time() + 60
    made = before
    while made == before and time.time() < end:
        time.sleep(0.1)
        made = page.get("stereo.bmp")
    expect = open(os.path.join(ref, "stereo.bmp"), "rb").read()
    if made == expect:
        ok("the PNG depth map and the JPEG texture convert on the page as tavrino-convert does")
    else:
        fail("the converted pictures' stereo.bmp differs from tavrino-convert's")
    time.sleep(0.5)
    page.key("Enter")
    time.sleep(0.5)

    big_before = page.get("BIG.BMP")
    label = "Scale to 896 x 672 (depth map)"
    if not cdp.js("(() => { const b = [...document.querySelectorAll('.notice button')]"
                  f".find(b => b.textContent === {json.dumps(label)}); if (b) b.click();"
                  " return !!b; })()"):
        return fail(f"no offer {label!r} for a picture too large for a depth map")
    try:
        wait_js(cdp, "tavrino.list().includes('BIG~1.BMP')", timeout=10)
    except RuntimeError:
        return fail(f"scaling made no BIG~1.BMP: {cdp.js('tavrino.list()')}")
    got = bmp_pixels(page.get("BIG~1.BMP"))
    box = list(Image.open(os.path.join(work, "big.png")).resize((896, 672), Image.BOX).getdata())
    off = max(abs(a - b) for a, b in zip(got[2], box)) if got and got[0] == (896, 672) else None
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-uploads.png"), "wb").write(base64.b64decode(shot))
    if off is not None and off <= 2 and page.get("BIG.BMP") == big_before:
        ok(f"a picture too large is scaled into BIG~1.BMP (at most {off} greys from a box"
           " filter's) and BIG.BMP stays as it was")
    else:
        fail(f"scaling down gave {got and got[0]}, {off} greys from a box filter's, or changed"
             " BIG.BMP")


def reload_keeps(page, cdp):
    """A reload finds the files that the user added and the program wrote."""
    cdp.js("tavrino.kept()", timeout=20)
    names = ["tx.bmp", "picked.bmp", "stereo.bmp", "TEXTURE.BMP", "DEPTHMAP.BMP", "BIG~1.BMP"]
    before = {n: page.get(n) for n in names}
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    lost = [n for n in names if before[n] is None or page.get(n) != before[n]]
    if lost:
        fail(f"a reload lost or changed {lost}")
    else:
        ok(f"a reload keeps the folder's files ({len(names)} checked, bytes equal)")


GUIDE_JS = "(() => { const g = document.getElementById('guide'); return [g.open," \
           " g.querySelector('summary').textContent, g.textContent, document.documentElement.lang]; })()"


def guide(page, cdp, out):
    """The guidance panel says what the two pictures are, the 8.3 names, how
    to look and what the labels mean, in English or, when the browser's
    language is Russian, in Russian; folded, it stays folded after a reload."""
    is_open, title, text, lang = cdp.js(GUIDE_JS)
    needs = ["BACKGROUND", "128 to 256 pixels wide", "depth map", "palette index", "8 + 3",
             "eyes parallel", "Введите имя BACKGROUNDа", "Введите имя исходного 'объeма'"]
    missing = [n for n in needs if n not in text]
    if is_open and title == "How to use Tavrino" and lang == "en" and not missing:
        ok("the guidance panel is open and in English")
    else:
        fail(f"the English guidance panel: open {is_open}, {title!r}, {lang}, lacks {missing}")
    cdp.js("document.querySelector('#guide summary').click()")
    time.sleep(0.2)
    if cdp.js(GUIDE_JS)[0]:
        fail("the guidance panel did not fold")
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    if cdp.js(GUIDE_JS)[0]:
        fail("the guidance panel came back open after a reload")
    else:
        ok("the guidance panel folds, and stays folded after a reload")
    cdp.js("document.querySelector('#guide summary').click()")

    agent = cdp("Browser.getVersion")["userAgent"]
    cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage="ru-RU,ru")
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    is_open, title, text, lang = cdp.js(GUIDE_JS)
    needs = ["BACKGROUND", "от 128 до 256", "карта глубины", "8 + 3", "глаза параллельны",
             "Введите имя BACKGROUNDа"]
    missing = [n for n in needs if n not in text]
    add = cdp.js("document.getElementById('add').textContent")
    if is_open and title == "Как работать с Tavrino" and lang == "ru" and not missing and \
            add == "Добавить картинки…":
        ok("with the browser's language Russian the panel and the bar are in Russian")
    else:
        fail(f"the Russian guidance panel: open {is_open}, {title!r}, {lang}, {add!r},"
             f" lacks {missing}")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-guide-ru.png"), "wb").write(base64.b64decode(shot))
    cdp("Emulation.setUserAgentOverride", userAgent=agent, acceptLanguage="en-US,en")


def favicon(cdp):
    """The page's icon is the program's, as a PNG."""
    kind = cdp.js("fetch(document.querySelector('link[rel=icon]').href)"
                  ".then(r => r.ok && r.headers.get('content-type'))", timeout=10)
    if kind == "image/png":
        ok("the page has a favicon, a PNG")
    else:
        fail(f"the favicon did not load as a PNG: {kind}")


def layout_checks(cdp, what):
    """The page needs no sideways scroll and the bar's controls are at least
    44 px tall; the canvas's size."""
    scroll, inner, bad, rect = cdp.js(
        "(() => { const bad = [...document.querySelectorAll('#bar button, #bar select')]"
        ".filter(b => { const r = b.getBoundingClientRect(); return r.width > 0 &&"
        " (r.height < 44 || r.right > innerWidth + 0.5); }).map(b => b.id);"
        " const r = document.getElementById('screen').getBoundingClientRect();"
        " return [document.documentElement.scrollWidth, innerWidth, bad,"
        " [r.left, r.top, r.width, r.height]]; })()")
    if scroll <= inner and not bad:
        ok(f"{what}: no sideways scroll, the bar's controls at least 44 px tall and in sight")
    else:
        fail(f"{what}: page {scroll} px wide in {inner}, controls too small or out: {bad}")
    return rect


def phone(page, cdp, parked_title, sphere, out):
    """At 390 x 844 with touch: the canvas fills the width, and taps work the
    program: View by a tap, the name typed with the phone's keyboard (text
    and a composition, no keys), OK by a tap, a tap ends the picture's key
    wait. In landscape the canvas fills the height."""
    from PIL import Image

    cdp("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=1,
        mobile=True)
    cdp("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    page.rect = None
    rect = layout_checks(cdp, "phone, portrait")
    if abs(rect[2] - 390) <= 1 and rect[0] >= -0.5:
        ok(f"phone, portrait: the canvas fills the width ({rect[2]:.0f} x {rect[3]:.0f})")
    else:
        fail(f"phone, portrait: the canvas is {rect[2]} x {rect[3]} at x {rect[0]}")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-phone-portrait.png"), "wb").write(base64.b64decode(shot))

    page.tap(*PARK)
    title = page.settle(parked_title)
    if title != parked_title:
        fail(f"a tap on the screen fill changed the title ({differing(title, parked_title)} pixels)")
    page.tap(132, 715)  # the View menu button
    time.sleep(0.5)
    page.tap(420, 250)  # the name field
    time.sleep(0.2)
    if cdp.js("document.activeElement && document.activeElement.id") != "soft-keys":
        fail("a tap on the name field did not bring up the keyboard")
    cdp("Input.insertText", text="sphe")
    time.sleep(0.1)
    cdp("Input.imeSetComposition", text="re", selectionStart=2, selectionEnd=2)
    time.sleep(0.1)
    cdp("Input.insertText", text="re.bmp")
    time.sleep(0.3)
    page.tap(649, 245)  # OK
    pic = Image.open(io.BytesIO(sphere))
    pw, ph = pic.size
    want = bytes(six_bit(v) for v in pic.convert("RGB").tobytes())
    x0, y0 = (W - pw) // 2, (H - ph) // 2
    end = time.time() + 5
    while page.canvas(x0, y0, pw, ph) != want and time.time() < end:
        time.sleep(0.05)
    if page.canvas(x0, y0, pw, ph) == want:
        ok("phone: a tap opens View, the phone's keyboard types the name, a tap on OK shows it")
    else:
        fail("phone: View by taps and the phone's keyboard did not show sphere.bmp")
    page.tap(512, 100)  # anywhere: the picture's key wait
    time.sleep(0.5)
    page.tap(*PARK)
    back = page.settle(parked_title)
    if back == parked_title:
        ok("phone: a tap ends the picture's key wait, back to the title")
    else:
        fail(f"phone: after a tap on the picture the title differs in"
             f" {differing(back, parked_title)} pixels")

    # The Studio by touch: its view, and a tap on a check box redraws.
    page.tap_element("#front-studio")
    try:
        wait_js(cdp, "document.body.classList.contains('studio') && tavrinoStudio.drawn > 0",
                timeout=60)
        cdp.js("tavrinoStudio.idle()", timeout=60)
        n = cdp.js("tavrinoStudio.drawn")
        page.tap_element("#studio-cross")
        wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=30)
        if cdp.js("document.getElementById('studio-cross').checked"):
            ok("phone: the Studio opens by a tap, and a tap on cross-eyed redraws the preview")
        else:
            fail("phone: a tap did not check cross-eyed in the Studio")
    except RuntimeError as e:
        fail(f"phone: the Studio by touch: {e}")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-phone-studio.png"), "wb").write(base64.b64decode(shot))
    page.tap_element("#front-program")
    time.sleep(0.3)

    cdp("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=1,
        mobile=True)
    time.sleep(0.5)
    page.rect = None
    rect = layout_checks(cdp, "phone, landscape")
    if abs(rect[3] - 390) <= 1:
        ok(f"phone, landscape: the canvas fills the height ({rect[2]:.0f} x {rect[3]:.0f})")
    else:
        fail(f"phone, landscape: the canvas is {rect[2]} x {rect[3]}")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-phone-landscape.png"), "wb").write(base64.b64decode(shot))
    cdp("Emulation.setTouchEmulationEnabled", enabled=False)
    cdp("Emulation.clearDeviceMetricsOverride")
    page.rect = None


def make_studio_pictures(work):
    """A grey depth map and a colour texture as PNG files, by Pillow, and a
    1024 x 768 map for the preview's time."""
    from PIL import Image, ImageDraw, ImageFilter

    depth = Image.new("L", (400, 300), 0)
    d = ImageDraw.Draw(depth)
    d.ellipse((80, 40, 320, 260), fill=200)
    d.rectangle((170, 120, 230, 180), fill=255)
    depth.filter(ImageFilter.GaussianBlur(5)).save(os.path.join(work, "fine depth.png"))
    rnd = random.Random(11)
    tex = Image.new("RGB", (128, 300))
    tex.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
                 for _ in range(128 * 300)])
    tex.save(os.path.join(work, "fine texture.png"))
    big = Image.new("L", (1024, 768), 0)
    ImageDraw.Draw(big).ellipse((200, 100, 824, 668), fill=220)
    big.filter(ImageFilter.GaussianBlur(20)).save(os.path.join(work, "big depth.png"))


def studio_set(cdp, js):
    """Changes the Studio's controls by js and waits for the preview that follows."""
    n = cdp.js("tavrinoStudio.drawn")
    cdp.js(js)
    wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)


def studio_file(cdp, zone, path):
    n = cdp.js("tavrinoStudio.drawn")
    node = cdp("Runtime.evaluate", expression=f"document.querySelector('#{zone} input')")
    cdp("DOM.setFileInputFiles", files=[path], objectId=node["result"]["objectId"])
    wait_js(cdp, f"tavrinoStudio.drawn > {n}", timeout=60)
    cdp.js("tavrinoStudio.idle()", timeout=60)


def studio_png(page, cdp, folder):
    os.makedirs(folder)
    cdp("Page.setDownloadBehavior", behavior="allow", downloadPath=folder)
    page.click_element("studio-png")
    return downloaded(os.path.join(folder, "stereo.png"), timeout=20)


def set_control(id, value):
    """JavaScript that sets a Studio control as a user would, with its event."""
    prop = "checked" if isinstance(value, bool) else "value"
    return (f"(() => {{ const e = document.getElementById('{id}'); e.{prop} = {json.dumps(value)};"
            " e.dispatchEvent(new Event('input', { bubbles: true })); })()")


def studio(page, cdp, work, convert, out):
    """The Studio: a depth PNG and a texture PNG (or random dots) in, the
    options set, and the PNG downloaded has the pixels of tavrino-convert
    --fine with the same options; the time from a change to its preview at
    1024 x 768, oversample 4, is reported."""
    from PIL import Image

    make_studio_pictures(work)
    page.click_element("front-studio")
    try:
        wait_js(cdp, "window.tavrinoStudio && tavrinoStudio.drawn > 0", timeout=60)
        cdp.js("tavrinoStudio.idle()", timeout=60)
    except RuntimeError as e:
        return fail(f"the Studio drew no first picture: {e}")
    ok(f"the Studio opens with the sample depth map, drawn by {cdp.js('tavrinoStudio.workers')}"
       " workers")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-studio.png"), "wb").write(base64.b64decode(shot))
    depth = os.path.join(work, "fine depth.png")
    texture = os.path.join(work, "fine texture.png")
    studio_file(cdp, "studio-depth-zone", depth)
    studio_file(cdp, "studio-texture-zone", texture)
    cases = [
        ("a texture, depth 0.4, oversample 4, cross-eyed, guides",
         {"studio-mu": "0.4", "studio-oversample": "4", "studio-cross": True,
          "studio-guides": True, "studio-dots": False},
         ["--depth", "0.4", "--oversample", "4", "--cross-eyed", "--guides", texture, depth]),
        ("random dots of seed 7, depth 0.25, oversample 2",
         {"studio-mu": "0.25", "studio-oversample": "2", "studio-cross": False,
          "studio-guides": False, "studio-dots": True, "studio-seed": "7"},
         ["--depth", "0.25", "--oversample", "2", "--dots=7", depth]),
    ]
    for k, (what, controls, args) in enumerate(cases):
        for id, value in controls.items():
            studio_set(cdp, set_control(id, value))
        got = studio_png(page, cdp, os.path.join(work, f"studio-{k}"))
        ref = os.path.join(work, f"studio-ref-{k}.png")
        r = subprocess.run([convert, "--fine", "-o", ref] + args, capture_output=True, text=True)
        if r.returncode != 0 or not got:
            fail(f"Studio, {what}: no PNG ({got}) or tavrino-convert failed: {r.stderr}")
            continue
        a, b = Image.open(got), Image.open(ref)
        if a.size == b.size and a.convert("RGB").tobytes() == b.convert("RGB").tobytes():
            ok(f"Studio, {what}: the PNG's pixels equal tavrino-convert --fine's ({a.size[0]} x"
               f" {a.size[1]})")
        else:
            save_png(os.path.join(out, f"web-studio-{k}.actual.png"),
                     a.convert("RGB").tobytes(), *a.size)
            fail(f"Studio, {what}: the PNG ({a.size}) differs from tavrino-convert --fine's"
                 f" ({b.size}) in {differing(a.convert('RGB').tobytes(), b.convert('RGB').tobytes())}"
                 " pixels")

    # The preview's time: a 1024 x 768 map with dots, and a 768-wide one with
    # a 256-wide texture (a 1024 x 768 stereogram), at oversample 4.
    big = os.path.join(work, "big depth.png")
    studio_file(cdp, "studio-depth-zone", big)
    studio_set(cdp, set_control("studio-oversample", "4"))
    times = []
    for mu in ("0.30", "0.35", "0.40", "0.45", "0.50", "0.55", "0.60"):
        studio_set(cdp, set_control("studio-mu", mu))
        times.append(cdp.js("tavrinoStudio.lastMs"))
    size = cdp.js("tavrinoStudio.lastSize")
    times.sort()
    t0 = time.perf_counter()
    subprocess.run([convert, "--fine", "--dots=1", "--oversample", "4", "-o",
                    os.path.join(work, "native.png"), big], capture_output=True)
    native = (time.perf_counter() - t0) * 1000
    print(f"figure: Studio, a change to its preview, 1024 x 768 map with dots ({size[0]} x"
          f" {size[1]}), oversample 4, {cdp.js('tavrinoStudio.workers')} workers: median"
          f" {times[len(times) // 2]:.0f} ms, best {times[0]:.0f} ms (tavrino-convert --fine of"
          f" the same, the whole process: {native:.0f} ms)", flush=True)
    # The same stereogram size from a 768 x 768 map and a 256-wide texture.
    from PIL import ImageDraw, ImageFilter

    square = os.path.join(work, "square depth.png")
    sq = Image.new("L", (768, 768), 0)
    ImageDraw.Draw(sq).ellipse((100, 100, 668, 668), fill=220)
    sq.filter(ImageFilter.GaussianBlur(20)).save(square)
    wide = os.path.join(work, "wide texture.png")
    rnd = random.Random(5)
    Image.frombytes("RGB", (256, 768), bytes(rnd.randrange(256) for _ in range(256 * 768 * 3))
                    ).save(wide)
    studio_file(cdp, "studio-depth-zone", square)
    studio_file(cdp, "studio-texture-zone", wide)
    times = []
    for mu in ("0.30", "0.35", "0.40", "0.45", "0.50", "0.55", "0.60"):
        studio_set(cdp, set_control("studio-mu", mu))
        times.append(cdp.js("tavrinoStudio.lastMs"))
    size = cdp.js("tavrinoStudio.lastSize")
    times.sort()
    print(f"figure: Studio, a change to its preview, 768 x 768 map with a 256-wide texture"
          f" ({size[0]} x {size[1]}), oversample 4: median {times[len(times) // 2]:.0f} ms,"
          f" best {times[0]:.0f} ms", flush=True)
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-studio-big.png"), "wb").write(base64.b64decode(shot))
    page.click_element("front-program")
    time.sleep(0.3)


def clear_files(page, cdp):
    """"Clear my files", pressed twice, empties the kept folder: after the
    page starts again only its own files are there, and a reload brings
    nothing back."""
    page.click_element("clear")
    time.sleep(0.2)
    if cdp.js("tavrino.list().includes('TEXTURE.BMP')") is not True:
        fail("one press of Clear my files already cleared")
    page.click_element("clear")
    end, listed = time.time() + 30, None
    while time.time() < end:  # the page starts again meanwhile
        try:
            cdp.js("tavrino.ready", timeout=10)
            listed = cdp.js("tavrino.list()")
            if "sphere.bmp" in listed and "TEXTURE.BMP" not in listed:
                break
        except RuntimeError:
            pass
        time.sleep(0.2)
    if not listed or "TEXTURE.BMP" in listed or "sphere.bmp" not in listed:
        return fail(f"Clear my files left {listed}")
    cdp("Page.reload")
    time.sleep(0.5)
    wait_js(cdp, "window.tavrino", timeout=30)
    cdp.js("tavrino.ready", timeout=60)
    left = [n for n in cdp.js("tavrino.list()") if n.upper() in
            ("TEXTURE.BMP", "STEREO.BMP", "TX.BMP", "BIG~1.BMP")]
    if left:
        fail(f"after Clear my files a reload brought back {left}")
    else:
        ok("Clear my files, pressed twice, leaves the page's own files only, across a reload")


NAMES = [  # (name added, names already in the folder with other bytes, name stored)
    ("tx.bmp", [], "tx.bmp"),
    ("my holiday picture.bmp", [], "MYHOLIDA.BMP"),
    ("my holiday picture.bmp", ["myholida.bmp"], "MYHOLI~1.BMP"),
    ("my holiday picture.bmp", ["MYHOLIDA.BMP", "MYHOLI~1.BMP"], "MYHOLI~2.BMP"),
    ("кот.bmp", [], "КОТ.BMP"),
    ("Ёлка.bmp", [], "ЕЛКА.BMP"),
    ("photo.png.bmp", [], "PHOTOPNG.BMP"),
    ("!!!.bmp", [], "PICTURE.BMP"),
    ("a b.BMP", [], "AB.BMP"),
    ("sphere.bmp", ["sphere.bmp"], "SPHERE~1.BMP"),
    ("Sphere.BMP", ["SPHERE.BMP", "sphere~1.bmp"], "SPHERE~2.BMP"),
    ("stereo.bmp", ["STEREO.bmp"], "STEREO~1.BMP"),
]


def names(cdp):
    """8.3 names for pictures added (a table), and a crop that keeps the
    left 256 columns into a new file, in the page's own module."""
    got = cdp.js("""(async () => {
        const m = await import('./pictures.js');
        const bmp = m.writeBmp(2, 2, m.greyRamp(), new Uint8Array([0, 1, 2, 3]));
        const other = m.writeBmp(2, 2, m.greyRamp(), new Uint8Array([3, 2, 1, 0]));
        const out = [];
        for (const [name, had] of %s) {
          const files = new Map(had.map((n) => [n, other]));
          const folder = { list: () => [...files.keys()], get: (n) => files.get(n) || null,
                           put: (n, b) => (files.set(n, b), true) };
          out.push((await m.take(name, bmp, folder)).name);
        }
        const wide = new Uint8Array(300 * 3);
        for (let i = 0; i < wide.length; ++i) wide[i] = (i %% 300) %% 256;
        const files = new Map([['WIDE.BMP', m.writeBmp(300, 3, m.greyRamp(), wide)]]);
        const folder = { list: () => [...files.keys()], get: (n) => files.get(n) || null,
                         put: (n, b) => (files.set(n, b), true) };
        const made = m.fit('WIDE.BMP', 'crop', folder).name;
        const c = m.bmpIndices(files.get(made));
        const kept = c && c.w === 256 && c.h === 3 &&
                     c.idx.every((v, i) => v === (i %% 256));
        return [out, made, kept, m.bmpIndices(files.get('WIDE.BMP')).w];
    })()""" % json.dumps([[n, had] for n, had, _ in NAMES]), timeout=10)
    stored, made, kept, left = got
    wrong = [(n, want, g) for (n, _, want), g in zip(NAMES, stored) if g != want]
    if not wrong:
        ok(f"8.3 names for the pictures added: {len(NAMES)} cases")
    else:
        fail(f"8.3 names (added, wanted, stored): {wrong}")
    if made == "WIDE~1.BMP" and kept and left == 300:
        ok("a crop keeps the left 256 columns in WIDE~1.BMP and leaves WIDE.BMP as it was")
    else:
        fail(f"the crop made {made}, columns kept {kept}, the source {left} wide")


def end_and_again(page, cdp, golden_dir, out):
    """The right button ends the program with status 0 and the page says so;
    starting again keeps the folder's files; Exit OK ends it with 0 too."""
    cdp.js("document.addEventListener('contextmenu', e => {"
           " window.__menuShown = !e.defaultPrevented; })")
    page.click(512, 384, "right")
    status = wait_js(cdp, "tavrino.exitStatus !== null", "tavrino.exitStatus")
    if status == 0:
        ok("the right button ended the program with status 0")
    else:
        fail(f"the right button ended the program with status {status}")
    menu = cdp.js("window.__menuShown")
    if menu is not False:
        fail(f"the right button's context menu was not held back ({menu})")
    if cdp.js("document.getElementById('ended').hidden"):
        fail("the page does not say that the program has ended")
    shot = cdp("Page.captureScreenshot", format="png")["data"]
    open(os.path.join(out, "web-ended.png"), "wb").write(base64.b64decode(shot))

    page.click_element("again")
    cdp.js("tavrino.ready", timeout=60)
    if cdp.js("tavrino.exitStatus") is not None:
        fail("exitStatus is set again although the program runs")
    if {"tx.bmp", "stereo.bmp", "picked.bmp"} <= set(cdp.js("tavrino.list()")):
        ok("starting again keeps the folder's files")
    else:
        fail(f"starting again lost files: {cdp.js('tavrino.list()')}")
    page.move(*PARK)
    page.key("Escape")
    time.sleep(0.3)
    page.key("Enter")  # Exit OK
    status = wait_js(cdp, "tavrino.exitStatus !== null", "tavrino.exitStatus")
    if status == 0:
        ok("Exit OK ended the program with status 0")
    else:
        fail(f"Exit OK ended the program with status {status}")


def watch(s):
    """Set before the first load, so that it watches the page from its start."""
    cdp = s.cdp
    cdp("Performance.enable")
    # When the title is up and when Enter is pressed, for the figures.
    cdp("Page.addScriptToEvaluateOnNewDocument", source="""
        Object.defineProperty(window, 'tavrino', { configurable: true,
          get() { return this.__tavrino; },
          set(v) { this.__tavrino = v;
                   v.ready.then(() => { window.__titleAt = performance.now(); }); } });
        window.__presents = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...a) {
          ++window.__presents;
          if (window.__presentAfterKey === null)
            window.__presentAfterKey = performance.now() - window.__keyAt;
          return put.apply(this, a); };
        addEventListener('keydown', e => {
          window.__keyAt = performance.now(); window.__presentAfterKey = null;
          if (e.code === 'Enter') window.__enterAt = performance.now(); }, true);""")


def main():
    site, golden_dir, convert = sys.argv[1:4]
    convert = os.path.abspath(convert)
    out = sys.argv[4] if len(sys.argv) > 4 else tempfile.mkdtemp(prefix="tavrino-web-")
    os.makedirs(out, exist_ok=True)
    with session(site, started="tavrino.ready", before=watch) as s:
        cdp, page, work = s.cdp, s.page, s.work
        if cdp.js("tavrino.exitStatus") is not None:
            fail("exitStatus is set while the program runs")
        print(f"figure: page load to the title on the canvas: {cdp.js('window.__titleAt'):.0f} ms",
              flush=True)
        expect_golden(page, "title", golden_dir, out)

        # Idle on the title: how much of the main thread the program takes.
        m0 = {m["name"]: m["value"] for m in cdp("Performance.getMetrics")["metrics"]}
        p0 = cdp.js("window.__presents")
        time.sleep(3)
        m1 = {m["name"]: m["value"] for m in cdp("Performance.getMetrics")["metrics"]}
        share = (m1["TaskDuration"] - m0["TaskDuration"]) / (m1["Timestamp"] - m0["Timestamp"])
        print(f"figure: main thread busy while idle: {100 * share:.1f}%", flush=True)
        if cdp.js("window.__presents") != p0:
            fail(f"an idle screen was presented {cdp.js('window.__presents') - p0} times")
        presents(page, cdp)

        boxes(page, golden_dir, out)
        parked_title = page.canvas()
        page.key("1")
        time.sleep(0.5)
        pace(page)
        sphere = page.get("sphere.bmp")
        view(page, "sphere.bmp", lambda: page.type("sphere.bmp"), sphere, parked_title)
        page.put("кол.bmp", sphere)
        page.key("1")
        time.sleep(0.3)
        view(page, "кол.bmp typed with a Russian layout", lambda: russian(page), sphere,
             parked_title)

        wheel(page)
        stereo = conversion(page, cdp, work, convert)
        page.move(*PARK)
        page.settle(parked_title)
        shot = cdp("Page.captureScreenshot", format="png")["data"]
        open(os.path.join(out, "web-page.png"), "wb").write(base64.b64decode(shot))
        page_files(page, cdp, work, stereo)
        uploads(page, cdp, work, convert, out)
        layout_checks(cdp, "desktop")
        favicon(cdp)
        names(cdp)
        end_and_again(page, cdp, golden_dir, out)
        reload_keeps(page, cdp)
        guide(page, cdp, out)
        studio(page, cdp, work, convert, out)
        phone(page, cdp, parked_title, sphere, out)
        clear_files(page, cdp)
    print(f"screenshots in {out}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
