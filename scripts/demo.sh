#!/usr/bin/env bash
# Builds duvor and does its main job in demo/: three door starts counted as a
# host's batch files would start them, then the usage report shown (its host
# colour codes left out, its code page 437 frame as UTF-8).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target duvor
mkdir -p demo
cd demo
[ -f duvor.cfg ] || printf 'DOORFREQ.TXT\r\n' > duvor.cfg
for door in ARENA "Space Trader" arena; do
  ../build/default/duvor $door
done
LC_ALL=C sed 's/\x03.//g' DOORFREQ.TXT | iconv -f CP437 -t UTF-8
