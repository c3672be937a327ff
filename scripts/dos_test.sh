#!/usr/bin/env bash
# Builds DUVOR.EXE and the DOS test programs, runs them in DOSBox with no
# display, and checks what they leave:
#  - the unit tests built for DOS: each program's closing line must say
#    "N passed, 0 failed";
#  - a host's door starts: doors' batch files with the two lines that the
#    quick install writes, run by DOSBox's own shell several times for a few
#    doors; the usage file and the report must be byte for byte those of the
#    Linux build after the same starts;
#  - the faults DOSBox can make: a missing configuration file, a damaged
#    usage file and a missing report directory must end with the same
#    ERRORLEVEL and the same fatal-stop line as on Linux;
#  - several nodes, one DOSBox each, on one directory (tests/dos/nodes_dos_test.py).
#   DUVOR_DOS_BUILD=build/mine bash scripts/dos_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/dosbox_conf.sh
build="${DUVOR_DOS_BUILD:-build/dos}"
host_build="${DUVOR_DOS_HOST_BUILD:-build/dos-host}"

bash scripts/deps.sh dosbox clang g++-multilib binutils
cmake --preset dos -B "$build" >/dev/null
cmake --build "$build" -j 2
# The Linux program for the comparison, and the quick install's lines.
cmake -S . -B "$host_build" -DCMAKE_BUILD_TYPE=Release -DDUVOR_TESTS=OFF \
  -DDUVOR_FAULT_INJECTION=OFF >/dev/null
cmake --build "$host_build" -j 2 --target duvor duvor_core
g++ -std=c++20 -O1 -I. tests/support/install_lines_main.cc "$host_build/libduvor_core.a" \
  -o "$host_build/duvor_install_lines"
mapfile -t programs < "$build/dos_test_programs.txt"
for image in DUVOR "${programs[@]}"; do
  code=$(nm "$build/$image.elf" | sed -n 's/^0*\([0-9a-f]*\) . duvor_code_size$/\1/p')
  data=$(nm "$build/$image.elf" | sed -n 's/^0*\([0-9a-f]*\) . __bss_end$/\1/p')
  echo "$image.EXE: $(stat -c %s "$build/$image.EXE") bytes, code $((16#$code)), static data $((16#$data))"
done
# The 80386 has no floating point unit of its own: no x87 instruction.
if objdump -d -m i8086 "$build/DUVOR.elf" | grep -qE '\sf(ld|st|add|mul|div|ild|ist)'; then
  echo "DUVOR.EXE uses the floating point unit" >&2
  exit 1
fi

work="$(mktemp -d)"
# DUVOR_DOS_KEEP=1 keeps the DOS drive and the logs, for a look after a failure.
touch "$work/mounts"
unmount_small_disks() {
  while read -r m; do umount "$m"; done < "$work/mounts"
  : > "$work/mounts"
}
trap 'unmount_small_disks
  if [ -n "${DUVOR_DOS_KEEP:-}" ]; then echo "kept $work"; else rm -rf "$work"; fi' EXIT
drive="$work/C"

# Runs the batch file C:\RUN.BAT in DOSBox, headless, and waits for its end.
run_dosbox() {
  write_dosbox_conf "$work/dosbox.conf" "$drive" "${DUVOR_DOS_CYCLES:-max}"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1
}

# The unit tests.
rm -rf "$drive" && mkdir -p "$drive"
printf '@echo off\r\nver > VER.TXT\r\n' > "$drive/RUN.BAT"
for program in "${programs[@]}"; do
  cp "$build/$program.EXE" "$drive/"
  printf '%s.EXE %s.TXT > %s.OUT\r\n' "$program" "$program" "$program" >> "$drive/RUN.BAT"
done
# A stop of the runtime's own, with ERRORLEVEL 201 and no more.
cp "$build/RSTOP.EXE" "$drive/"
printf 'RSTOP.EXE > RSTOP.OUT\r\nif errorlevel 201 echo code 201 > RSTOP.LVL\r\nif errorlevel 202 echo code 202 >> RSTOP.LVL\r\n' >> "$drive/RUN.BAT"
run_dosbox
tr -d '\r' < "$drive/VER.TXT" | grep . || true
failed=0
for program in "${programs[@]}"; do
  closing="$(tail -n 1 "$drive/$program.TXT" 2>/dev/null | tr -d '\r')"
  # The most heap in use at once and the deepest stack, over all its tests.
  figures="$(sed -n 's/^  heap: [0-9]* in use, \([0-9]*\) at most, of \([0-9]*\); stack: \([0-9]*\) at most, of \([0-9]*\).*/\1 \2 \3 \4/p' \
    "$drive/$program.OUT" 2>/dev/null | tail -n 1)"
  echo "$program: ${closing:-no result}${figures:+ (heap $(cut -d' ' -f1,2 <<<"$figures" | sed 's| | of |'), stack $(cut -d' ' -f3,4 <<<"$figures" | sed 's| | of |'))}"
  grep -a -E '^(FAILED|skipped|  )' "$drive/$program.TXT" 2>/dev/null || true
  if ! [[ "$closing" =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
    failed=1
    tail -n 5 "$drive/$program.OUT" 2>/dev/null || true
  fi
done
printf 'cleanup\r\nexit hook\r\nRuntime error 201 at 0008:0002.\r\n' > "$work/rstop.want"
if cmp -s "$drive/RSTOP.OUT" "$work/rstop.want" && [ "$(tr -d '\r ' < "$drive/RSTOP.LVL")" = code201 ]; then
  echo "RSTOP: the runtime's own stop: cleanup, exit hook, message, ERRORLEVEL 201"
else
  failed=1
  echo "RSTOP: the runtime's own stop left:"; cat -A "$drive/RSTOP.OUT" "$drive/RSTOP.LVL" 2>&1
fi
unit_failed=$failed  # reported at the end, after the runs below

# Door starts as a host makes them: each door's batch file begins with the
# quick install's lines and goes on with the door's own. Every other start
# comes from drive D: (another directory), where the lines must change the
# drive as well as the directory.
doors=("Space Trader" "ARENA" "arena" "Legend of the Red Dragon Deluxe Edition 2")
starts=(0 1 1 2 0 3 1 0 2 0)
rm -rf "$drive" && mkdir -p "$drive/BBS/COUNTER" "$drive/VADV/DOORS"
cp "$build/DUVOR.EXE" "$drive/BBS/COUNTER/DUVOR.EXE"
printf 'C:\\BBS\\DOORFREQ.TXT\r\n' > "$drive/BBS/COUNTER/DUVOR.CFG"
mkdir -p "$work/D/HOST"
printf '@echo off\r\nmount d "%s"\r\nC:\r\n' "$work/D" > "$drive/RUN.BAT"
for i in "${!doors[@]}"; do
  "$host_build/duvor_install_lines" 'C:\BBS\COUNTER' "${doors[$i]}" > "$drive/VADV/DOORS/DOOR$i.BAT"
  printf 'CD \\VADV\r\n' >> "$drive/VADV/DOORS/DOOR$i.BAT"
done
for n in "${!starts[@]}"; do
  door="${starts[$n]}"
  if [ $((n % 2)) = 1 ]; then printf 'D:\r\nCD \\HOST\r\n' >> "$drive/RUN.BAT"; fi
  printf 'CD C:\\VADV\r\nCALL C:\\VADV\\DOORS\\DOOR%s.BAT\r\nif errorlevel 1 echo door %s: errorlevel >> C:\\ERRORS.TXT\r\n' \
    "$door" "$door" >> "$drive/RUN.BAT"
done
echo "a door's batch file:"; cat -A "$drive/VADV/DOORS/DOOR0.BAT"
start_time=$(date +%s.%N)
run_dosbox
echo "${#starts[@]} door starts in DOSBox: $(echo "$(date +%s.%N) - $start_time" | bc) s"
[ ! -s "$drive/ERRORS.TXT" ] || { cat "$drive/ERRORS.TXT"; exit 1; }
[ -z "$(ls -A "$work/D/HOST")" ] || { echo "a start from drive D: left files there:" "$work"/D/HOST/*; exit 1; }

# The same starts on Linux, from the program's directory.
linux="$work/linux" && mkdir -p "$linux"
printf 'DOORFREQ.TXT\r\n' > "$linux/duvor.cfg"
for door in "${starts[@]}"; do
  # shellcheck disable=SC2086  # the door's words, as the batch line gives them
  (cd "$linux" && "$OLDPWD/$host_build/duvor" ${doors[$door]})
done
usage_dos="$(ls "$drive/BBS/COUNTER/" | grep -i '^duvor.dat$')"
cmp "$drive/BBS/COUNTER/$usage_dos" "$linux/duvor.dat"
cmp "$drive/BBS/DOORFREQ.TXT" "$linux/DOORFREQ.TXT"
if ls "$drive/BBS" "$drive/BBS/COUNTER" | grep -E '\.DV[WR]$'; then
  echo "a temporary file was left" >&2
  exit 1
fi
echo "usage file ($(stat -c %s "$linux/duvor.dat") bytes) and report ($(stat -c %s "$linux/DOORFREQ.TXT") bytes) are those of the Linux build"

# A usage file of 500 doors, DOOR0 to DOOR499, with counts of a board.
full_table() {
  python3 -c '
import struct, sys
for i in range(500):
    name, since = b"DOOR%d" % i, b"1/1/2000"
    sys.stdout.buffer.write(struct.pack("<i", (i * 7919) % 1000 + 1) + bytes([len(since)])
        + since.ljust(10, b"\0") + bytes([len(name)]) + name.ljust(32, b"\0"))' > duvor.dat
}
# The current directory, files and all, becomes a file system of 128 KB of
# its own, with as much room left on the Linux side (a filler in place of
# DUVOR.EXE): a 500-door report no longer fits. Where no file system can be
# mounted, the case is marked and skipped.
on_small_disk() {
  local here="$PWD" keep
  keep="$(mktemp -d)"
  cp -a . "$keep/"
  if ! mount -t tmpfs -o size=128k tmpfs "$here" 2>/dev/null; then
    touch NO_SMALL_DISK
    return 0
  fi
  echo "$here" >> "$work/mounts"
  cd "$here"
  cp -a "$keep/." .
  rm -rf "$keep"
  [ -e DUVOR.EXE ] || head -c "$exe_size" /dev/zero > FILLER
}
# 85 doors (4080 bytes: a new door's record crosses the page at 4096) on a
# small disk filled to its last byte.
eighty_five_doors_on_a_full_disk() {
  python3 -c '
import struct, sys
for i in range(85):
    name, since = b"DOOR%d" % i, b"1/1/2000"
    sys.stdout.buffer.write(struct.pack("<i", i + 1) + bytes([len(since)])
        + since.ljust(10, b"\0") + bytes([len(name)]) + name.ljust(32, b"\0"))' > duvor.dat
  head -c 1048576 /dev/zero > FULL 2>/dev/null || true
}
# A usage file the program may not write: on DOS's side the directory is
# a file system mounted read-only (DOS then refuses the open for writing, as
# for ATTRIB +R, which DOSBox's drives ignore); on Linux's the file's mode.
read_only_usage_file() {
  if [ "$side" = linux ]; then
    chmod 444 duvor.dat
  else
    on_small_disk
    [ -e NO_SMALL_DISK ] || mount -o remount,ro "$PWD"
  fi
}
# Faults, and a full table: the ERRORLEVEL and the line on standard output,
# the usage file and the report as on Linux. The door is ARENA unless the
# case names another; a fourth field is what DOS says where its case is not
# Linux's (a read-only disk on DOS's side, a read-only file on Linux's: DOS
# cannot make the lock directory there).
#   case name | door | what is done to the program's directory [| DOS's line]
fault_cases=(
  "missing configuration||rm -f DUVOR.CFG duvor.cfg"
  "damaged usage file||printf 'xx' >> duvor.dat"
  "missing report directory||printf 'C:\\\\NODIR\\\\R.TXT\\r\\n' > duvor.cfg"
  "a full table and a new door||full_table"
  "a full table and a known door|DOOR499|full_table"
  "a full disk|DOOR7|on_small_disk && full_table"
  "a new door's record on a full disk|NEWDOOR|on_small_disk && eighty_five_doors_on_a_full_disk"
  "a read-only usage file||read_only_usage_file|Runtime error 005 at 0001:0007."
  "the report path names the program||printf 'DUVOR.EXE\\r\\n' > duvor.cfg|Runtime error 005 at 0003:0010."
  "the report named like the usage file elsewhere||mkdir -p SUB && printf 'C:\\\\F%s\\\\SUB\\\\DUVOR.DAT\\r\\n' \"$i\" > duvor.cfg|Runtime error 005 at 0003:0010."
  "a report name DOS will not make||printf ' R.TXT\\r\\n' > duvor.cfg|Runtime error 002 at 0003:0010."
  "the usage file's name with a dot behind||printf 'DUVOR.DAT.\\r\\n' > duvor.cfg|Runtime error 005 at 0003:0010."
  "a report whose work file's full name is past DOS's 67 bytes|ARENA|mkdir -p LPXXXXXX/D2345678/D2345678/D2345678/D2345678/D2345678 && printf 'LPXXXXXX\\\\D2345678\\\\D2345678\\\\D2345678\\\\D2345678\\\\D2345678\\\\A.TXT\\r\\n' > duvor.cfg"
)
exe_size="$(stat -c %s "$build/DUVOR.EXE")"
rm -rf "$drive" && mkdir -p "$drive"
printf '@echo off\r\n' > "$drive/RUN.BAT"
for i in "${!fault_cases[@]}"; do
  setup="$(cut -d'|' -f3 <<<"${fault_cases[$i]}")"
  door="$(cut -d'|' -f2 <<<"${fault_cases[$i]}")"
  mkdir -p "$drive/F$i" "$linux/f$i"
  cp "$build/DUVOR.EXE" "$drive/F$i/"
  for dir in "$drive/F$i" "$linux/f$i"; do
    printf 'R.TXT\r\n' > "$dir/duvor.cfg"
    printf '\1\0\0\0\x081/1/2000\0\0\5ARENA%27s' '' | tr ' ' '\0' > "$dir/duvor.dat"
    side=linux
    [ "$dir" = "$linux/f$i" ] || side=dos
    (cd "$dir" && side="$side" eval "$setup")
  done
  # What it says and its ERRORLEVEL go to C:\, which a case may not make read-only.
  printf 'CD \\F%s\r\nDUVOR.EXE %s > C:\\OUT%s.TXT\r\n' "$i" "${door:-ARENA}" "$i" >> "$drive/RUN.BAT"
  for level in $(seq 255 -1 1); do
    printf 'if errorlevel %s goto L%s_%s\r\n' "$level" "$i" "$level" >> "$drive/RUN.BAT"
  done
  printf 'echo 0 > C:\\LEVEL%s.TXT\r\ngoto N%s\r\n' "$i" "$i" >> "$drive/RUN.BAT"
  for level in $(seq 255 -1 1); do
    printf ':L%s_%s\r\necho %s > C:\\LEVEL%s.TXT\r\ngoto N%s\r\n' "$i" "$level" "$level" "$i" "$i" >> "$drive/RUN.BAT"
  done
  printf ':N%s\r\nCD \\\r\n' "$i" >> "$drive/RUN.BAT"
done
run_dosbox
for i in "${!fault_cases[@]}"; do
  name="${fault_cases[$i]%%|*}"
  door="$(cut -d'|' -f2 <<<"${fault_cases[$i]}")"
  if [ -e "$drive/F$i/NO_SMALL_DISK" ] || [ -e "$linux/f$i/NO_SMALL_DISK" ]; then
    echo "$name: skipped, no small file system can be mounted here"
    continue
  fi
  set +e
  linux_line="$(cd "$linux/f$i" && "$OLDPWD/$host_build/duvor" "${door:-ARENA}")"
  linux_status=$?
  set -e
  dos_line="$(cat "$drive/OUT$i.TXT")"
  dos_status="$(tr -d ' \r\n' < "$drive/LEVEL$i.TXT")"
  echo "$name: DOS $dos_status $(printf '%q' "$dos_line"), Linux $linux_status $(printf '%q' "$linux_line")"
  dos_expected="$(cut -s -d'|' -f4 <<<"${fault_cases[$i]}")"
  if [ -n "$dos_expected" ]; then
    [ "$dos_line" = "$dos_expected"$'\r' ] && [ "$dos_status" = "$((10#${dos_expected:14:3}))" ] || {
      echo "$name: DOS should say $dos_expected" >&2
      exit 1
    }
  else
  [ "$dos_status" = "$linux_status" ] && [ "$dos_line" = "$linux_line" ] && { [ "$linux_status" != 0 ] || [ -n "$door" ]; } || {
    echo "$name: the DOS build differs from the Linux build" >&2
    exit 1
  }
  fi
  cmp "$drive/F$i/$(ls "$drive/F$i" | grep -i '^duvor.dat$')" "$linux/f$i/duvor.dat"
  if ls "$drive/F$i" | grep -i '^duvor.lck$'; then
    echo "$name: the lock directory was left" >&2
    exit 1
  fi
  if ls "$drive/F$i" | grep -E '\.DV[WR]$'; then
    echo "$name: a temporary file was left" >&2
    exit 1
  fi
  if [ -e "$linux/f$i/R.TXT" ] || [ -e "$drive/F$i/R.TXT" ]; then
    cmp "$drive/F$i/R.TXT" "$linux/f$i/R.TXT"
    echo "  report ($(stat -c %s "$linux/f$i/R.TXT") bytes) as on Linux"
  fi
done
unmount_small_disks
# Sysop mode through the BIOS keyboard: KEYS.EXE puts the keys in the BIOS
# buffer (INT 16h 05h, at most 15), runs DUVOR.EXE and keeps text memory
# (4000 bytes: a byte, then its attribute, for each cell) and a line of what
# the program left: its exit status, the cursor, whether INT 1Bh, 23h and 24h
# and DOS's Ctrl-C check are as before.
#   session | KEYS.EXE's arguments after the screen file (BIOS key words)
sessions=(
  "menu|1071"                           # q
  "define|2064 1C0D 1071"               # d, Enter: the default path, q
  "specific|1F73 1579 316E 1071"        # s, y for ARENA, n for LORD, q
  "kill|256B 316E 1579 1071"            # k, n: keep ARENA, y: kill LORD, q
  "install|2F76 1C0D 1C0D 1579 316E 1071"  # v, Enter, Enter, y for ARENA, n for LORD, q
  "break key|B9"                        # INT 1Bh half a second in
  "break in the buffer|0000"            # the word the BIOS stores for Ctrl-Break
  "reset all of 500 doors|1372 2D78 1071"  # r, x after the count, q
  "specific reset of 500 doors|1F73 316E*499 1579 1071"   # s, n for 499, y for the last, q
  "kill 250 of 500 doors|256B 1579*250 316E*250 1071"     # k, y for 250, n for 250, q
  "a fatal stop in R|1372 2D78 1071"   # r on 500 doors and a partial record: stops at its read
)
rm -rf "$drive" && mkdir -p "$drive/BBS/COUNTER" "$drive/VA/TXT" "$drive/VADV/DOORS"
cp "$build/DUVOR.EXE" "$drive/BBS/COUNTER/" && cp "$build/KEYS.EXE" "$drive/"
# Two doors: ARENA started twice, LORD 7 times.
printf '\2\0\0\0\x081/1/2000\0\0\5ARENA%27s\7\0\0\0\x081/2/2000\0\0\4LORD%28s' '' '' | tr ' ' '\0' \
  > "$drive/BBS/COUNTER/duvor.dat"
# The host's door list: 74-byte records, the name and the command in 32
# bytes each, blank-padded.
for door in ARENA LORD; do
  printf '%-32s%-32s%-10s' "$door" "C:\\VADV\\DOORS\\$door.BAT" '' >> "$drive/VADV/DOORS.CFG"
  printf 'echo %s\r\n' "$door" > "$drive/VADV/DOORS/$door.BAT"
done
printf '@echo off\r\nCD \\BBS\\COUNTER\r\n' > "$drive/RUN.BAT"
for i in "${!sessions[@]}"; do
  printf 'C:\\KEYS.EXE C:\\S%s.BIN %s\r\nif errorlevel 1 echo session %s: errorlevel >> C:\\ERRORS.TXT\r\n' \
    "$i" "${sessions[$i]#*|}" "$i" >> "$drive/RUN.BAT"
  if [ "$i" = 1 ]; then printf 'copy duvor.cfg C:\\CFG.TXT\r\n' >> "$drive/RUN.BAT"; fi
  if [ "$i" = 2 ]; then printf 'copy duvor.dat C:\\AFTER_S.DAT\r\n' >> "$drive/RUN.BAT"; fi
  if [ "$i" = 3 ]; then printf 'copy duvor.dat C:\\AFTER_K.DAT\r\n' >> "$drive/RUN.BAT"; fi
  # Each of the last three starts from the same 500 doors and keeps what it left.
  if [ "$i" -ge 7 ]; then printf 'copy duvor.dat C:\\AFTER_%s.DAT\r\n' "$i" >> "$drive/RUN.BAT"; fi
  if [ "$i" -ge 6 ]; then printf 'copy C:\\FULL.DAT duvor.dat\r\n' >> "$drive/RUN.BAT"; fi
  if [ "$i" = 9 ]; then printf 'copy C:\\DAMAGED.DAT duvor.dat\r\n' >> "$drive/RUN.BAT"; fi
done
(cd "$drive" && full_table && cp duvor.dat DAMAGED.DAT && printf 'xyz' >> DAMAGED.DAT && mv duvor.dat FULL.DAT)
run_dosbox
[ ! -s "$drive/ERRORS.TXT" ] || { cat "$drive/ERRORS.TXT"; exit 1; }
cp "$drive/S0.BIN" "$build/menu_screen.bin"
today="$(date +%-m/%-d/%Y)"
"$host_build/duvor_install_lines" 'C:\BBS\COUNTER' ARENA > "$work/arena_lines.txt"
python3 - "$drive" "$today" "$work/arena_lines.txt" <<'CHECK'
import os, sys
drive, today, lines_file = sys.argv[1], sys.argv[2], sys.argv[3]
failed = []
def screen(i):
    data = open(f"{drive}/S{i}.BIN", "rb").read()
    return data[:4000], data[4000:].decode().splitlines()[0].strip()
def stack(i):
    data = open(f"{drive}/S{i}.BIN", "rb").read()
    return int(data[4000:].decode().splitlines()[1].strip().removeprefix("stack="))
def row(cells, r):
    return bytes(cells[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip()
def colours(cells, r, n):
    return "".join("%X" % (cells[r * 160 + 2 * c + 1] & 0x7F) for c in range(n))
def expect(what, got, want):
    print(f"{what}: {got!r}" + ("" if got == want else f", expected {want!r}"))
    if got != want: failed.append(what)
menu = ["Zozodurezov - Revurididadizedudi v1.0", "", "<V>ery very very quick install",
        "<R>eset All Doors", "<K>ill a door", "<S>pecific reset",
        "<D>efine output file <-- Do this now!", "<Q>uit", "Your choice: Q"]
cells, tail = screen(0)
expect("menu", [row(cells, r) for r in range(9)], menu)
# The title in the start-up colour; brackets green (2), letters light green
# (A), the reminder red (4), the prompt light blue (9), its colon blue (1),
# the choice light grey (7).
expect("menu colours", [colours(cells, 0, 3), colours(cells, 2, 5), colours(cells, 6, 24),
                        colours(cells, 8, 14)],
       ["777", "2A2AA", "2A2AAAAAAAAAAAAAAAAAA444", "99999999999177"])
expect("menu end", tail, "exit=0 cursor=9,0 vectors=same breakcheck=same")
cells, tail = screen(1)
expect("D: duvor.cfg", open(f"{drive}/CFG.TXT", "rb").read(), b"C:\\VA\\TXT\\DOORFREQ.TXT\r\n")
expect("D: the reminder is gone", row(cells, 6), "<D>efine output file")
def records(path):
    folder, name = os.path.split(path)
    path = os.path.join(folder, next(f for f in os.listdir(folder) if f.lower() == name.lower()))
    data = open(path, "rb").read()
    out = []
    for at in range(0, len(data), 48):
        r = data[at:at + 48]
        out.append((int.from_bytes(r[0:4], "little"), r[5:5 + r[4]].decode(),
                    r[16:16 + r[15]].decode()))
    return out
expect("S: ARENA reset, LORD kept", records(f"{drive}/AFTER_S.DAT"),
       [(0, today, "ARENA"), (7, "1/2/2000", "LORD")])
expect("K: LORD killed", records(f"{drive}/AFTER_K.DAT"), [(0, today, "ARENA")])
lines = open(lines_file, "rb").read()
expect("V: ARENA.BAT", open(f"{drive}/VADV/DOORS/ARENA.BAT", "rb").read(), lines + b"echo ARENA\r\n")
expect("V: LORD.BAT", open(f"{drive}/VADV/DOORS/LORD.BAT", "rb").read(), b"echo LORD\r\n")
for i, name in ((5, "break key"), (6, "break in the buffer")):
    cells, tail = screen(i)
    expect(name, (row(cells, 8), colours(cells, 8, 16), tail),
           ("Your choice: ^C", "9999999999917777", "exit=255 cursor=9,0 vectors=same breakcheck=same"))
full = [((i * 7919) % 1000 + 1, "1/1/2000", f"DOOR{i}") for i in range(500)]
for i, name, want in (
        (7, "R: all 500 reset", [(0, today, f"DOOR{i}") for i in range(500)]),
        (8, "S: the last of 500 reset", full[:499] + [(0, today, "DOOR499")]),
        (9, "K: 250 of 500 removed", full[250:])):
    got = records(f"{drive}/AFTER_{i}.DAT")
    expect(name + " (records, all as expected)", (len(got), got == want), (len(want), True))
    expect(name + ": the end", screen(i)[1], "exit=0 cursor=9,0 vectors=same breakcheck=same")
cells, tail = screen(10)
expect("a fatal stop in R", (row(cells, 23), tail),
       ("Runtime error 100 at 0004:0003.", "exit=100 cursor=24,0 vectors=same breakcheck=same"))
for i in range(11):
    if not screen(i)[1].endswith("vectors=same breakcheck=same"): failed.append(f"session {i}: vectors")
# The program's own stack, read from its memory after each session: it
# must stay well inside its 6 KB reserve (the runtime stops with 202 when it
# reaches the heap).
depths = [stack(i) for i in range(11)]
print(f"DUVOR.EXE's stack: at most {max(depths)} of 6144 bytes (sessions: {depths})")
if not 0 < max(depths) <= 6144 - 1024: failed.append("the stack's depth")
if failed:
    print("sysop mode differs:", ", ".join(failed))
    sys.exit(1)
CHECK
# The menu as DOSBox shows it, for the test log.
# No key: INT 1Bh ends the program two seconds in, after the picture.
if command -v xvfb-run >/dev/null && command -v import >/dev/null; then
  shot="$(realpath "$build")/menu.png"
  printf '@echo off\r\nCD \\BBS\\COUNTER\r\nC:\\KEYS.EXE C:\\SHOT.BIN B40\r\n' > "$drive/RUN.BAT"
  (cd "$work" && SDL_AUDIODRIVER=dummy timeout 60 xvfb-run -a -s '-screen 0 800x600x24' bash -c \
    "dosbox -conf dosbox.conf -exit >/dev/null 2>&1 & sleep 1.5; import -window root '$shot'; wait") \
    && echo "screenshot of the menu: $shot"
fi
# Several DOSBox nodes on one directory, with the Linux build and a sysop
# among them, and a node killed under the lock.
python3 tests/dos/nodes_dos_test.py "$build" "$host_build/duvor"
[ "$unit_failed" = 0 ] || { echo "DOS unit tests failed" >&2; exit 1; }
echo "DOS test passed"
