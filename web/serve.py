#!/usr/bin/env python3
"""serve.py SITE [PORT]: serves the page's folder on 127.0.0.1 with Python's
http.server; the .wasm goes out as application/wasm, so that it compiles
while it loads. Only files are served (a folder gives its index.html or 404),
and only to requests for this server by its own loopback name and port: a
page elsewhere that points its own host name at 127.0.0.1 gets nothing."""
import functools
import http
import http.server
import sys
import urllib.parse

# The names a browser on this machine reaches the server by.
LOOPBACK_NAMES = ("localhost", "127.0.0.1", "[::1]")


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream",
                      ".js": "text/javascript"}

    def log_message(self, *args):
        if not getattr(self.server, "quiet", False):
            super().log_message(*args)

    def own_host(self):
        """Whether the Host header names this server: a loopback name with the
        port it serves (no port only when that is 80)."""
        host = (self.headers.get("Host") or "").strip().lower()
        port = self.server.server_address[1]
        wanted = {f"{n}:{port}" for n in LOOPBACK_NAMES}
        if port == 80:
            wanted.update(LOOPBACK_NAMES)
        return host in wanted

    def send_head(self):
        # Every method that reads a file comes through here (GET and HEAD).
        if not self.own_host():
            self.send_error(http.HTTPStatus.MISDIRECTED_REQUEST,
                            "This server answers to localhost and 127.0.0.1 only")
            return None
        if "\0" in urllib.parse.unquote(self.path.split("?", 1)[0].split("#", 1)[0]):
            self.send_error(http.HTTPStatus.BAD_REQUEST, "A path cannot hold a NUL")
            return None
        return super().send_head()

    def list_directory(self, path):
        # A folder without an index is not shown.
        self.send_error(http.HTTPStatus.NOT_FOUND, "File not found")
        return None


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
