#!/usr/bin/env bash
# Builds duvor.exe and the unit tests with Debian's mingw-w64, runs the tests
# under wine, then does what a Windows host does: a door's batch file, with
# the two counting lines that the quick install's own code builds, run by
# wine's cmd; the usage file and the report must then hold the count. Last,
# the console part on a pseudo-terminal.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine wine64
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$(nproc)"
export WINEDEBUG=-all
# A new prefix must not stop to offer the Mono and Gecko installers.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$PWD/build/windows/wineprefix}"
wineboot --init >/dev/null 2>&1 || true
ctest --preset windows

drive="$WINEPREFIX/drive_c"
rm -rf "$drive/VADV" "$drive/BBS"
mkdir -p "$drive/VADV/DOORS" "$drive/BBS/COUNTER"
cp build/windows/duvor.exe "$drive/BBS/COUNTER/DUVOR.EXE"
printf 'C:\\BBS\\DOORFREQ.TXT\r\n' > "$drive/BBS/COUNTER/duvor.cfg"
wine build/windows/duvor_install_lines.exe 'C:\BBS\COUNTER' 'Space Trader' > "$drive/VADV/DOORS/ST.BAT"
printf '@echo the door itself runs\r\n' >> "$drive/VADV/DOORS/ST.BAT"
echo "batch file:"; cat -A "$drive/VADV/DOORS/ST.BAT"

# The host runs the door from its own directory on drive C.
for start in 1 2 3; do
  (cd "$drive/VADV" && wine cmd /c 'C:\VADV\DOORS\ST.BAT') | tr -d '\r' | grep -q "the door itself runs"
done
usage="$drive/BBS/COUNTER/duvor.dat"
report="$drive/BBS/DOORFREQ.TXT"
test "$(stat -c %s "$usage")" = 48
test "$(od -An -t d4 -N 4 "$usage" | tr -d ' ')" = 3
test "$(dd if="$usage" bs=1 skip=16 count=12 2>/dev/null)" = "Space Trader"
test "$(stat -c %s "$report")" = 356
echo "three door starts through cmd: duvor.dat counts 3, the report has $(stat -c %s "$report") bytes"

# The console part, interactive, on a pseudo-terminal.
bash scripts/deps.sh python3-pyte
/usr/bin/python3 tests/app/windows_console_test.py build/windows/duvor.exe
