#!/usr/bin/env bash
# Runs each libFuzzer target for a while (default 120 s each), starting from
# the committed corpus, and prints executions, coverage and findings. New
# crashing inputs land in build/fuzz/findings/. Prints figures; the corpus in
# the repository is not changed.
#   bash bench/fuzz.sh [seconds-per-target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-120}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(usage_file config_line batch_copy host_records key_decoder colour_print exchange_order percent)

bash scripts/deps.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
mkdir -p build/fuzz/findings
for target in "${targets[@]}"; do
  work="build/fuzz/work/$target"
  mkdir -p "$work"
  cp -n "fuzz/corpus/$target"/* "$work"/ 2>/dev/null || true
  log="build/fuzz/$target.log"
  set +e
  "build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/findings/"$target"- "$work" >"$log" 2>&1
  status=$?
  set -e
  runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' || echo "?")
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+' || echo "?")
  if [ $status -eq 0 ]; then verdict="nothing found"; else verdict="FOUND: see $log"; fi
  printf '%-14s %4ss  %10s executions  coverage %5s  corpus %4s  %s\n' \
    "$target" "$seconds" "$runs" "$coverage" "$(ls "$work" | wc -l)" "$verdict"
done
