#!/usr/bin/env bash
# Serves the page built by tools/web-build.sh, and only the page (the files
# its site.json names; never the build tree, never a listing), on 127.0.0.1
# unless told otherwise; then open http://127.0.0.1:PORT/ in a browser. Port
# 0 picks a free one; the line "Serving HTTP on ADDRESS port N" says which.
#
#   tools/web-serve.sh [PORT [SITE_DIR [ADDRESS]]]   (default: 8080, build-web/site, 127.0.0.1)
#
# ADDRESS 0.0.0.0 serves the other machines of the network too (a phone, a
# tablet). They reach the page over plain http, where the browser keeps
# some of its features for secure contexts: the page plays its sound
# another way there.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${1:-8080}
site=${2:-$root/build-web/site}
address=${3:-127.0.0.1}

exec python3 -u "$root/tools/web-serve.py" --port "$port" --bind "$address" "$site"
