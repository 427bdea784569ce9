#!/usr/bin/env python3
"""Puts the browser page together in a site folder of its own, apart from
the build tree: the page's files, a gzip copy of each beside it (and a
Brotli one when the brotli tool is installed), and site.json, the list of
the site's files with their sizes, which the page reads for its loading
progress and tools/web-serve.py for the only files it serves.

    tools/web-site.py [--program NAME --title TITLE] SITE_DIR FILE...

NAME is the program's, whose NAME.js and NAME.wasm are among the files
(quadrovex without it); TITLE the page's title. site.json carries both.

The folder holds the site and nothing else: files from an earlier build that
are no longer part of it go. A folder that is not empty and holds no
site.json is not a site and is left alone.
"""

import gzip
import json
import shutil
import subprocess
import sys
from pathlib import Path

MANIFEST = "site.json"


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

    brotli = shutil.which("brotli")
    kept = {MANIFEST}
    files = {}
    for source in sources:
        data = source.read_bytes()
        name = source.name
        write_if_changed(site / name, data)
        entry = {"bytes": len(data)}
        # mtime 0: the same page gives the same bytes.
        packed = gzip.compress(data, compresslevel=9, mtime=0)
        write_if_changed(site / f"{name}.gz", packed)
        entry["gzip"] = len(packed)
        kept.update({name, f"{name}.gz"})
        if brotli:
            packed = subprocess.run([brotli, "--best", "--stdout", str(source)], check=True,
                                    stdout=subprocess.PIPE).stdout
            write_if_changed(site / f"{name}.br", packed)
            entry["br"] = len(packed)
            kept.add(f"{name}.br")
        files[name] = entry

    for path in site.iterdir():
        if path.name not in kept:
            if path.is_dir() and not path.is_symlink():
                shutil.rmtree(path)
            else:
                path.unlink()
    (site / MANIFEST).write_bytes((json.dumps({"files": files, **named}, indent=1, sort_keys=True) + "\n").encode())


if __name__ == "__main__":
    main()
