#!/usr/bin/env bash
# Fails when a C++ file that git tracks differs from .clang-format's layout,
# and names each one. `bash scripts/format_check.sh --fix` rewrites them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh clang-format
mapfile -t files < <(git ls-files '*.cc' '*.h')
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
clang-format --version
status=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" 2>/dev/null; then
    echo "not formatted: $file (bash scripts/format_check.sh --fix)" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "${#files[@]} files formatted"
exit "$status"
