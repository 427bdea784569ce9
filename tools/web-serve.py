#!/usr/bin/env python3
"""Serves the browser page, and nothing but the page: the files that the
site folder's site.json names (written by tools/web-site.py), "/" as
index.html, with their MIME types. Anything else, folders and the build
tree included, is 404; nothing is listed. Where the request's
Accept-Encoding allows it, the precompressed copy beside a file goes out
instead, with its Content-Encoding (Brotli first, then gzip).

Every answer carries an ETag (of the bytes sent) and Last-Modified, and a
request whose If-None-Match (or, without one, If-Modified-Since) still
holds is answered 304 Not Modified. The files served under a name that
carries their content's hash (site.json says which) may be kept for a
year, unchanged (Cache-Control: immutable); the others, index.html,
site.json and the service worker, are asked for again at every use.

    tools/web-serve.py [--port PORT] [--bind ADDRESS] [--encodings LIST]
                       [--idle-timeout SECONDS] [--max-connections N] SITE_DIR

--encodings limits the precompressed copies served to those named (for
example "gzip", or "" for none), for measuring what compression brings.

Only regular files in the site folder itself are served: a symbolic link
there (to a file outside the site or inside it), a folder or a FIFO of that
name is 404. A connection that sends nothing for --idle-timeout seconds is
closed, and at most --max-connections are served at once (one thread
each); one more is answered 503 at once and closed.

Prints "Serving HTTP on ADDRESS port PORT (...)" once it listens (port 0
picks a free one); each request is logged on standard error, its control
characters written as \\xNN.
"""

import argparse
import email.utils
import hashlib
import itertools
import json
import os
import stat
import sys
import threading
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
    ".webmanifest": "application/manifest+json",
}
KEPT_A_YEAR = "public, max-age=31536000, immutable"
ASKED_EACH_TIME = "no-cache"
# The encodings tried in order, with the suffix of their precompressed copy.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))
# What a request line may bring to the operator's terminal: the C0 and C1
# controls, DEL and the backslash, written as Python's own request log
# writes them.
LOG_ESCAPES = str.maketrans({c: f"\\x{c:02x}" for c in itertools.chain(range(0x20), range(0x7F, 0xA0))} |
                            {ord("\\"): "\\\\"})
BUSY_ANSWER = (b"HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain; charset=utf-8\r\n"
               b"Content-Length: 24\r\nConnection: close\r\n\r\n503 Service Unavailable\n")


def read_site_file(path):
    """The bytes of path and its time of change (seconds) when it is a
    regular file, never through a symbolic link (nor blocking on a FIFO);
    None otherwise."""
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError:
        return None
    with os.fdopen(descriptor, "rb") as file:
        status = os.fstat(file.fileno())
        if not stat.S_ISREG(status.st_mode):
            return None
        return file.read(), int(status.st_mtime)


def still_fresh(headers, etag, modified_s):
    """Whether the request's copy is the one it would get (RFC 9110's
    conditions: If-None-Match first, If-Modified-Since only without it)."""
    wanted = headers.get("If-None-Match")
    if wanted is not None:
        tags = {tag.strip().removeprefix("W/") for tag in wanted.split(",")}
        return "*" in tags or etag in tags
    since = headers.get("If-Modified-Since")
    if since is None:
        return False
    try:
        return modified_s <= email.utils.parsedate_to_datetime(since).timestamp()
    except (TypeError, ValueError):
        return False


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
    timeout = 20  # seconds a connection may stay silent (--idle-timeout)

    def site_files(self):
        """The names served, each with whether it carries its content's
        hash (its own name in site.json is another)."""
        try:
            listed = json.loads(read_site_file(self.site / MANIFEST)[0])["files"]
            served = {entry["name"]: entry["name"] != name for name, entry in listed.items()}
        except (TypeError, ValueError, KeyError, AttributeError):
            return {MANIFEST: False}
        # Plain names in the site folder itself, never a path.
        return {name: hashed for name, hashed in served.items()
                if isinstance(name, str) and "/" not in name and not name.startswith(".")} | {MANIFEST: False}

    def do_GET(self):
        self.answer(send_body=True)

    def do_HEAD(self):
        self.answer(send_body=False)

    def answer(self, send_body):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        name = "index.html" if path == "/" else path[1:]
        files = self.site_files()
        if not path.startswith("/") or name not in files:
            self.refuse(HTTPStatus.NOT_FOUND, send_body)
            return
        original = self.site / name
        found, encoding = None, None
        accepted = accepted_encodings(self.headers.get("Accept-Encoding"))
        for coding, suffix in self.encodings:
            if coding in accepted:
                found = read_site_file(self.site / (name + suffix))
                if found is not None:
                    encoding = coding
                    break
        if found is None:
            found = read_site_file(original)
        if found is None:
            self.refuse(HTTPStatus.NOT_FOUND, send_body)
            return
        body, modified_s = found
        etag = f'"{hashlib.sha256(body).hexdigest()[:20]}"'
        fresh = still_fresh(self.headers, etag, modified_s)
        self.send_response(HTTPStatus.NOT_MODIFIED if fresh else HTTPStatus.OK)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(modified_s, usegmt=True))
        self.send_header("Cache-Control", KEPT_A_YEAR if files[name] else ASKED_EACH_TIME)
        self.send_header("Vary", "Accept-Encoding")
        if fresh:
            self.end_headers()
            return
        self.send_header("Content-Type", MIME_TYPES.get(original.suffix, "application/octet-stream"))
        self.send_header("Content-Length", str(len(body)))
        if encoding:
            self.send_header("Content-Encoding", encoding)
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
        sys.stderr.write(f"web-serve: {self.address_string()} {(fmt % args).translate(LOG_ESCAPES)}\n")


class SiteServer(ThreadingHTTPServer):
    """A thread for each connection, up to max_connections at once."""

    allow_reuse_address = True
    daemon_threads = True
    request_queue_size = 64
    max_connections = 64

    def server_activate(self):
        super().server_activate()
        self.free_slots = threading.BoundedSemaphore(self.max_connections)

    def process_request(self, request, client_address):
        if not self.free_slots.acquire(blocking=False):
            # Said without waiting on the client, which may read nothing.
            try:
                request.setblocking(False)
                request.send(BUSY_ANSWER)
            except OSError:
                pass
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.free_slots.release()


def main():
    parser = argparse.ArgumentParser(description="Serve the browser page's site folder, and nothing else.")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--encodings", default=",".join(coding for coding, _ in ENCODINGS))
    parser.add_argument("--idle-timeout", type=float, default=SiteHandler.timeout, metavar="SECONDS")
    parser.add_argument("--max-connections", type=int, default=SiteServer.max_connections)
    parser.add_argument("site")
    args = parser.parse_args()
    site = Path(args.site).resolve()
    if read_site_file(site / MANIFEST) is None or read_site_file(site / "index.html") is None:
        print(f"web-serve: no page in {site}; build it with tools/web-build.sh", file=sys.stderr)
        return 1
    SiteHandler.site = site
    wanted = {name.strip() for name in args.encodings.split(",") if name.strip()}
    unknown = wanted - {coding for coding, _ in ENCODINGS}
    if unknown:
        print(f"web-serve: unknown encodings {', '.join(sorted(unknown))}", file=sys.stderr)
        return 2
    SiteHandler.encodings = tuple((coding, suffix) for coding, suffix in ENCODINGS if coding in wanted)
    if args.idle_timeout <= 0 or args.max_connections < 1:
        print("web-serve: --idle-timeout and --max-connections must be above 0", file=sys.stderr)
        return 2
    SiteHandler.timeout = args.idle_timeout
    SiteServer.max_connections = args.max_connections
    with SiteServer((args.bind, args.port), SiteHandler) as server:
        host, port = server.server_address[:2]
        print(f"Serving HTTP on {host} port {port} (http://{host}:{port}/)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
