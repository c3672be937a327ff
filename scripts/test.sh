#!/usr/bin/env bash
# Builds duvor with its tests and runs them all. The preset is "default"
# (optimised build), "sanitize" (AddressSanitizer and UBSan) or "fuzz" (the
# libFuzzer targets built with clang, replaying their committed corpus).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

if [ "$preset" = fuzz ]; then
  bash scripts/deps.sh clang libclang-rt-14-dev
else
  bash scripts/deps.sh
fi
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
