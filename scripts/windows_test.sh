#!/usr/bin/env bash
# Builds duvor.exe and the unit tests with Debian's mingw-w64, runs the tests
# under wine, then does what a Windows host does: a door's batch file, with
# the two counting lines that the quick install's own code builds, run by
# wine's cmd; the usage file and the report must then hold the count. Then
# every byte at each place of those lines (the directory, the program's path,
# the door's name) through cmd, with and without delayed expansion: what the
# quick install writes must be counted under the door's exact name, and what
# it refuses must be read otherwise by cmd (but for a Ctrl-Z, which the quick
# install's own reading refuses). Last, the console part on a
# pseudo-terminal, with a quick install from a directory with a blank.
# Between the first door starts and the byte cases, door starts while another
# program holds a file open (tests/win32/hold_file.cc): a bulletin viewer
# holding the report, a backup program holding duvor.dat.
#   DUVOR_WINDOWS_BUILD=build/mine bash scripts/windows_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
build="${DUVOR_WINDOWS_BUILD:-build/windows}"

bash scripts/deps.sh g++-mingw-w64-x86-64-posix wine wine64
cmake --preset windows -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)"
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -static \
  -o "$build/hold_file.exe" tests/win32/hold_file.cc
export WINEDEBUG=-all
# A new prefix must not stop to offer the Mono and Gecko installers.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$PWD/$build/wineprefix}"
wineboot --init >/dev/null 2>&1 || true
ctest --test-dir "$build" --output-on-failure

drive="$WINEPREFIX/drive_c"
rm -rf "$drive/VADV" "$drive/BBS"
mkdir -p "$drive/VADV/DOORS" "$drive/BBS/COUNTER"
cp "$build/duvor.exe" "$drive/BBS/COUNTER/DUVOR.EXE"
printf 'C:\\BBS\\DOORFREQ.TXT\r\n' > "$drive/BBS/COUNTER/duvor.cfg"
wine "$build/duvor_install_lines.exe" 'C:\BBS\COUNTER' 'Space Trader' > "$drive/VADV/DOORS/ST.BAT"
printf '@echo the door itself runs\r\n' >> "$drive/VADV/DOORS/ST.BAT"
echo "batch file:"; cat -A "$drive/VADV/DOORS/ST.BAT"

# The host runs the door from its own directory on drive C, and once from
# drive Z: the lines change the drive too.
for from in "$drive/VADV" "$drive/VADV" /tmp; do
  (cd "$from" && wine cmd /c 'C:\VADV\DOORS\ST.BAT') | tr -d '\r' | grep -q "the door itself runs"
done
usage="$drive/BBS/COUNTER/duvor.dat"
report="$drive/BBS/DOORFREQ.TXT"
test "$(stat -c %s "$usage")" = 48
test "$(od -An -t d4 -N 4 "$usage" | tr -d ' ')" = 3
test "$(dd if="$usage" bs=1 skip=16 count=12 2>/dev/null)" = "Space Trader"
test "$(stat -c %s "$report")" = 356
echo "three door starts through cmd: duvor.dat counts 3, the report has $(stat -c %s "$report") bytes"

# The words as a DOS node gets them: quotes kept, a run of blanks one blank.
{ head -n 2 "$drive/VADV/DOORS/ST.BAT"; printf '@C:\\BBS\\COUNTER\\DUVOR.EXE "Space   Trader"\r\n'; } \
  > "$drive/VADV/DOORS/QUOTED.BAT"
(cd /tmp && wine cmd /c 'C:\VADV\DOORS\QUOTED.BAT')
test "$(stat -c %s "$usage")" = 96
test "$(dd if="$usage" bs=1 skip=63 count=15 2>/dev/null | od -An -c | tr -s ' ')" = \
  "$(printf '\016"Space Trader"' | od -An -c | tr -s ' ')"
echo 'a start with "Space   Trader" in quotes: counted as "Space Trader", quotes kept'

# Door starts while another program holds a file open. STATUS.BAT has the
# counting lines and then tells the program's exit status.
{ head -n 3 "$drive/VADV/DOORS/ST.BAT"; printf '@echo duvor ended with %%ERRORLEVEL%%\r\n'; } \
  > "$drive/VADV/DOORS/STATUS.BAT"
start_door() { (cd "$drive/VADV" && wine cmd /c 'C:\VADV\DOORS\STATUS.BAT') | tr -d '\r'; }
count() { od -An -t d4 -N 4 "$usage" | tr -d ' '; }
milliseconds() { date +%s%3N; }
# hold PATH SHARE SECONDS: hold_file in the background, back once it has the
# file open; its process is $holder.
hold() {
  rm -f "$build/hold_file.out"
  wine "$build/hold_file.exe" "$@" > "$build/hold_file.out" &
  holder=$!
  for _ in $(seq 400); do
    grep -q holding "$build/hold_file.out" 2>/dev/null && return 0
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.05
  done
  echo "hold_file did not open $1"
  return 1
}

# The report held by a viewer that shares reading and writing, all through
# the start: the rename is refused, tried again for 2 s, and the report is
# then written in place (the same file, as the viewer's handle sees it). Its
# bytes are those that a start without a viewer writes from the same usage
# file, in a copy of the board (TWIN).
rm -rf "$drive/BBS/TWIN"
mkdir -p "$drive/BBS/TWIN"
cp "$drive/BBS/COUNTER/DUVOR.EXE" "$drive/BBS/COUNTER/duvor.dat" "$drive/BBS/TWIN/"
printf 'C:\\BBS\\TWIN.TXT\r\n' > "$drive/BBS/TWIN/duvor.cfg"
before=$(count)
file_before=$(stat -c %i "$report")
hold 'C:\BBS\DOORFREQ.TXT' read,write 6
started=$(milliseconds)
said=$(start_door) || true  # cmd ends with the ERRORLEVEL; told below
took=$(( $(milliseconds) - started ))
test "$said" = "duvor ended with 0" || { echo "with the report held: $said"; exit 1; }
test "$(count)" = $((before + 1))
records=$(( $(stat -c %s "$usage") / 48 ))
test "$(stat -c %s "$report")" = $((264 + 92 * records))
test "$(stat -c %i "$report")" = "$file_before"
(cd "$drive/BBS/TWIN" && wine cmd /c 'C:\BBS\TWIN\DUVOR.EXE Space Trader') >/dev/null
cmp "$drive/BBS/TWIN/duvor.dat" "$usage"
cmp "$drive/BBS/TWIN.TXT" "$report"
if ls -a "$drive/BBS" | grep -qi '\.tmp$'; then echo "a temporary file left beside the report"; exit 1; fi
wait "$holder"
echo "report held open by a viewer: the start ended with 0 after $took ms, counted ($(count))," \
  "the report written in place, $(stat -c %s "$report") bytes as without the viewer"

# duvor.dat held for 2 s by a backup program that shares reading only: the
# start waits for it and then counts.
before=$(count)
hold 'C:\BBS\COUNTER\duvor.dat' read 2
started=$(milliseconds)
said=$(start_door) || true  # cmd ends with the ERRORLEVEL; told below
took=$(( $(milliseconds) - started ))
wait "$holder"
test "$said" = "duvor ended with 0" || { echo "with duvor.dat held: $said"; exit 1; }
test "$(count)" = $((before + 1))
test "$took" -ge 1500 || { echo "the start did not wait for the holder of duvor.dat ($took ms)"; exit 1; }
echo "duvor.dat held for 2 s sharing reading only: the start waited, ended with 0 after $took ms" \
  "and counted ($(count))"

# Every byte at every place of the lines. The cases and the verdict on each
# come from the quick install's own code (duvor_install_lines --cases). The
# allowed ones run from one batch file into C:\BBS\COUNTER, the refused ones
# each from a batch file of its own, called in turn, into C:\BBS\REFUSED.
# Each case starts in C:\, so a directory change that fails is seen.
# The byte cases, from a fresh board; fails when a case is not counted as
# it should be. What cmd says goes to $work_log.DATA.EXPANSION.
byte_cases() {
rm -rf "$drive/BBS" "$drive/CASES" "$drive"/D[0-9A-F][0-9A-F]* "$drive"/P[0-9A-F][0-9A-F]*
mkdir -p "$drive/BBS/COUNTER" "$drive/BBS/REFUSED" "$drive/CASES"
for data in COUNTER REFUSED; do
  cp "$build/duvor.exe" "$drive/BBS/$data/DUVOR.EXE"
  printf 'C:\\BBS\\%s.TXT\r\n' "$data" > "$drive/BBS/$data/duvor.cfg"
  wine "$build/duvor_install_lines.exe" --cases "C:\\BBS\\$data" > "$drive/CASES/$data.txt"
done
/usr/bin/python3 - "$drive" <<'EOF'
import os, sys
drive = sys.argv[1]
NOT_IN_NAMES = set(b'"*/:<>?\\|')

def cases(data):
    for row in open(os.path.join(drive, "CASES", data + ".txt")):
        place, byte, fits, link, name, lines = row.split()
        unhex = lambda h: b"" if h == "-" else bytes.fromhex(h)
        yield place, int(byte, 16), fits == "1", unhex(link), unhex(name), unhex(lines)

def buildable(place, byte, link, data):
    """A directory for the case leads to the data directory, where Windows
    names allow the byte. Bytes above 0x7F are left to the name cases: wine's
    console reads code page 437, where they would pass in a path, and the
    refusal is for consoles of other code pages."""
    if place == "name":
        return True
    if byte < 0x20 or byte in NOT_IN_NAMES or byte >= 0x80:
        return False
    path = os.path.join(drive, link[3:].decode("ascii"))
    os.symlink(os.path.join(drive, "BBS", data), path)
    return True

allowed = [c for c in cases("COUNTER") if c[2] and buildable(c[0], c[1], c[3], "COUNTER")]
refused = [c for c in cases("REFUSED") if not c[2] and buildable(c[0], c[1], c[3], "REFUSED")]
with open(os.path.join(drive, "ALLOWED.BAT"), "wb") as batch:
    for case in allowed:
        batch.write(b"@CD C:\\\r\n" + case[5])
# A line with a zero byte runs alone (N00.BAT), once: wine's cmd never gets
# past it.
with open(os.path.join(drive, "REFUSED.BAT"), "wb") as batch:
    for place, byte, _, _, _, lines in refused:
        name = "%s%02X.BAT" % (place[0].upper(), byte)
        with open(os.path.join(drive, "CASES", name), "wb") as case:
            case.write(lines)
        if byte != 0:
            batch.write(b"@CD C:\\\r\n@CALL C:\\CASES\\" + name.encode() + b"\r\n")
with open(os.path.join(drive, "CASES", "RUN.txt"), "w") as run:
    for verdict, chosen in (("allowed", allowed), ("refused", refused)):
        for place, byte, _, _, name, _ in chosen:
            run.write(f"{verdict} {place} {byte:02x} {name.hex()} {1 if byte == 0 else 2}\n")
print(f"{len(allowed)} allowed and {len(refused)} refused cases")
EOF
for data in ALLOWED REFUSED; do
  for expansion in off on; do
    (cd "$drive/VADV" && wine cmd /v:$expansion /c "C:\\$data.BAT") >"$work_log.$data.$expansion" 2>&1 || true
  done
done
(cd "$drive/VADV" && timeout 5 wine cmd /c 'C:\CASES\N00.BAT') >/dev/null 2>&1 || true
wineserver -k || true  # ends the cmd still at that line
/usr/bin/python3 - "$drive" <<'EOF'
import os, sys
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "support"))
import usage_records
drive = sys.argv[1]

def counts(data):
    usage = open(os.path.join(drive, "BBS", data, "duvor.dat"), "rb").read()
    return {door.name.encode("cp437"): door.uses for door in usage_records.doors(usage)}

run = [row.split() for row in open(os.path.join(drive, "CASES", "RUN.txt"))]

# A Ctrl-Z is refused whatever cmd does with it (wine's reads on, and the
# counting run takes it for a blank): the quick install itself ends a batch
# file's text at its first Ctrl-Z, as DOS does, so a later install would not
# read the file as written.
OWN_RULE = {("name", "1a")}
failures = []
allowed = [(place, byte, bytes.fromhex(name), int(runs)) for verdict, place, byte, name, runs in run
           if verdict == "allowed"]
refused = [(place, byte, bytes.fromhex(name), int(runs)) for verdict, place, byte, name, runs in run
           if verdict == "refused" and (place, byte) not in OWN_RULE]
counted = counts("COUNTER")
for place, byte, name, runs in allowed:
    if counted.get(name) != runs:
        failures.append(f"allowed {place} byte {byte}: {name!r} counted {counted.get(name)} times, not {runs}")
if len(counted) != len(allowed):
    failures.append(f"{len(counted)} doors counted for {len(allowed)} allowed cases")
counted = counts("REFUSED")
for place, byte, name, runs in refused:
    if counted.get(name, 0) >= runs:
        failures.append(f"refused {place} byte {byte}: cmd reads it as written")
for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print(f"cmd, with and without delayed expansion: {len(allowed)} allowed cases each counted under the"
      f" door's exact name, {len(refused)} refused cases each read otherwise")
EOF
}
work_log="$(mktemp -d)/cmd"
# Wine's cmd now and then fails to start the program that it has just started
# hundreds of times ("Can't recognize ... as an internal or external
# command"): wine's failure, not the line's. Such a pass is made once more
# from the start, every case again and every check the same; a line that
# cmd cannot start at all fails the second pass too.
if ! byte_cases; then
  grep -qs "Can't recognize" "$work_log".ALLOWED.* || exit 1
  grep -hs "Can't recognize" "$work_log".ALLOWED.*
  echo "wine's cmd did not start the program once: the byte cases again from the start"
  byte_cases
fi

# The console part, interactive, on a pseudo-terminal.
bash scripts/deps.sh python3-pyte
/usr/bin/python3 tests/app/windows_console_test.py "$build/duvor.exe"
