#!/usr/bin/env bash
# Benchmark of a counting run against a 500-door usage file: its wall time
# against /bin/true in the same run (paired rounds, median of the per-round
# ratios of medians), and its system calls. Prints figures; asserts nothing.
#   bash bench/counting.sh [rounds] [runs-per-round]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-10}"
runs="${2:-200}"

bash scripts/deps.sh hyperfine strace python3
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target duvor >/dev/null
binary="$PWD/build/default/duvor"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'DOORFREQ.TXT\r\n' > duvor.cfg
# 500 doors, each counted once, made by the program itself.
for i in $(seq 1 500); do "$binary" "DOOR $i"; done
echo "usage file: $(stat -c %s duvor.dat) bytes, report: $(stat -c %s DOORFREQ.TXT) bytes"

for round in $(seq 1 "$rounds"); do
  hyperfine -N --warmup 20 --runs "$runs" --export-json "round$round.json" \
    "$binary DOOR 250" /bin/true >/dev/null 2>&1
done

python3 - "$rounds" <<'PY'
import json, statistics, sys
ratios, duvor, true = [], [], []
for r in range(1, int(sys.argv[1]) + 1):
    results = json.load(open(f"round{r}.json"))["results"]
    d = statistics.median(results[0]["times"])
    t = statistics.median(results[1]["times"])
    duvor.append(d); true.append(t); ratios.append(d / t)
print(f"counting run median: {statistics.median(duvor)*1e6:.0f} us")
print(f"/bin/true median:    {statistics.median(true)*1e6:.0f} us")
print(f"ratio per round:     {' '.join(f'{x:.3f}' for x in ratios)}")
print(f"median ratio:        {statistics.median(ratios):.3f}  (aim: at most 1.25)")
PY

echo
echo "system calls of one counting run (strace -c):"
strace -f -c -o strace.txt "$binary" DOOR 250
cat strace.txt
echo "the calls in order:"
strace -o trace.txt "$binary" DOOR 250
cut -d'(' -f1 trace.txt | tr '\n' ' '
echo
