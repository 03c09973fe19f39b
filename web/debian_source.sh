#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Unpacks Debian's source of the installed version of a package into a
# folder, for building it to WebAssembly:
#   web/debian_source.sh PACKAGE DEST
# DEST receives the unpacked tree (Debian's patches applied); a DEST that
# already holds that version is left as it is. The source indexes come from
# the same archives and suites as this machine's own apt sources, and apt's
# lists and cache for them are kept beside DEST, so the system's apt state
# is not touched.
set -euo pipefail
package="$1"
dest="$2"

version=$(dpkg-query -W -f='${Version}' "$package")
source_name=$(dpkg-query -W -f='${source:Package}' "$package")
stamp="$dest/.debian-source"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$source_name=$version" ]; then exit 0; fi

work="$dest.apt"
rm -rf "$work" "$dest"
mkdir -p "$work/sources" "$work/lists/partial" "$work/cache/archives/partial" "$work/unpack"

# The system's archive entries for its own release, as source entries:
# third-party repositories of other suites often publish no sources.
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    awk -v release="$codename" '$1 == "deb" && index($0, " " release) {sub(/^deb /, "deb-src "); print}' \
        "$file"
done >"$work/sources/system.list"
for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    awk -v release="$codename" 'BEGIN {RS = ""; ORS = "\n\n"}
        /(^|\n)Types:[^\n]*deb/ && /(^|\n)Suites:[^\n]*/ && index($0, release) {
            sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print}' "$file"
done >"$work/sources/system.sources"
[ -s "$work/sources/system.list" ] || rm "$work/sources/system.list"
[ -s "$work/sources/system.sources" ] || rm "$work/sources/system.sources"

apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/sources"
    -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache" -o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -q update >"$work/update.log" 2>&1 || {
    cat "$work/update.log" >&2
    echo "debian_source.sh: apt-get update of the source indexes failed" >&2
    exit 1
}
(cd "$work/unpack" && apt-get "${apt_options[@]}" -q source "$source_name=$version") >"$work/source.log" 2>&1 || {
    cat "$work/source.log" >&2
    echo "debian_source.sh: apt-get source $source_name=$version failed" >&2
    exit 1
}
tree=$(find "$work/unpack" -mindepth 1 -maxdepth 1 -type d | head -n 1)
[ -n "$tree" ] || { echo "debian_source.sh: no source tree unpacked for $source_name" >&2; exit 1; }
mv "$tree" "$dest"
echo "$source_name=$version" >"$stamp"
rm -rf "$work"
