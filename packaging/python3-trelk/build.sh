#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the python3-trelk Debian package: the trelk module under
# /usr/lib/python3/dist-packages, byte-compiled on installation as Debian's
# Python packages are, beside the libtrelk0 package of the same version.
#     packaging/python3-trelk/build.sh BUILD_DIR
# BUILD_DIR is a configured build of the project (its version and dated
# changelog are taken from there); the package is written into it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source="$(cd "$here/../.." && pwd)"
build="$(cd "$1" && pwd)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "build.sh: $build is no configured build" >&2; exit 1; }

stage="$(mktemp -d "${TMPDIR:-/tmp}/python3-trelk.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
modules="$root/usr/lib/python3/dist-packages/trelk"
docs="$root/usr/share/doc/python3-trelk"
install -d "$modules" "$docs" "$root/DEBIAN"
install -m 644 "$source"/python/trelk/*.py "$modules/"
install -m 644 "$source/packaging/copyright" "$docs/copyright"
install -m 644 "$source/python/README.md" "$docs/README.md"
# The changelog of this native package: the project's, under its name.
sed '1s/^trelk /python3-trelk /' "$build/packaging/changelog" | gzip -9 -n >"$docs/changelog.gz"
chmod 644 "$docs/changelog.gz"
install -m 755 "$here/postinst" "$here/prerm" "$root/DEBIAN/"
size="$(du -sk --exclude=DEBIAN "$root" | cut -f1)"
sed -e "s/@VERSION@/$version/g" -e "s/@SIZE@/$size/" "$here/control.in" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
package="$build/python3-trelk_${version}_all.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$package" >/dev/null
echo "$package"
