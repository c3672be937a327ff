#!/usr/bin/env bash
# Makes the release archives twice (scripts/release.sh), the second time in a
# fresh copy of the tree built from nothing, and checks them with
# tests/release/release_test.py: the same bytes from both runs, DUVOR10.ZIP
# unpacked in DOSBox counting a door start and showing DUVOR.DOC, and
# FILE_ID.DIZ's and SAMPLE.TXT's forms.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh dosbox
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bash scripts/release.sh "$work/first"
# The second from a copy of the tree at another path, built from nothing, so
# that the same bytes show that they depend on the sources alone.
mkdir "$work/tree"
tar --exclude=./build --exclude=./demo --exclude=./.git -cf - . | tar -xf - -C "$work/tree"
bash "$work/tree/scripts/release.sh" "$work/second"
cmake --build --preset default -j 4 --target duvor_install_lines >/dev/null
python3 tests/release/release_test.py "$work/first" "$work/second" build/default/duvor_install_lines
echo "release test passed"
