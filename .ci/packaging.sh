#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# CI: trelk installed as a user or Debian would have it. Builds the release
# preset, installs it into a staging folder and checks what is there: the
# programs run from it (the demo made and played on SDL's dummy drivers), the
# manual pages render without warnings, bash loads the completions, the MIME
# package names extensionless files, the desktop and AppStream files
# validate, the thumbnailer makes a thumbnail of the demo and the icon is
# there at every size, and libtrelk is there for other programs to build on;
# then the Debian packages (trelk, libtrelk0, libtrelk-dev): lintian with no
# errors or warnings, the version and files they hold. With --install (as root on a machine of its
# own) the package is also installed with apt-get, checked and removed.
set -euo pipefail
cd "$(dirname "$0")/.."

# lintian leaves empty working folders in TMPDIR: it gets a folder of its own.
lint() {
    local scratch
    scratch="$(mktemp -d)"
    TMPDIR="$scratch" lintian --fail-on error,warning "$@" || { rm -rf "$scratch"; return 1; }
    rm -rf "$scratch"
}
install_package=0
[ "${1:-}" = "--install" ] && install_package=1

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-release/CMakeCache.txt)"

stage="$(mktemp -d "${TMPDIR:-/tmp}/trelk-stage-XXXXXX")"
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install build-release >/dev/null
root="$stage/usr"

echo "== installed files"
for file in bin/trelk bin/flitool libexec/trelk/flitool-export share/man/man1/trelk.1.gz share/man/man1/flitool.1.gz \
    share/bash-completion/completions/trelk share/bash-completion/completions/flitool \
    share/zsh/vendor-completions/_trelk share/fish/vendor_completions.d/trelk.fish \
    share/fish/vendor_completions.d/flitool.fish share/mime/packages/trelk.xml \
    share/metainfo/org.trelk.trelk.metainfo.xml share/doc/trelk/README.md share/doc/trelk/copyright \
    share/applications/flitool-play.desktop share/thumbnailers/flitool.thumbnailer \
    share/icons/hicolor/scalable/apps/trelk.svg share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/trelk.png \
    include/trelk/trelk.h lib/*/libtrelk.so.0 lib/*/libtrelk.so lib/*/pkgconfig/trelk.pc \
    lib/*/cmake/trelk/trelk-config.cmake share/doc/libtrelk-dev/reference/index.html; do
    compgen -G "$root/$file" >/dev/null || { echo "missing: $file"; exit 1; }
done
if grep -rlF "$PWD/build-release" "$root" >/dev/null; then
    echo "installed files name the build folder:" && grep -rlF "$PWD/build-release" "$root"
    exit 1
fi

echo "== the installed programs, away from the build tree"
play="$stage/play"
(cd / && "$root/bin/flitool" demo "$play" >/dev/null)
(cd / && "$root/bin/flitool" export --frame 2 "$play/demo.fli" "$play/frame2.png" >/dev/null)
(cd / && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 "$root/bin/trelk" "$play/demo.fli" "$play/demo.voc" >/dev/null)
usage="$("$root/bin/trelk" one-name || true)"
[[ "$usage" == "TRELK -- "* ]] || { echo "trelk printed no usage text: $usage"; exit 1; }

echo "== libtrelk, as other programs build on it"
packaging/tests/check-libtrelk.sh "$root"

echo "== manual pages"
for page in "$root"/share/man/man1/*.1.gz; do
    grep -q "trelk $version" <(zcat "$page") || { echo "$page does not give version $version"; exit 1; }
    warnings="$(zcat "$page" | groff -man -ww -z 2>&1)"
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
    MANWIDTH=80 man -l "$page" >/dev/null
done

echo "== completions loaded in bash"
XDG_DATA_DIRS="$root/share:/usr/share" bash --norc -c '
    . /usr/share/bash-completion/bash_completion
    for program in trelk flitool; do
        _completion_loader "$program"
        complete -p "$program"
    done'

echo "== file types"
packaging/tests/check-mime.sh "$root/bin/flitool" "$root/share/mime/packages/trelk.xml"

echo "== desktop and AppStream files, the thumbnailer and the icon"
for entry in "$root"/share/applications/*.desktop; do
    if [ -e "$entry" ]; then desktop-file-validate "$entry"; fi
done
appstreamcli validate --no-net --pedantic "$root"/share/metainfo/*.xml
# Runs the installed flitool thumbnail on the demo as a file manager would.
packaging/tests/check-desktop-files.sh "$root"

echo "== Debian packages"
rm -f build-release/*.deb
(cd build-release && cpack -G DEB >/dev/null)
package="$(ls build-release/trelk_*.deb)"
packages=("$package" build-release/libtrelk0_*.deb build-release/libtrelk-dev_*.deb)
for deb in "${packages[@]}"; do
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb is not version $version"; exit 1; }
done
dpkg-deb -f "$package" Depends | grep -q libsdl2 || { echo "$package does not depend on SDL2"; exit 1; }
if dpkg-deb -f build-release/libtrelk0_*.deb Depends | grep -q libsdl2; then echo "libtrelk0 depends on SDL2"; exit 1; fi
dpkg-deb -f build-release/libtrelk-dev_*.deb Depends | grep -qx "libtrelk0 (= $version)" ||
    { echo "libtrelk-dev does not depend on libtrelk0 of its version"; exit 1; }
# Everything installed is in exactly one package.
diff <(cd "$stage" && find usr -type f -o -type l | sort) \
    <(for deb in "${packages[@]}"; do dpkg-deb -c "$deb"; done | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
lint "${packages[@]}"
echo "lintian: no errors or warnings in ${packages[*]}"

if [ "$install_package" -eq 1 ]; then
    echo "== the package installed with apt-get"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]/#/./}" >/dev/null
    trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq trelk libtrelk-dev libtrelk0 >/dev/null; rm -rf "$stage"' EXIT
    [ "$(command -v trelk)" = /usr/bin/trelk ] && [ "$(command -v flitool)" = /usr/bin/flitool ]
    man -w trelk flitool >/dev/null
    flitool demo "$stage/installed" >/dev/null
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 trelk "$stage/installed/demo.fli" "$stage/installed/demo.voc" >/dev/null
    cp "$stage/installed/demo.fli" "$stage/installed/anim"
    cp "$stage/installed/demo.voc" "$stage/installed/voice"
    [ "$(gio info -a standard::content-type "$stage/installed/anim" | sed -n 's/^ *standard::content-type: //p')" = video/x-flic ]
    [ "$(gio info -a standard::content-type "$stage/installed/voice" | sed -n 's/^ *standard::content-type: //p')" = audio/x-voc ]
    packaging/tests/check-desktop-files.sh /usr
    packaging/tests/check-libtrelk.sh /usr
    echo "installed packages work: programs, manual pages, file types, thumbnails, icon, libtrelk"
fi

echo "== python3-trelk package"
python_package="$(packaging/python3-trelk/build.sh build-release)"
lint "$python_package"
echo "lintian: no errors or warnings in $python_package"
if [ "$install_package" -eq 1 ]; then
    echo "== python3-trelk installed with apt-get, beside libtrelk0"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$(realpath "$python_package")" >/dev/null
    trap 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq python3-trelk trelk libtrelk-dev libtrelk0 >/dev/null; rm -rf "$stage"' EXIT
    (cd / && env -u TRELK_LIBRARY /usr/bin/python3 -c "
import trelk
from PIL import Image
trelk.pillow.register()
image = Image.open('$stage/installed/demo.fli')
assert image.n_frames > 1 and image.format == 'TRELK', image
print('python3-trelk reads', image.n_frames, 'frames through libtrelk', trelk.library_version())")
fi
