#!/usr/bin/env bash
# Serves the page built by tools/web-build.sh on 127.0.0.1 only, then open
# http://127.0.0.1:PORT/ in a browser. Port 0 picks a free one; the line
# "Serving HTTP on 127.0.0.1 port N" says which.
#
#   tools/web-serve.sh [PORT [DIR]]     (default: 8080, build-web/)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
port=${1:-8080}
dir=${2:-$root/build-web}

if [[ ! -f $dir/index.html ]]; then
  echo "web-serve: no page in $dir; build it with tools/web-build.sh" >&2
  exit 1
fi
exec python3 -u -m http.server --bind 127.0.0.1 --directory "$dir" "$port"
