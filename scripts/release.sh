#!/usr/bin/env bash
# Builds the three programs from the tree and makes in OUT (build/release
# unless given) what a sysop downloads:
#  - DUVOR10.ZIP:  DUVOR.EXE (DOS), DUVOR.DOC, FILE_ID.DIZ, SAMPLE.TXT;
#  - DUVOR10W.ZIP: duvor.exe (Windows), DUVOR.DOC, FILE_ID.DIZ, SAMPLE.TXT;
#  - duvor_1.0_amd64.deb, the Debian package of the Linux build.
# SAMPLE.TXT is the report the Linux build writes after one counting run on
# a fixed usage file of a few doors (scripts/sample_bulletin.sh). The
# archives' members have fixed times, modes and order, and no extra fields,
# so that two runs give the same bytes.
#   bash scripts/release.sh [OUT]
set -euo pipefail
# OUT is taken from where the script was started, build/release from the tree.
out="${1:-$(dirname "$0")/../build/release}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
cd "$(dirname "$0")/.."

bash scripts/deps.sh zip clang lld binutils g++-mingw-w64-x86-64-posix
export TZ=UTC
# The package's file times and the archives' member times.
export SOURCE_DATE_EPOCH=1798156800 # 2026-12-25 00:00:00 UTC
stamp='2026-12-25 00:00:00'

cmake --preset dos >/dev/null
cmake --build --preset dos --target DUVOR manual_doc >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows -j 4 --target duvor >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j 4 --target duvor manual >/dev/null
rm -f build/default/duvor_*.deb
(cd build/default && cpack -G DEB >/dev/null)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

bash scripts/sample_bulletin.sh build/default/duvor "$work/sample"

# archive NAME PROGRAM: NAME.ZIP of PROGRAM and the three common files, in that order.
archive() {
  local stage="$work/$1"
  mkdir "$stage"
  cp "$2" build/dos/DUVOR.DOC doc/FILE_ID.DIZ "$work/sample/SAMPLE.TXT" "$stage/"
  chmod 644 "$stage"/*
  touch -d "$stamp" "$stage"/*
  rm -f "$out/$1.ZIP"
  (cd "$stage" && zip -X -D -q "$out/$1.ZIP" "$(basename "$2")" DUVOR.DOC FILE_ID.DIZ SAMPLE.TXT)
}
archive DUVOR10 build/dos/DUVOR.EXE
archive DUVOR10W build/windows/duvor.exe
cp build/default/duvor_1.0_amd64.deb "$out/"

cd "$out"
sha256sum DUVOR10.ZIP DUVOR10W.ZIP duvor_1.0_amd64.deb
