#!/usr/bin/env bash
# Console figures: bytes sent for the first menu and per typed character, and
# the processor time of a 3-second wait for a key (a blocking read uses none).
# Prints figures; asserts nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh python3-pyte strace
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target duvor duvor_console_bench >/dev/null
build/default/duvor_console_bench
/usr/bin/python3 bench/console_wait.py build/default/duvor 3
