#!/usr/bin/env bash
# Builds DUVOR.EXE and the Linux program, installs the npm package
# `emulators` (WebAssembly builds of DOSBox-X and DOSBox, at a fixed
# version) into the build directory, and runs tests/dos/second_dos_test.py:
# a board's door starts in both emulators, headless under Node, each start's
# usage file, report, words and ERRORLEVEL checked against the Linux build.
# Node and npm come from Debian's packages where the machine has none.
#   DUVOR_DOS_BUILD=build/mine DUVOR_DOS_HOST_BUILD=build/linux bash scripts/second_dos_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${DUVOR_DOS_BUILD:-build/dos}"
host_build="${DUVOR_DOS_HOST_BUILD:-build/default}"
emulators_version=8.4.2
modules="build/second-dos"

packages=(clang lld binutils)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
bash scripts/deps.sh "${packages[@]}"

installed=$(node -p "require('./$modules/node_modules/emulators/package.json').version" 2>/dev/null || true)
if [ "$installed" != "$emulators_version" ]; then
  mkdir -p "$modules"
  npm install --prefix "$modules" --no-save --ignore-scripts --no-audit --no-fund \
    "emulators@$emulators_version" </dev/null
fi

cmake --preset dos -B "$build" >/dev/null
cmake --build "$build" -j 2 --target DUVOR keys_tool
cmake --preset default -B "$host_build" >/dev/null
cmake --build "$host_build" -j 2 --target duvor

echo "node $(node --version), emulators $emulators_version"
if python3 tests/dos/second_dos_test.py "$build/DUVOR.EXE" "$host_build/duvor" "$modules/node_modules"; then
  echo "second DOS test passed"
else
  echo "second DOS test failed" >&2
  exit 1
fi
