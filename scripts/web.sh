#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the web page and serves it with the demo beside it on a local port
# (default 8000): open the address it prints. `scripts/web.sh PORT` picks the port.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
jobs="${TRELK_JOBS:-$(nproc)}"
scripts/install-deps.sh
NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web -j"$jobs"
[ -f build/CMakeCache.txt ] || cmake -S . -B build >/dev/null
cmake --build build -j"$jobs" --target flitool
site=build-web/site
build/tools/flitool demo "$site" >/dev/null
echo "TRELK web page: http://127.0.0.1:$port/?fli=demo.fli&voc=demo.voc"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site"
