#!/usr/bin/env python3
"""Puts the browser page together in a site folder of its own, apart from
the build tree: the page's files, a gzip copy of each beside it (and a
Brotli one when the brotli tool is installed), the web app manifest, and
site.json, the list of the site's files with their sizes, which the page
reads for its loading progress and tools/web-serve.py for the only files it
serves.

    tools/web-site.py [--program NAME --title TITLE] SITE_DIR FILE...

NAME is the program's, whose NAME.js and NAME.wasm are among the files
(quadrovex without it); TITLE the page's title. site.json carries both.

Every file but index.html and service-worker.js is served under a name
that carries its content's hash (quadrovex.0123456789.wasm), so that any
server may let browsers keep it for a year; index.html names them so.
site.json maps each file's own name to the name it is served under, and
carries the build: a hash of the whole site, which names the service
worker's cache.

The folder holds the site and nothing else: files from an earlier build that
are no longer part of it go. A folder that is not empty and holds no
site.json is not a site and is left alone.
"""

import gzip
import hashlib
import json
import shutil
import subprocess
import sys
from pathlib import Path

MANIFEST = "site.json"
# Served under their own names: the page's address, and the worker's, which
# the browser checks for a new build.
FIXED_NAMES = ("index.html", "service-worker.js")
APP_MANIFEST = "app.webmanifest"
THEME_COLOUR = "#000000"


def content_hash(data, length=10):
    return hashlib.sha256(data).hexdigest()[:length]


def served_name(name, data):
    if name in FIXED_NAMES:
        return name
    stem, dot, suffix = name.partition(".")
    return f"{stem}.{content_hash(data)}{dot}{suffix}"


def app_manifest(title, served):
    """The web app manifest: the page as an app of its own, its icons
    (icon-SIZE.png among the files), landscape, black."""
    icons = [{"src": served[name], "sizes": f"{size}x{size}", "type": "image/png", "purpose": "any"}
             for name in sorted(served) if (size := name.removeprefix("icon-").removesuffix(".png")).isdigit()]
    manifest = {
        "name": title, "short_name": title, "start_url": "./", "scope": "./", "display": "fullscreen",
        "display_override": ["fullscreen", "standalone"], "orientation": "landscape",
        "background_color": THEME_COLOUR, "theme_color": THEME_COLOUR, "icons": icons,
    }
    return (json.dumps(manifest, indent=1, sort_keys=True) + "\n").encode()


def fail(message):
    print(f"web-site: {message}", file=sys.stderr)
    sys.exit(1)


def write_if_changed(path, data):
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)


def main():
    arguments = sys.argv[1:]
    named = {}
    while len(arguments) >= 2 and arguments[0] in ("--program", "--title"):
        named[arguments[0][2:]] = arguments[1]
        arguments = arguments[2:]
    if len(arguments) < 2:
        fail("usage: web-site.py [--program NAME --title TITLE] SITE_DIR FILE...")
    site = Path(arguments[0])
    sources = [Path(name) for name in arguments[1:]]
    if site.exists() and any(site.iterdir()) and not (site / MANIFEST).is_file():
        fail(f"{site} is not empty and holds no {MANIFEST}: not a site folder, left alone")
    site.mkdir(parents=True, exist_ok=True)

    contents = {source.name: source.read_bytes() for source in sources}
    served = {name: served_name(name, data) for name, data in contents.items() if name != "index.html"}
    contents[APP_MANIFEST] = app_manifest(named.get("title", named.get("program", "quadrovex")), served)
    served[APP_MANIFEST] = served_name(APP_MANIFEST, contents[APP_MANIFEST])
    if "index.html" in contents:
        page = contents["index.html"].decode()
        for name, as_served in served.items():
            page = page.replace(f'"{name}"', f'"{as_served}"')
        contents["index.html"] = page.encode()
        served["index.html"] = "index.html"

    brotli = shutil.which("brotli")
    kept = {MANIFEST}
    files = {}
    for name, data in contents.items():
        as_served = served[name]
        write_if_changed(site / as_served, data)
        entry = {"name": as_served, "bytes": len(data)}
        # mtime 0: the same page gives the same bytes.
        packed = gzip.compress(data, compresslevel=9, mtime=0)
        write_if_changed(site / f"{as_served}.gz", packed)
        entry["gzip"] = len(packed)
        kept.update({as_served, f"{as_served}.gz"})
        if brotli:
            packed = subprocess.run([brotli, "--best", "--stdout", "-"], input=data, check=True,
                                    stdout=subprocess.PIPE).stdout
            write_if_changed(site / f"{as_served}.br", packed)
            entry["br"] = len(packed)
            kept.add(f"{as_served}.br")
        files[name] = entry
    build = content_hash(json.dumps([files, named], sort_keys=True).encode(), 12)

    for path in site.iterdir():
        if path.name not in kept:
            if path.is_dir() and not path.is_symlink():
                shutil.rmtree(path)
            else:
                path.unlink()
    (site / MANIFEST).write_bytes((json.dumps({"build": build, "files": files, **named}, indent=1, sort_keys=True) +
                                   "\n").encode())


if __name__ == "__main__":
    main()
