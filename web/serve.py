#!/usr/bin/env python3
"""serve.py SITE [PORT]: serves the page's folder on 127.0.0.1 with Python's
http.server; the .wasm goes out as application/wasm, so that it compiles
while it loads."""
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        if not getattr(self.server, "quiet", False):
            super().log_message(*args)


def server(site, port=0, quiet=False):
    """A server of SITE on 127.0.0.1:PORT (0 picks a free port), not yet serving."""
    s = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                        functools.partial(Handler, directory=site))
    s.quiet = quiet
    return s


def main():
    site = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    s = server(site, port)
    print(f"Tavrino is at http://127.0.0.1:{s.server_address[1]}/ (Ctrl+C stops)", flush=True)
    try:
        s.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
