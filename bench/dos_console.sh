#!/usr/bin/env bash
# Benchmark of the DOS sysop console in DOSBox at `cycles=fixed 3000`
# (roughly a slow 386), on a usage file of 500 doors: R, which prints a line
# for each door, and S, which asks a question for each (through the BIOS
# keyboard, and answered at once by QUEST.EXE). KEYS.EXE types the
# keys through the BIOS; a session that only quits, run in turn with each,
# drops DOSBox's and the menu's own time out: (session - quit) / 500, the
# median of the pairs. Prints figures; asserts nothing but that each
# session ended with status 0.
#   bash bench/dos_console.sh [pairs] [build directory]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
pairs="${1:-3}"
build="${2:-build/dos}"

bash scripts/deps.sh dosbox clang lld binutils python3
if [ "$build" = build/dos ]; then
  cmake --preset dos >/dev/null
  cmake --build --preset dos -j 2 --target duvor keys_tool quest_tool >/dev/null
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/C"
mkdir -p "$drive"
cp "$build/DUVOR.EXE" "$build/KEYS.EXE" "$drive/"
printf 'DOORFREQ.TXT\r\n' > "$drive/DUVOR.CFG"
python3 bench/make_boards.py "$work" 500
write_dosbox_conf "$work/dosbox.conf" "$drive" "fixed 3000"

# Runs KEYS.EXE with the keys given; prints the seconds DOSBox took.
session() {
  cp "$work/distinct.dat" "$drive/DUVOR.DAT"
  printf '@echo off\r\nKEYS.EXE SCREEN.BIN %s\r\nif errorlevel 1 echo failed > FAILED.TXT\r\n' "$1" > "$drive/RUN.BAT"
  rm -f "$drive/FAILED.TXT"
  local start end
  start=$(date +%s.%N)
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
  end=$(date +%s.%N)
  if [ -s "$drive/FAILED.TXT" ] || ! grep -aq "exit=0" "$drive/SCREEN.BIN"; then
    echo "the session '$1' did not end with status 0" >&2
    exit 1
  fi
  python3 -c "print($end - $start)"
}

quit=1071                 # q
reset="1372 2D78 1071"    # r, x after the count, q
specific="1F73 316E*500 1071"  # s, n for each of the 500 doors, q
for kind in reset specific; do
  keys="${!kind}"
  per=()
  for pair in $(seq 1 "$pairs"); do
    alone=$(session "$quit")
    with=$(session "$keys")
    per+=("$(python3 -c "print(($with - $alone) / 500 * 1000)")")
  done
  median=$(printf '%s\n' "${per[@]}" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}')
  case "$kind" in
    reset) printf 'R on 500 doors: %.2f ms a printed line\n' "$median" ;;
    specific) printf 'S on 500 doors: %.2f ms a question\n' "$median" ;;
  esac
done
# S with each question answered at once (QUEST.EXE), where KEYS.EXE's feed
# of 15 keys a timer tick (3.7 ms a key) does not set the pace.
if [ -e "$build/QUEST.EXE" ]; then
  cp "$build/QUEST.EXE" "$drive/"
  cp "$work/distinct.dat" "$drive/DUVOR.DAT"
  printf '@echo off\r\nQUEST.EXE\r\n' > "$drive/RUN.BAT"
  rm -f "$drive/QUEST.TXT"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 dosbox -conf "$work/dosbox.conf" -exit >/dev/null 2>&1
  awk '{printf "S on 500 doors, answered at once: %.2f ms a question\n", $2 / 1000}' "$drive/QUEST.TXT"
fi
echo "(medians of $pairs pairs)"
