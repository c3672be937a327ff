#!/usr/bin/env bash
# The least conventional memory a DOS counting run needs, in DOSBox: LOADFIX
# takes memory away a kilobyte at a time, and at each step a counting run
# of a 50-door and of a 500-door board starts, MEM noting what is free. For
# each board, prints the least free memory (as MEM shows it) with which the
# run counted, the most with which it stopped with 203, and what DOS loads
# the program from (the image, the header's least memory and the PSP).
# Prints figures; asserts nothing (tests/dos/dos_test.py checks every step).
#   bash bench/dos_memory.sh [DUVOR.EXE]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
program="${1:-}"
[ -z "$program" ] || program="$(realpath "$program")"

bash scripts/deps.sh dosbox clang lld binutils python3
if [ -z "$program" ]; then
  cmake --preset dos >/dev/null
  cmake --build --preset dos -j 2 --target duvor >/dev/null
  program="$PWD/build/dos/DUVOR.EXE"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/C"
mkdir -p "$drive"
cp "$program" "$drive/DUVOR.EXE"
batch=$'@echo off\r\n'
for doors in 50 500; do
  python3 bench/make_boards.py "$work" "$doors"
  for taken in $(seq 530 600); do
    name="M${doors}_$taken"
    mkdir "$drive/$name"
    cp "$work/distinct.dat" "$drive/$name/DUVOR.DAT"
    printf 'R.TXT\r\n' > "$drive/$name/DUVOR.CFG"
    batch+="CD \\$name"$'\r\n'"loadfix -$taken > NUL"$'\r\n'"mem > MEM.TXT"$'\r\n'
    batch+="C:\\DUVOR.EXE DOOR 1 > OUT.TXT"$'\r\n'
    batch+=$'if errorlevel 1 echo failed > LEVEL.TXT\r\nloadfix -f > NUL\r\nCD \\\r\n'
  done
done
printf '%s' "$batch" > "$drive/RUN.BAT"
write_dosbox_conf "$work/dosbox.conf" "$drive" "max"
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
  dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
python3 - "$drive" "$program" <<'PY'
import os
import re
import sys

drive, program = sys.argv[1:]
header = open(program, "rb").read(32)
pages, last, least = (int.from_bytes(header[k:k + 2], "little") for k in (4, 2, 10))
loads_from = (pages - 1) * 512 + (last or 512) - 32 + 16 * least + 256
print(f"DOS loads DUVOR.EXE from {loads_from:,} bytes free ({loads_from / 1024:.1f} KB)")
for doors in (50, 500):
    counted, refused = [], []
    for taken in range(530, 601):
        directory = os.path.join(drive, f"M{doors}_{taken}")
        mem = open(os.path.join(directory, "MEM.TXT"), "rb").read()
        free = int(re.search(rb"(\d+) Kb free conventional", mem).group(1))
        if free * 1024 < loads_from:
            continue
        out = open(os.path.join(directory, "OUT.TXT"), "rb").read()
        level = os.path.join(directory, "LEVEL.TXT")
        if os.path.exists(level) and b"failed" in open(level, "rb").read():
            refused.append(free)
            if b"Runtime error 203" not in out:
                print(f"{doors} doors, {free} KB free: ended without 203: {out!r}")
        else:
            counted.append(free)
    least = min(counted) if counted else None
    most_refused = max(refused) if refused else None
    print(f"{doors} doors: counts with {least} KB free at least; stops with 203 with {most_refused} KB")
PY
