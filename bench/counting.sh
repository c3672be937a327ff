#!/usr/bin/env bash
# Benchmark of a counting run on a 500-door usage file, for two realistic
# boards: counts that all differ, and a board with distinct counts at the top
# and many ties at the bottom (new doors with 1, doors reset to 0). For each:
# the wall time against the floor program (bench/floor.cc: the same I/O and
# nothing else) and against /bin/true, run by run in turn (median of the
# per-pair ratios; the machine drifts), the system calls after execve (strace), the
# page faults (perf stat, else /usr/bin/time), and the user-space
# instructions of the run and of its sort (callgrind). With a second binary
# (an earlier build), also the two against each other, run by run. Prints
# figures; asserts nothing.
#   bash bench/counting.sh [pairs] [binary] [earlier-binary]
set -euo pipefail
cd "$(dirname "$0")/.."
pairs="${1:-2000}"
binary="${2:-}"
earlier="${3:-}"
[ -z "$earlier" ] || earlier="$(realpath "$earlier")"
[ -z "$binary" ] || binary="$(realpath "$binary")"

bash scripts/deps.sh strace valgrind python3 linux-perf time
if [ -z "$binary" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default -j "$(nproc)" --target duvor >/dev/null
  binary="$PWD/build/default/duvor"
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
c++ -O2 -o "$work/paired_runs" bench/paired_runs.cc
c++ -O2 -static -o "$work/floor" bench/floor.cc

# The two boards, each with a configuration, in a directory of its own for
# each program (the program, the floor, the earlier build): what one leaves
# beside the usage file, such as its lock's spare, is not what another finds.
python3 bench/make_boards.py "$work"
for board in distinct ties; do
  for copy in mine floor earlier; do
    mkdir -p "$work/$board/$copy"
    cp "$work/$board.dat" "$work/$board/$copy/duvor.dat"
    printf 'DOORFREQ.TXT\r\n' > "$work/$board/$copy/duvor.cfg"
  done
done

faults() {
  if perf stat -e page-faults -x, true >/dev/null 2>&1; then
    perf stat -e page-faults -x, "$@" 2>&1 >/dev/null | tail -1 | cut -d, -f1
  else
    /usr/bin/time -f %R "$@" 2>&1 >/dev/null | tail -1
  fi
}

for board in distinct ties; do
  mine="$work/$board/mine"
  cd "$mine"
  "$binary" "DOOR 250"  # the report exists from here on, as on a board
  cp DOORFREQ.TXT "$work/$board/floor/"
  echo "== $board counts, 500 doors"
  read -r duvor_us floor_us ratio < <("$work/paired_runs" "$pairs" -C "$mine" "$work/$board/floor" \
    -- "$binary" "DOOR 250" -- "$work/floor")
  echo "counting run ${duvor_us} us, floor ${floor_us} us, median ratio per pair: $ratio"
  read -r duvor_us true_us ratio < <("$work/paired_runs" "$pairs" -C "$mine" "$mine" \
    -- "$binary" "DOOR 250" -- /bin/true)
  echo "counting run ${duvor_us} us, /bin/true ${true_us} us (medians of $pairs pairs)"
  echo "median ratio per pair: $ratio"
  if [ -n "$earlier" ]; then
    (cd "$work/$board/earlier" && "$earlier" "DOOR 250")
    read -r duvor_us earlier_us ratio < <("$work/paired_runs" "$pairs" -C "$mine" "$work/$board/earlier" \
      -- "$binary" "DOOR 250" -- "$earlier" "DOOR 250")
    echo "against $earlier: ${duvor_us} us and ${earlier_us} us, median ratio per pair $ratio"
  fi
  strace -o trace.txt "$binary" "DOOR 250"
  echo "system calls after execve: $(($(wc -l < trace.txt) - 2))"
  echo "  $(cut -d'(' -f1 trace.txt | sed 1d | tr '\n' ' ' | sed 's/ +++.*//')"
  samples=$(for i in 1 2 3 4 5 6 7; do faults "$binary" "DOOR 250"; done | sort -n | sed -n 4p)
  echo "page faults (median of 7): $samples"
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$binary" "DOOR 250" >/dev/null 2>&1
  total=$(callgrind_annotate cg.out 2>/dev/null | grep 'PROGRAM TOTALS' | awk '{print $1}')
  sort_ir=$(callgrind_annotate --inclusive=yes cg.out 2>/dev/null | grep 'ExchangeSortOrder' | head -1 | awk '{print $1}' || true)
  echo "user-space instructions: $total, of them the sort: ${sort_ir:-?}"
  echo
done
