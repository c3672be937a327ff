#!/usr/bin/env bash
# Builds the Linux program and DUVOR.EXE, then runs tests/app/share_nodes_test.py:
# the nodes of a board on a network share, Linux nodes through the share and
# on the server's own directory and DOSBox nodes with the share as C:, over
# Samba (smbd, mounted with smbnetfs) and over SFTP (sshd, mounted with
# sshfs), each server started on 127.0.0.1 by the test and stopped again.
# Runs as root (the servers), installing what it needs when it is missing.
#   DUVOR_SHARE_BUILD=build/linux DUVOR_SHARE_DOS_BUILD=build/mine bash scripts/share_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${DUVOR_SHARE_BUILD:-build/default}"
dos_build="${DUVOR_SHARE_DOS_BUILD:-build/dos}"

bash scripts/deps.sh samba smbnetfs sshfs openssh-server openssh-client fuse3 dosbox clang lld g++-multilib binutils
cmake --preset default -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target duvor
cmake --preset dos -B "$dos_build" >/dev/null
cmake --build "$dos_build" -j 2 --target DUVOR

python3 tests/app/share_nodes_test.py "$build/duvor" "$dos_build/DUVOR.EXE"
