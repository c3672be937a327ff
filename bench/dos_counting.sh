#!/usr/bin/env bash
# Benchmark of a DOS counting run on a 500-door usage file, in DOSBox at
# `cycles=fixed 3000` (roughly a PC of the host's era), for two boards: counts
# that all differ, and distinct counts at the top with many ties at the
# bottom. Ten runs from one batch file against an empty batch file, so that
# DOSBox's own start drops out: (ten runs - empty) / 10. Prints figures;
# asserts nothing.
#   bash bench/dos_counting.sh [repeats]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
repeats="${1:-3}"

bash scripts/deps.sh dosbox clang g++-multilib binutils python3
cmake --preset dos >/dev/null
cmake --build --preset dos -j 2 >/dev/null
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/C"
mkdir -p "$drive"
cp build/dos/DUVOR.EXE "$drive/"
printf 'DOORFREQ.TXT\r\n' > "$drive/DUVOR.CFG"

python3 bench/make_boards.py "$work"

write_dosbox_conf "$work/dosbox.conf" "$drive" "fixed 3000"
seconds() {
  local start end
  start=$(date +%s.%N)
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
    dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

printf '@echo off\r\n' > "$drive/RUN.BAT"
empty=$(for i in $(seq 1 "$repeats"); do seconds; done | median)
printf '@echo off\r\n' > "$drive/RUN.BAT"
for i in $(seq 1 10); do printf 'DUVOR.EXE DOOR 250\r\n' >> "$drive/RUN.BAT"; done
for board in distinct ties; do
  ten=$(for i in $(seq 1 "$repeats"); do cp "$work/$board.dat" "$drive/DUVOR.DAT"; seconds; done | median)
  python3 -c "print(f'$board counts, 500 doors: {($ten - $empty) / 10:.3f} s a run (ten runs {$ten:.2f} s, DOSBox alone {$empty:.2f} s, medians of $repeats)')"
done
