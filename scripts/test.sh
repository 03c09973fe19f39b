#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds everything with warnings as errors and runs the whole test suite,
# with a PulseAudio and a PipeWire server of our own for the voice tests (unless TRELK_SOUND_SERVERS
# already names running ones). Arguments go to ctest: `scripts/test.sh -L voc_decode_test` runs one
# suite, `scripts/test.sh -R TrelkRun.LongNamesAreKeptWhole` one test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DTRELK_WERROR=ON
cmake --build build -j"$(nproc)"
if [ -z "${TRELK_SOUND_SERVERS:-}" ]; then
    TRELK_SOUND_SERVERS="$(mktemp -d "${TMPDIR:-/tmp}/trelk-sound-servers.XXXXXX")"
    export TRELK_SOUND_SERVERS
    trap 'scripts/sound-servers.sh stop "$TRELK_SOUND_SERVERS"' EXIT
    scripts/sound-servers.sh start "$TRELK_SOUND_SERVERS" || echo "test.sh: sound servers missing; their tests will say so"
fi
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 "$@"
