#!/usr/bin/env bash
# Benchmark of the DOS counting run in DOSBox at `cycles=fixed 3000`
# (roughly a slow 386), on usage files of 1, 100, 300 and 500 doors, each
# with counts that all differ and with many ties. A DOSBox start runs a
# batch file of ten door starts; a start with an empty batch file, run in
# turn with it, drops DOSBox's own time out: (ten runs - empty) / 10, the
# median of the pairs. Every run must have counted: the batch file notes
# any ERRORLEVEL other than 0, the door's count must be up by ten, and the
# report must be the size of its records. Prints figures; stops on a run
# that did not count.
#   bash bench/dos_counting.sh [pairs] [DUVOR.EXE]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
pairs="${1:-5}"
program="${2:-}"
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
printf 'DOORFREQ.TXT\r\n' > "$drive/DUVOR.CFG"
write_dosbox_conf "$work/dosbox.conf" "$drive" "fixed 3000"

seconds() {
  local start end
  start=$(date +%s.%N)
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 300 \
    dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
  end=$(date +%s.%N)
  python3 -c "print($end - $start)"
}

# The count of the door named $2 in the usage file $1.
count_of() {
  python3 tests/support/usage_records.py count "$1" "$2"
}

empty_batch=$'@echo off\r\n'
printf '%-6s %-14s %-14s\n' doors "distinct (ms)" "ties (ms)"
for doors in 1 100 300 500; do
  python3 bench/make_boards.py "$work" "$doors"
  door="DOOR $(( (doors + 1) / 2 ))"
  counting_batch=$'@echo off\r\n'
  for i in $(seq 1 10); do
    counting_batch+="DUVOR.EXE $door"$'\r\nIF ERRORLEVEL 1 ECHO FAILED >> FAILED.TXT\r\n'
  done
  line="$doors"
  for board in distinct ties; do
    before=$(count_of "$work/$board.dat" "$door")
    differences=()
    for pair in $(seq 1 "$pairs"); do
      printf '%s' "$empty_batch" > "$drive/RUN.BAT"
      empty=$(seconds)
      cp "$work/$board.dat" "$drive/DUVOR.DAT"
      rm -f "$drive/FAILED.TXT" "$drive/DOORFREQ.TXT"
      printf '%s' "$counting_batch" > "$drive/RUN.BAT"
      ten=$(seconds)
      after=$(count_of "$drive/DUVOR.DAT" "$door")
      size=$(stat -c %s "$drive/DOORFREQ.TXT" 2>/dev/null || echo 0)
      if [ -s "$drive/FAILED.TXT" ] || [ "$after" != $((before + 10)) ] ||
         [ "$size" != $((264 + 92 * doors)) ]; then
        echo "a run did not count: $board board of $doors doors, count $before -> $after, report $size bytes" >&2
        exit 1
      fi
      differences+=("$(python3 -c "print(($ten - $empty) / 10 * 1000)")")
    done
    median=$(printf '%s\n' "${differences[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
    line="$line $(printf '%.1f' "$median")"
  done
  read -r n d t <<< "$line"
  printf '%-6s %-14s %-14s\n' "$n" "$d" "$t"
done
echo "(medians of $pairs pairs; each run checked: ERRORLEVEL 0, the count up by ten, the report's size)"
