#!/usr/bin/env bash
# Benchmark of the DOS counting run in DOSBox at `cycles=fixed 3000`
# (roughly a slow 386), on usage files of 1, 10, 100, 300 and 500 doors,
# each with counts that all differ and with many ties, beside FLOOR.EXE
# (bench/dos_floor.cc: only the DOS calls a counting run cannot do without)
# and, when given, a baseline DUVOR.EXE. A DOSBox start runs a batch file of
# ten starts; a start with an empty batch file, run in turn with them, drops
# DOSBox's own time out: (ten runs - empty) / 10, the median of the pairs;
# against the baseline, the median of the paired ratios. Every run of the
# program and of the baseline must have counted: the batch file notes any
# ERRORLEVEL other than 0, the door's count must be up by ten, and the
# report must be the size of its records. Prints figures; stops on a run
# that did not count.
# DUVOR_BENCH_DOORS="100 500" measures those sizes only.
#   bash bench/dos_counting.sh [pairs] [DUVOR.EXE] [baseline DUVOR.EXE]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
pairs="${1:-5}"
program="${2:-}"
baseline="${3:-}"
[ -z "$program" ] || program="$(realpath "$program")"
[ -z "$baseline" ] || baseline="$(realpath "$baseline")"

bash scripts/deps.sh dosbox clang lld binutils python3
cmake --preset dos >/dev/null
cmake --build --preset dos -j 2 --target duvor floor_tool >/dev/null
[ -n "$program" ] || program="$PWD/build/dos/DUVOR.EXE"
floor="$PWD/build/dos/FLOOR.EXE"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/C"
mkdir -p "$drive"
cp "$program" "$drive/DUVOR.EXE"
cp "$floor" "$drive/FLOOR.EXE"
[ -z "$baseline" ] || cp "$baseline" "$drive/BASE.EXE"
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

# Ten starts of the program named $1 for the door $2, each checked.
ten_batch() {
  local batch=$'@echo off\r\n' i
  for i in $(seq 1 10); do
    batch+="$1 $2"$'\r\nIF ERRORLEVEL 1 ECHO FAILED >> FAILED.TXT\r\n'
  done
  printf '%s' "$batch"
}

# The milliseconds of one start of $1 (DUVOR.EXE, BASE.EXE or FLOOR.EXE) on
# the board $2 for the door $3, less DOSBox's own: ten starts against an
# empty batch file, run one after the other.
run_ms() {
  local exe="$1" board="$2" door="$3" before after size empty ten
  printf '@echo off\r\n' > "$drive/RUN.BAT"
  empty=$(seconds)
  cp "$work/$board.dat" "$drive/DUVOR.DAT"
  rm -f "$drive/FAILED.TXT" "$drive/DOORFREQ.TXT"
  ten_batch "$exe" "$door" > "$drive/RUN.BAT"
  ten=$(seconds)
  if [ "$exe" != FLOOR.EXE ]; then
    before=$(count_of "$work/$board.dat" "$door")
    after=$(count_of "$drive/DUVOR.DAT" "$door")
    size=$(stat -c %s "$drive/DOORFREQ.TXT" 2>/dev/null || echo 0)
    if [ -s "$drive/FAILED.TXT" ] || [ "$after" != $((before + 10)) ] ||
       [ "$size" != $((264 + 92 * doors)) ]; then
      echo "a run of $exe did not count: $board board of $doors doors, count $before -> $after, report $size bytes" >&2
      exit 1
    fi
  fi
  python3 -c "print(($ten - $empty) / 10 * 1000)"
}

median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }

header="$(printf '%-6s %-9s %-9s %-9s %-9s' doors distinct ties "floor d" "floor t")"
[ -z "$baseline" ] || header+="$(printf ' %-9s %-9s %-9s %-9s' "base d" "base t" "ratio d" "ratio t")"
echo "$header   (ms a start)"
for doors in ${DUVOR_BENCH_DOORS:-1 10 100 300 500}; do
  python3 bench/make_boards.py "$work" "$doors"
  door="DOOR $(( (doors + 1) / 2 ))"
  mine=() floors=() bases=() ratios=()
  for board in distinct ties; do
    m=() f=() b=() r=()
    for pair in $(seq 1 "$pairs"); do
      m+=("$(run_ms DUVOR.EXE "$board" "$door")")
      f+=("$(run_ms FLOOR.EXE "$board" "$door")")
      if [ -n "$baseline" ]; then
        b+=("$(run_ms BASE.EXE "$board" "$door")")
        r+=("$(python3 -c "print(${m[-1]} / ${b[-1]})")")
      fi
    done
    mine+=("$(printf '%s\n' "${m[@]}" | median)")
    floors+=("$(printf '%s\n' "${f[@]}" | median)")
    if [ -n "$baseline" ]; then
      bases+=("$(printf '%s\n' "${b[@]}" | median)")
      ratios+=("$(printf '%s\n' "${r[@]}" | median)")
    fi
  done
  line="$(printf '%-6s %-9.1f %-9.1f %-9.1f %-9.1f' "$doors" "${mine[0]}" "${mine[1]}" "${floors[0]}" "${floors[1]}")"
  [ -z "$baseline" ] ||
    line+="$(printf ' %-9.1f %-9.1f %-9.2f %-9.2f' "${bases[0]}" "${bases[1]}" "${ratios[0]}" "${ratios[1]}")"
  echo "$line"
done
echo "(medians of $pairs pairs; each run of the program checked: ERRORLEVEL 0, the count up by ten, the report's size)"
