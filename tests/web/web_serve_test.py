#!/usr/bin/env python3
"""tools/web-serve.py against careless and hostile clients, all on
127.0.0.1: what its request log lets through to a terminal, what it serves
from a site folder with links and FIFOs in it, how it meets silent
connections and more connections than it serves at once, and what it says
to a browser's cache.

    tests/web/web_serve_test.py
"""

import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SERVE = ROOT / "tools" / "web-serve.py"
SITE_TOOL = ROOT / "tools" / "web-site.py"
# Generous for a loaded two-core machine.
DEADLINE_S = 60


class Server:
    """tools/web-serve.py on a free port, its request log kept."""

    def __init__(self, site, *options):
        self.process = subprocess.Popen([sys.executable, "-u", str(SERVE), "--port", "0", *options, str(site)],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        port = re.search(r"port (\d+)", line)
        if not port:
            self.process.kill()
            raise AssertionError(f"web-serve did not start: {line!r} {self.process.stderr.read()!r}")
        self.port = int(port.group(1))
        self.log = b""
        self.reader = threading.Thread(target=self.read_log, daemon=True)
        self.reader.start()

    def read_log(self):
        for chunk in iter(lambda: self.process.stderr.read1(4096), b""):
            self.log += chunk

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=DEADLINE_S)

    def exchange(self, request):
        """The whole answer to the raw bytes of a request."""
        with self.connect() as connection:
            connection.sendall(request)
            return read_to_end(connection)

    def threads(self):
        return len(os.listdir(f"/proc/{self.process.pid}/task"))

    def stop(self):
        self.process.kill()
        self.process.wait()
        self.reader.join()
        self.process.stdout.close()
        self.process.stderr.close()


def read_to_end(connection):
    answer = b""
    for chunk in iter(lambda: connection.recv(65536), b""):
        answer += chunk
    return answer


def wait_for(what, condition):
    deadline = time.monotonic() + DEADLINE_S
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"{what} never came within {DEADLINE_S} s")
        time.sleep(0.02)


class WebServeTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory(prefix="quadrovex-web-serve-test-")
        folder = Path(self.scratch.name)
        sources = folder / "sources"
        sources.mkdir()
        for name, text in (("index.html", "<!doctype html>\n" * 20), ("quadrovex.js", "'use strict';\n")):
            (sources / name).write_text(text)
        self.site = folder / "site"
        subprocess.run([sys.executable, str(SITE_TOOL), str(self.site), str(sources / "index.html"),
                        str(sources / "quadrovex.js")], check=True)
        manifest = json.loads((self.site / "site.json").read_text())
        self.script = manifest["files"]["quadrovex.js"]["name"]
        self.secret = folder / "secret.txt"
        self.secret.write_text("not part of the site\n")
        self.servers = []

    def tearDown(self):
        for server in self.servers:
            server.stop()
        self.scratch.cleanup()

    def serve(self, *options):
        server = Server(self.site, *options)
        self.servers.append(server)
        return server

    def test_control_characters_of_a_request_reach_the_log_escaped(self):
        server = self.serve()
        answer = server.exchange(b"GET /\x1b]0;owned\x07\x1b[2J\x9b31m\\x41 HTTP/1.0\r\n\r\n")
        self.assertTrue(answer.startswith(b"HTTP/1.0 404"), answer)
        wait_for("the request in the log", lambda: b"404" in server.log)
        log = server.log.decode("utf-8")
        self.assertIn(r'"GET /\x1b]0;owned\x07\x1b[2J\x9b31m\\x41 HTTP/1.0" 404', log)
        self.assertIsNone(re.search("[\x00-\x09\x0b-\x1f\x7f-\x9f]", log), f"a raw control character in {log!r}")

    def test_only_regular_files_of_the_site_itself_are_served(self):
        (self.site / "index.html.gz").unlink()
        (self.site / "index.html.gz").symlink_to(self.secret)
        (self.site / f"{self.script}.br").unlink(missing_ok=True)
        (self.site / f"{self.script}.br").symlink_to(self.site / f"{self.script}.gz")
        os.mkfifo(self.site / "stuck.js")
        (self.site / "outside.js").symlink_to(self.secret)
        (self.site / "inside.js").symlink_to(self.site / "quadrovex.js")
        manifest = json.loads((self.site / "site.json").read_text())
        for name in ("stuck.js", "outside.js", "inside.js"):
            manifest["files"][name] = {"name": name, "bytes": 1}
        (self.site / "site.json").write_text(json.dumps(manifest))
        server = self.serve()

        index = server.exchange(b"GET / HTTP/1.0\r\nAccept-Encoding: gzip\r\n\r\n")
        self.assertTrue(index.startswith(b"HTTP/1.0 200"), index[:200])
        self.assertNotIn(b"Content-Encoding", index, "the linked gzip copy is not served")
        self.assertTrue(index.endswith((self.site / "index.html").read_bytes()), index[:300])
        script = server.exchange(f"GET /{self.script} HTTP/1.0\r\nAccept-Encoding: br, gzip\r\n\r\n".encode())
        self.assertIn(b"Content-Encoding: gzip", script, "a linked Brotli copy is passed over for the gzip one")
        for name in ("stuck.js", "outside.js", "inside.js"):
            answer = server.exchange(f"GET /{name} HTTP/1.0\r\n\r\n".encode())
            self.assertTrue(answer.startswith(b"HTTP/1.0 404"), f"{name}: {answer[:200]!r}")
            self.assertNotIn(b"not part of the site", answer)

    def test_silent_connections_time_out_and_no_more_than_the_cap_are_served(self):
        cap = 8
        server = self.serve("--idle-timeout", "1", "--max-connections", str(cap))
        idle_threads = server.threads()
        held = [server.connect() for _ in range(cap)]
        for connection in held:
            connection.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")  # and never the rest
        # Each one more is turned away at once, and costs no thread.
        for _ in range(100):
            answer = server.exchange(b"GET / HTTP/1.0\r\n\r\n")
            self.assertTrue(answer.startswith(b"HTTP/1.0 503"), answer[:200])
            self.assertLessEqual(server.threads(), idle_threads + cap)
        for connection in held:
            with connection:
                try:
                    answer = read_to_end(connection)
                except TimeoutError:
                    self.fail(f"the server never closed a silent connection within {DEADLINE_S} s")
                self.assertEqual(answer, b"", "a silent connection is closed without an answer")
        wait_for("the threads of the silent connections to end", lambda: server.threads() <= idle_threads)
        self.assertTrue(server.exchange(b"GET / HTTP/1.0\r\n\r\n").startswith(b"HTTP/1.0 200"))

    def test_answers_say_how_long_to_keep_them_and_whether_they_changed(self):
        server = self.serve()

        def headers_of(answer):
            head = answer.split(b"\r\n\r\n", 1)[0].decode("latin-1").split("\r\n")
            return head[0], {line.split(":", 1)[0].lower(): line.split(":", 1)[1].strip() for line in head[1:]}

        for path, encoding, kept in (("/", "", "no-cache"), ("/site.json", "", "no-cache"),
                                     (f"/{self.script}", "", "public, max-age=31536000, immutable"),
                                     (f"/{self.script}", "gzip", "public, max-age=31536000, immutable")):
            what = f"{path} ({encoding or 'identity'})"
            first, headers = headers_of(server.exchange(f"GET {path} HTTP/1.0\r\nAccept-Encoding: {encoding}\r\n\r\n"
                                                        .encode()))
            self.assertEqual(first, "HTTP/1.0 200 OK", what)
            self.assertEqual(headers["cache-control"], kept, what)
            etag, modified = headers["etag"], headers["last-modified"]
            self.assertRegex(etag, r'^"[0-9a-f]+"$', what)
            for condition, status in ((f"If-None-Match: {etag}", 304), (f'If-None-Match: "other", W/{etag}', 304),
                                      ('If-None-Match: "other"', 200), (f"If-Modified-Since: {modified}", 304),
                                      ("If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT", 200),
                                      (f'If-None-Match: "other"\r\nIf-Modified-Since: {modified}', 200),
                                      ("If-Modified-Since: yesterday", 200)):
                answer = server.exchange(f"GET {path} HTTP/1.0\r\nAccept-Encoding: {encoding}\r\n{condition}\r\n\r\n"
                                         .encode())
                first, headers = headers_of(answer)
                self.assertTrue(first.startswith(f"HTTP/1.0 {status}"), f"{what}, {condition}: {first}")
                self.assertEqual(headers["etag"], etag, f"{what}, {condition}")
                if status == 304:
                    self.assertTrue(answer.endswith(b"\r\n\r\n"), f"{what}, {condition}: a 304 has no body")
        _, plain = headers_of(server.exchange(f"GET /{self.script} HTTP/1.0\r\n\r\n".encode()))
        _, packed = headers_of(server.exchange(f"GET /{self.script} HTTP/1.0\r\nAccept-Encoding: gzip\r\n\r\n"
                                               .encode()))
        self.assertNotEqual(plain["etag"], packed["etag"], "each encoding has its own tag")
        self.assertRegex(self.script, r"^quadrovex\.[0-9a-f]{10}\.js$")


if __name__ == "__main__":
    unittest.main()
