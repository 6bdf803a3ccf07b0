#!/usr/bin/env python3
"""web/serve.py on a free loopback port: files are served, with the page's
content types; a NUL in the path is a 400, not a dropped connection; a folder
without an index is not listed; a Host other than the server's loopback name
and port (as a rebound DNS name sends) is refused. Each request waits at most
a few seconds, and the server stops at the end whatever happened."""
import http.client
import os
import signal
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "web"))
import serve  # noqa: E402

failures = []


def request(port, path, host, method="GET"):
    """(status, content type, body) of one request with the given Host header
    (None: no Host at all); status None when the server gave no answer."""
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        c.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        if host is not None:
            c.putheader("Host", host)
        c.endheaders()
        r = c.getresponse()
        return r.status, r.getheader("Content-Type"), r.read()
    except (http.client.HTTPException, OSError):
        return None, None, b""
    finally:
        c.close()


def main():
    signal.alarm(60)  # whatever hangs, the test ends
    site = tempfile.mkdtemp(prefix="tavrino-serve-")
    open(os.path.join(site, "index.html"), "w").write("<p>the page</p>")
    open(os.path.join(site, "tavrino.wasm"), "wb").write(b"\0asm\1\0\0\0")
    open(os.path.join(site, "page.js"), "w").write("export {};")
    os.makedirs(os.path.join(site, "vendor"))
    open(os.path.join(site, "vendor", "lib.js"), "w").write("export {};")
    os.makedirs(os.path.join(site, "docs"))
    open(os.path.join(site, "docs", "index.html"), "w").write("<p>docs</p>")

    server = serve.server(site, quiet=True)
    raised = []
    server.handle_error = lambda request, address: raised.append(sys.exc_info()[1])
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    port = server.server_address[1]
    own = f"127.0.0.1:{port}"
    cases = [  # (method, path, Host, status wanted, what the body holds or the type)
        ("GET", "/", own, 200, b"the page"),
        ("GET", "/tavrino.wasm", own, 200, "application/wasm"),
        ("GET", "/page.js", own, 200, "text/javascript"),
        ("GET", "/docs/", own, 200, b"docs"),
        ("GET", "/%00", own, 400, None),
        ("GET", "/index.html%00.txt", own, 400, None),
        ("GET", "/vendor/%00/lib.js?x=1", own, 400, None),
        ("HEAD", "/page.js%00", own, 400, None),
        ("GET", "/vendor/", own, 404, None),
        ("GET", "/vendor/?C=M;O=A", own, 404, None),
        ("HEAD", "/vendor/", own, 404, None),
        ("GET", "/vendor/lib.js", own, 200, "text/javascript"),
        ("GET", "/", f"localhost:{port}", 200, b"the page"),
        ("GET", "/", f"LocalHost:{port}", 200, b"the page"),
        ("GET", "/", f"[::1]:{port}", 200, b"the page"),
        ("GET", "/", f"attacker.example:{port}", 421, None),
        ("GET", "/", f"127.0.0.1.attacker.example:{port}", 421, None),
        ("GET", "/", f"localhost.:{port}", 421, None),
        ("GET", "/", f"127.0.0.1:{port + 1 if port < 65535 else port - 1}", 421, None),
        ("GET", "/", "127.0.0.1", 421, None),
        ("GET", "/", "", 421, None),
        ("GET", "/", None, 421, None),
        ("HEAD", "/page.js", f"attacker.example:{port}", 421, None),
        ("GET", "/vendor/", f"attacker.example:{port}", 421, None),
    ]
    try:
        for method, path, host, want, holds in cases:
            status, kind, body = request(port, path, host, method)
            fits = (holds is None or (isinstance(holds, bytes) and holds in body) or
                    (isinstance(holds, str) and kind == holds))
            if status != want or not fits:
                failures.append(f"{method} {path} with Host {host!r}: {status} {kind}, wanted"
                                f" {want} {holds!r}")
            if want != 200 and b"lib.js" in body:
                failures.append(f"{method} {path} with Host {host!r} shows the folder's files")
        # After all that the server still answers.
        if request(port, "/", own)[0] != 200:
            failures.append("the server stopped answering")
        if raised:
            failures.append(f"requests raised in the server: {raised}")
    finally:
        server.shutdown()
        server.server_close()
        thread.join(5)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"ok: serve.py answers {len(cases)} requests as it should")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
