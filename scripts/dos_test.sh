#!/usr/bin/env bash
# Builds DUVOR.EXE and the DOS test programs, and the Linux program with the
# quick install's lines for the comparison, then runs the DOS tests in
# DOSBox with no display:
#  - tests/dos/dos_test.py: the images' sizes and instructions, the unit
#    tests built for DOS, a host's door starts, the faults DOSBox can make
#    and sysop mode through the BIOS keyboard, each checked against the
#    Linux build;
#  - tests/dos/nodes_dos_test.py: several nodes, one DOSBox each, on one
#    directory.
#  - tests/dos/stall_dos_test.py: a DOSBox node stopped at each step of its
#    hold of the lock while DOSBox nodes and the Linux build count.
#   DUVOR_DOS_BUILD=build/mine DUVOR_DOS_HOST_BUILD=build/linux bash scripts/dos_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${DUVOR_DOS_BUILD:-build/dos}"
host_build="${DUVOR_DOS_HOST_BUILD:-build/default}"

bash scripts/deps.sh dosbox clang lld g++-multilib binutils
cmake --preset dos -B "$build" >/dev/null
cmake --build "$build" -j 2
cmake --preset default -B "$host_build" >/dev/null
cmake --build "$host_build" -j 2 --target duvor duvor_install_lines duvor_faulty

failed=0
python3 tests/dos/dos_test.py "$build" "$host_build/duvor" "$host_build/duvor_install_lines" || failed=1
python3 tests/dos/nodes_dos_test.py "$build" "$host_build/duvor" || failed=1
python3 tests/dos/stall_dos_test.py "$build" "$host_build/duvor" "$host_build/duvor_faulty" || failed=1
[ "$failed" = 0 ] || { echo "DOS test failed" >&2; exit 1; }
echo "DOS test passed"
