#!/usr/bin/env bash
# Installs what building and testing duvor needs, when it is missing
# (Debian or Ubuntu): a C++20 compiler, CMake, GoogleTest, Python's pyte
# terminal emulator for the terminal tests, and bindfs for the lock's test
# of two views of one directory.
set -euo pipefail

needed=()
command -v cmake >/dev/null || needed+=(cmake)
command -v g++ >/dev/null || needed+=(g++)
[ -f /usr/include/gtest/gtest.h ] || needed+=(libgtest-dev)
# The terminal tests read the program's screen through pyte.
/usr/bin/python3 -c 'import pyte' 2>/dev/null || needed+=(python3 python3-pyte)
# The lock's stall test shows a second view of a directory with bindfs.
command -v bindfs >/dev/null || needed+=(bindfs fuse3)
for package in "$@"; do
  dpkg -s "$package" >/dev/null 2>&1 || needed+=("$package")
done
[ ${#needed[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${needed[@]}"
