#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs the module's tests with Debian's Python, every file they make in one
# temporary folder that is removed afterwards, and no caches left in the
# source tree. Arguments go to pytest.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
python="${TRELK_PYTHON:-/usr/bin/python3}"
temp="$(mktemp -d "${TMPDIR:-/tmp}/trelk-python-tests.XXXXXX")"
trap 'rm -rf "$temp"' EXIT
PYTHONPATH="$here/..${PYTHONPATH:+:$PYTHONPATH}" PYTHONDONTWRITEBYTECODE=1 \
    "$python" -m pytest -p no:cacheprovider --basetemp="$temp/pytest" --rootdir="$here" -q "$here" "$@"
