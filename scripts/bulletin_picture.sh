#!/usr/bin/env bash
# Makes doc/bulletin.png, the README's picture of the bulletin as callers see
# it: the sample bulletin (scripts/sample_bulletin.sh) drawn by
# scripts/bulletin_png.py in Debian's VGA console font. With --check it draws
# it afresh and fails unless the committed picture has the same bytes.
#   bash scripts/bulletin_picture.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j 4 --target duvor >/dev/null

# The font: Uni2-VGA16 from Debian's console-setup-linux, taken from the
# system when it is installed, else unpacked from the package into build/font
# (installing the package would bring the keyboard set-up with it).
font=/usr/share/consolefonts/Uni2-VGA16.psf.gz
if [ ! -f "$font" ]; then
  font=build/font/usr/share/consolefonts/Uni2-VGA16.psf.gz
  if [ ! -f "$font" ]; then
    rm -rf build/font
    mkdir -p build/font
    # As root, apt's download user could not write into the tree.
    sandbox=()
    [ "$(id -u)" -ne 0 ] || sandbox=(-o APT::Sandbox::User=root)
    (cd build/font && apt-get download "${sandbox[@]}" console-setup-linux >/dev/null)
    dpkg-deb -x build/font/console-setup-linux_*.deb build/font
  fi
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash scripts/sample_bulletin.sh build/default/duvor "$work"
python3 scripts/bulletin_png.py "$work/SAMPLE.TXT" "$font" "$work/bulletin.png"
if [ "${1:-}" = --check ]; then
  if ! cmp -s "$work/bulletin.png" doc/bulletin.png; then
    echo "doc/bulletin.png is not the picture of today's sample bulletin;" \
      "make it afresh with: bash scripts/bulletin_picture.sh" >&2
    exit 1
  fi
  echo "doc/bulletin.png is up to date"
else
  cp "$work/bulletin.png" doc/bulletin.png
  echo "wrote doc/bulletin.png"
fi
