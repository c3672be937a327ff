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
#    ERRORLEVEL and the same fatal-stop line as on Linux.
#   DUVOR_DOS_BUILD=build/mine bash scripts/dos_test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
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
for image in DUVOR DOSFS DOSCORE DOSCON; do
  code=$(sed -n 's/^ *0x\([0-9a-f]*\) *duvor_code_size = .*/\1/p' "$build/$image.elf.map")
  data=$(sed -n 's/^ *0x\([0-9a-f]*\) *__bss_end = .*/\1/p' "$build/$image.elf.map")
  echo "$image.EXE: $(stat -c %s "$build/$image.EXE") bytes, code $((16#$code)), static data $((16#$data))"
done
# The 80386 has no floating point unit of its own: no x87 instruction.
if objdump -d -m i8086 "$build/DUVOR.elf" | grep -qE '\sf(ld|st|add|mul|div|ild|ist)'; then
  echo "DUVOR.EXE uses the floating point unit" >&2
  exit 1
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
drive="$work/C"

# Runs the batch file C:\RUN.BAT in DOSBox, headless, and waits for its end.
run_dosbox() {
  cat > "$work/dosbox.conf" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=${DUVOR_DOS_CYCLES:-max}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$drive"
c:
call C:\\RUN.BAT
exit
CONF
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 120 \
    dosbox -conf "$work/dosbox.conf" -exit >"$work/dosbox.log" 2>&1
}

# The unit tests.
rm -rf "$drive" && mkdir -p "$drive"
printf '@echo off\r\n' > "$drive/RUN.BAT"
for program in DOSFS DOSCORE DOSCON; do
  cp "$build/$program.EXE" "$drive/"
  printf '%s.EXE %s.TXT > %s.OUT\r\n' "$program" "$program" "$program" >> "$drive/RUN.BAT"
done
run_dosbox
failed=0
for program in DOSFS DOSCORE DOSCON; do
  closing="$(tail -n 1 "$drive/$program.TXT" 2>/dev/null | tr -d '\r')"
  echo "$program: ${closing:-no result}"
  grep -a -E '^(FAILED|skipped|  )' "$drive/$program.TXT" 2>/dev/null || true
  if ! [[ "$closing" =~ ^[1-9][0-9]*\ passed,\ 0\ failed$ ]]; then
    failed=1
    tail -n 5 "$drive/$program.OUT" 2>/dev/null || true
  fi
done
unit_failed=$failed  # reported at the end, after the runs below

# Door starts as a host makes them: each door's batch file begins with the
# quick install's two lines and goes on with the door's own.
doors=("Space Trader" "ARENA" "arena" "Legend of the Red Dragon Deluxe Edition 2")
starts=(0 1 1 2 0 3 1 0 2 0)
rm -rf "$drive" && mkdir -p "$drive/BBS/COUNTER" "$drive/VADV/DOORS"
cp "$build/DUVOR.EXE" "$drive/BBS/COUNTER/DUVOR.EXE"
printf 'C:\\BBS\\DOORFREQ.TXT\r\n' > "$drive/BBS/COUNTER/DUVOR.CFG"
printf '@echo off\r\nC:\r\n' > "$drive/RUN.BAT"
for i in "${!doors[@]}"; do
  "$host_build/duvor_install_lines" 'C:\BBS\COUNTER' "${doors[$i]}" > "$drive/VADV/DOORS/DOOR$i.BAT"
  printf 'CD \\VADV\r\n' >> "$drive/VADV/DOORS/DOOR$i.BAT"
done
for door in "${starts[@]}"; do
  printf 'CD \\VADV\r\nCALL C:\\VADV\\DOORS\\DOOR%s.BAT\r\nif errorlevel 1 echo door %s: errorlevel >> C:\\ERRORS.TXT\r\n' \
    "$door" "$door" >> "$drive/RUN.BAT"
done
echo "a door's batch file:"; cat -A "$drive/VADV/DOORS/DOOR0.BAT"
start_time=$(date +%s.%N)
run_dosbox
echo "${#starts[@]} door starts in DOSBox: $(echo "$(date +%s.%N) - $start_time" | bc) s"
[ ! -s "$drive/ERRORS.TXT" ] || { cat "$drive/ERRORS.TXT"; exit 1; }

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

# Faults: the ERRORLEVEL and the fatal-stop line, as on Linux.
#   case name | what is done to the program's directory
fault_cases=(
  "missing configuration|rm -f DUVOR.CFG duvor.cfg"
  "damaged usage file|printf 'xx' >> duvor.dat"
  "missing report directory|printf 'C:\\\\NODIR\\\\R.TXT\\r\\n' > duvor.cfg"
)
rm -rf "$drive" && mkdir -p "$drive"
printf '@echo off\r\n' > "$drive/RUN.BAT"
for i in "${!fault_cases[@]}"; do
  setup="${fault_cases[$i]#*|}"
  mkdir -p "$drive/F$i" "$linux/f$i"
  cp "$build/DUVOR.EXE" "$drive/F$i/"
  for dir in "$drive/F$i" "$linux/f$i"; do
    printf 'R.TXT\r\n' > "$dir/duvor.cfg"
    printf '\1\0\0\0\x081/1/2000\0\0\5ARENA%27s' '' | tr ' ' '\0' > "$dir/duvor.dat"
    (cd "$dir" && eval "$setup")
  done
  printf 'CD \\F%s\r\nDUVOR.EXE ARENA > OUT.TXT\r\n' "$i" >> "$drive/RUN.BAT"
  for level in $(seq 255 -1 1); do
    printf 'if errorlevel %s goto L%s_%s\r\n' "$level" "$i" "$level" >> "$drive/RUN.BAT"
  done
  printf 'echo 0 > LEVEL.TXT\r\ngoto N%s\r\n' "$i" >> "$drive/RUN.BAT"
  for level in $(seq 255 -1 1); do
    printf ':L%s_%s\r\necho %s > LEVEL.TXT\r\ngoto N%s\r\n' "$i" "$level" "$level" "$i" >> "$drive/RUN.BAT"
  done
  printf ':N%s\r\nCD \\\r\n' "$i" >> "$drive/RUN.BAT"
done
run_dosbox
for i in "${!fault_cases[@]}"; do
  name="${fault_cases[$i]%%|*}"
  set +e
  linux_line="$(cd "$linux/f$i" && "$OLDPWD/$host_build/duvor" ARENA)"
  linux_status=$?
  set -e
  dos_line="$(cat "$drive/F$i/OUT.TXT")"
  dos_status="$(tr -d ' \r\n' < "$drive/F$i/LEVEL.TXT")"
  echo "$name: DOS $dos_status $(printf '%q' "$dos_line"), Linux $linux_status $(printf '%q' "$linux_line")"
  [ "$dos_status" = "$linux_status" ] && [ "$dos_line" = "$linux_line" ] && [ "$linux_status" != 0 ] || {
    echo "$name: the DOS build differs from the Linux build" >&2
    exit 1
  }
  cmp "$drive/F$i/$(ls "$drive/F$i" | grep -i '^duvor.dat$')" "$linux/f$i/duvor.dat"
done
[ "$unit_failed" = 0 ] || { echo "DOS unit tests failed" >&2; exit 1; }
echo "DOS test passed"
