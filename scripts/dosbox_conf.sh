# Sourced by the DOS test and benchmark: writes a DOSBox configuration that
# mounts a directory as C:, runs C:\RUN.BAT and exits; no sound, a 386, and
# the oldest DOS the program is for as the version reported to it (DOSBox
# goes on behaving as its own DOS 5).
#   write_dosbox_conf FILE DRIVE_DIRECTORY CYCLES
write_dosbox_conf() {
  cat > "$1" <<CONF
[sdl]
output=surface
[dosbox]
memsize=16
[cpu]
core=normal
cputype=386
cycles=$3
[mixer]
nosound=true
[speaker]
pcspeaker=false
[autoexec]
mount c "$2"
ver set 3 30
c:
call C:\\RUN.BAT
exit
CONF
}
