#!/usr/bin/env bash
# Builds the Debian package, installs it, counts a door start from another
# directory with the installed program, reads its manual page, and removes
# the package again, checking that nothing of it is left. Needs root (dpkg).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh man-db
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target duvor manual
(cd build/default && cpack -G DEB >/dev/null)
package=$(ls "$PWD"/build/default/duvor_*.deb)
echo "package: $package"
dpkg-deb --contents "$package"
# The manual page's SEE ALSO names the guide: it must be in the package.
dpkg-deb --contents "$package" | grep -q ' \./usr/share/doc/duvor/README\.md$'
# and the picture that the README shows, where its link looks.
dpkg-deb --contents "$package" | grep -q ' \./usr/share/doc/duvor/doc/bulletin\.png$'

dpkg -i "$package"
trap 'dpkg -r duvor >/dev/null 2>&1 || true' EXIT
work=$(mktemp -d)
cd "$work"
printf 'report.txt\r\n' > duvor.cfg
duvor ARENA
duvor arena
test "$(stat -c %s duvor.dat)" = 48
test "$(stat -c %s report.txt)" = 356
od -A n -t d4 -N 4 duvor.dat | grep -qw 2
# Some images keep dpkg from installing manual pages; read it from the build then.
if [ -e /usr/share/man/man1/duvor.1.gz ]; then
  man -P cat duvor | grep -q "Runtime error"
  man -P cat duvor | grep -q "/usr/share/doc/duvor/README.md"
else
  man -P cat -l "$OLDPWD/build/default/duvor.1.gz" | grep -q "Runtime error"
fi
cd / && rm -rf "$work"

dpkg -r duvor
trap - EXIT
if [ -e /usr/bin/duvor ] || [ -e /usr/share/man/man1/duvor.1.gz ] || [ -e /usr/share/doc/duvor/README.md ] || dpkg -s duvor >/dev/null 2>&1; then
  echo "the package left files behind" >&2
  exit 1
fi
echo "installed, counted, read its manual page and removed cleanly"
