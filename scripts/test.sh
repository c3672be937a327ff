#!/usr/bin/env bash
# Builds duvor with its tests and runs them all. The preset is "default"
# (optimised build) or "sanitize" (AddressSanitizer and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"

bash scripts/deps.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(nproc)"
