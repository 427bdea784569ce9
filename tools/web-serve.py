#!/usr/bin/env python3
"""Serves the browser page, and nothing but the page: the files that the
site folder's site.json names (written by tools/web-site.py), "/" as
index.html, with their MIME types. Anything else, folders and the build
tree included, is 404; nothing is listed. Where the request's
Accept-Encoding allows it, the precompressed copy beside a file goes out
instead, with its Content-Encoding (Brotli first, then gzip).

    tools/web-serve.py [--port PORT] [--bind ADDRESS] [--encodings LIST] SITE_DIR

--encodings limits the precompressed copies served to those named (for
example "gzip", or "" for none), for measuring what compression brings.

Prints "Serving HTTP on ADDRESS port PORT (...)" once it listens (port 0
picks a free one); each request is logged on standard error.
"""

import argparse
import json
import sys
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

MANIFEST = "site.json"
MIME_TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".json": "application/json",
    ".css": "text/css; charset=utf-8",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}
# The encodings tried in order, with the suffix of their precompressed copy.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))


def accepted_encodings(header):
    """The content codings that an Accept-Encoding header allows (q > 0)."""
    accepted = set()
    for item in (header or "").split(","):
        name, _, parameters = item.partition(";")
        name = name.strip().lower()
        quality = 1.0
        for parameter in parameters.split(";"):
            key, _, value = parameter.partition("=")
            if key.strip().lower() == "q":
                try:
                    quality = float(value)
                except ValueError:
                    quality = 0.0
        if name and quality > 0:
            accepted.add(name)
    return accepted


class SiteHandler(BaseHTTPRequestHandler):
    site = Path(".")
    encodings = ENCODINGS
    server_version = "quadrovex-web-serve"
    sys_version = ""

    def site_files(self):
        try:
            listed = json.loads((self.site / MANIFEST).read_text())["files"]
        except (OSError, ValueError, KeyError, TypeError):
            return {MANIFEST}
        # Plain names in the site folder itself, never a path.
        names = {name for name in listed if isinstance(name, str) and "/" not in name and not name.startswith(".")}
        return names | {MANIFEST}

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        name = "index.html" if path == "/" else path[1:]
        if not path.startswith("/") or name not in self.site_files():
            self.refuse(HTTPStatus.NOT_FOUND, send_body)
            return
        original = self.site / name
        chosen, encoding = original, None
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        for coding, suffix in self.encodings:
            packed = self.site / (name + suffix)
            if coding in accepted and packed.is_file():
                chosen, encoding = packed, coding
                break
        try:
            body = chosen.read_bytes()
        except OSError:
            self.refuse(HTTPStatus.NOT_FOUND, send_body)
            return
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", MIME_TYPES.get(original.suffix, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def refuse(self, status, send_body):
        body = f"{status.value} {status.phrase}\n".encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body:
            self.wfile.write(body)

    def log_message(self, fmt, *args):
        sys.stderr.write(f"web-serve: {self.address_string()} {fmt % args}\n")


def main():
    parser = argparse.ArgumentParser(description="Serve the browser page's site folder, and nothing else.")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--encodings", default=",".join(coding for coding, _ in ENCODINGS))
    parser.add_argument("site")
    args = parser.parse_args()
    site = Path(args.site).resolve()
    if not (site / MANIFEST).is_file() or not (site / "index.html").is_file():
        print(f"web-serve: no page in {site}; build it with tools/web-build.sh", file=sys.stderr)
        return 1
    SiteHandler.site = site
    wanted = {name.strip() for name in args.encodings.split(",") if name.strip()}
    unknown = wanted - {coding for coding, _ in ENCODINGS}
    if unknown:
        print(f"web-serve: unknown encodings {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    SiteHandler.encodings = tuple((coding, suffix) for coding, suffix in ENCODINGS if coding in wanted)
    ThreadingHTTPServer.allow_reuse_address = True
    ThreadingHTTPServer.daemon_threads = True
    with ThreadingHTTPServer((args.bind, args.port), SiteHandler) as server:
        host, port = server.server_address[:2]
        print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
