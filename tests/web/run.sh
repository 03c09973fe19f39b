#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Browser tests of the web page: builds the page (preset "web") and the
# native flitool and voice_pcm that the tests compare it with, installs
# playwright-core from the lock file, and runs every tests/web/*.test.mjs
# with Node's test runner against the system's Chromium, headless.
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs="${TRELK_JOBS:-$(nproc)}"
# Debian's emcc runs its JavaScript tools with whatever node comes first on
# the path; they need Debian's own modules.
NODE_PATH=/usr/share/nodejs cmake --preset web >/dev/null
NODE_PATH=/usr/share/nodejs cmake --build --preset web -j"$jobs"
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DTRELK_WERROR=ON >/dev/null
cmake --build build -j"$jobs" --target flitool voice_pcm
cd tests/web
npm ci --no-audit --no-fund --silent
node --test --test-concurrency=1 ./*.test.mjs
