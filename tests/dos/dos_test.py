#!/usr/bin/python3
"""DUVOR.EXE and the DOS test programs in DOSBox with no display, checked
against the Linux build:

- the images: each one's size, code and static data, the code within its
  64 KB segment, and no x87 instruction in DUVOR.EXE (the 80386 has no
  floating point unit of its own);
- the start-up's checks for an 80386 and DOS 3.30: 8086 code only
  (scripts/check_start_8086.py), and each check's line and ERRORLEVEL when
  a test image makes it fail;
- the unit tests built for DOS: each program's closing line must say
  "N passed, 0 failed";
- a host's door starts: doors' batch files with the two lines that the
  quick install writes, run by DOSBox's own shell several times for a few
  doors; the usage file and the report must be byte for byte those of the
  Linux build after the same starts;
- the faults DOSBox can make: a missing configuration file, a damaged usage
  file, a missing report directory, full tables and full disks ... must end
  with the same ERRORLEVEL and the same line as on Linux, or with DOS's own
  where DOS's case is not Linux's;
- sysop mode through the BIOS keyboard (KEYS.EXE): the menu's text and
  colours, each command's effect on the files, Ctrl-Break, a fatal stop, the
  interrupt vectors restored and the program's stack depth.

    dos_test.py BUILD_DOS_DIRECTORY LINUX_DUVOR LINUX_DUVOR_INSTALL_LINES

DUVOR_DOS_KEEP=1 keeps each test's DOS drive and logs, for a look after a
failure; DUVOR_DOS_CYCLES sets DOSBox's cycles (max unless given).
"""

import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from byte_files import append, read, write  # noqa: E402
from usage_records import (RECORD_SIZE, board_table, config, doors, host_record,  # noqa: E402
                           record, usage_file)

from dos_drive import dos_name  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_start_8086  # noqa: E402
import dos_images  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILD = None
LINUX = None
INSTALL_LINES = None
CODE_SEGMENT = 65536


def install_lines(directory, door):
    """The quick install's two counting lines, built by its own code."""
    return subprocess.run([INSTALL_LINES, directory, door], check=True, stdout=subprocess.PIPE).stdout


def temporary_files(directory):
    """The names of a replacement under way, which no run may leave."""
    return [entry for entry in os.listdir(directory) if re.search(r"\.DV[WR]$", entry)]


def dos_test_programs():
    with open(os.path.join(BUILD, "dos_test_programs.txt")) as f:
        return [line for line in f.read().splitlines() if line]


class Drive:
    """A DOS drive C: on the Linux side, and DOSBox runs of its C:\\RUN.BAT."""

    def __init__(self, test):
        self.work = tempfile.mkdtemp(prefix="duvor-dos-")
        if os.environ.get("DUVOR_DOS_KEEP"):
            test.addCleanup(print, f"kept {self.work}")
        else:
            test.addCleanup(shutil.rmtree, self.work, True)
        self.c = os.path.join(self.work, "C")
        os.makedirs(self.c)
        self.conf = os.path.join(self.work, "dosbox.conf")
        self.mounts = []
        test.addCleanup(self.unmount_small_disks)

    def path(self, *parts):
        return os.path.join(self.c, *parts)

    def batch(self, lines):
        """C:\\RUN.BAT: these lines, each ended by CR LF."""
        write(self.path("RUN.BAT"), b"".join(line.encode() + b"\r\n" for line in lines))

    def run(self):
        """Runs C:\\RUN.BAT in DOSBox, headless, and waits for its end."""
        subprocess.run(["bash", "-c", f". '{SOURCE}/scripts/dosbox_conf.sh'; write_dosbox_conf \"$@\"", "conf",
                        self.conf, self.c, os.environ.get("DUVOR_DOS_CYCLES", "max")], check=True)
        with open(os.path.join(self.work, "dosbox.log"), "wb") as log:
            subprocess.run(["dosbox", "-conf", self.conf, "-exit"], stdout=log, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=120, check=True,
                           env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))

    def small_disk(self, directory, size):
        """Makes `directory`, files and all, a file system of `size` bytes
        (whole 4 KB pages) of its own; False where no file system can be
        mounted."""
        keep = tempfile.mkdtemp(dir=self.work)
        shutil.copytree(directory, keep, dirs_exist_ok=True)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size // 1024}k", "tmpfs", directory],
                          stderr=subprocess.DEVNULL).returncode != 0:
            shutil.rmtree(keep)
            return False
        self.mounts.append(directory)
        shutil.copytree(keep, directory, dirs_exist_ok=True)
        shutil.rmtree(keep)
        return True

    def unmount_small_disks(self):
        while self.mounts:
            subprocess.run(["umount", self.mounts.pop()], check=True)


def fill(path):
    """Writes zeros to `path` until the disk is full (at most 1 MB)."""
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    try:
        left = 1 << 20
        while left:
            left -= os.write(fd, bytes(min(left, 65536)))
    except OSError:
        pass
    finally:
        os.close(fd)


# Faults, and a full table: the ERRORLEVEL and the line on standard output,
# the usage file and the report as on Linux. The door is ARENA unless the
# case names another; DOS's line is given where its case is not Linux's (a
# read-only disk on DOS's side, a read-only file on Linux's: DOS cannot make
# the lock directory there). Each case starts from a directory with
# duvor.cfg naming R.TXT and a usage file of ARENA counted once; `setup` is
# given the case, the directory and "dos" or "linux".
class Fault:
    def __init__(self, name, setup, door="", dos_line=None):
        self.name, self.setup, self.door, self.dos_line = name, setup, door, dos_line


def full_table(case, directory, side):
    write(os.path.join(directory, "duvor.dat"), usage_file(board_table(500)))


def on_small_disk(case, directory, side):
    """The directory on a disk with 60 KB of room beside DUVOR.EXE, and as
    much on the Linux side (a filler in place of DUVOR.EXE): a 500-door
    report no longer fits. Where no disk can be mounted, the case is marked
    and skipped."""
    if not case.drive.small_disk(directory, (case.exe_size + 4095) // 4096 * 4096 + 60 * 1024):
        write(os.path.join(directory, "NO_SMALL_DISK"), b"")
        return False
    if not os.path.exists(os.path.join(directory, "DUVOR.EXE")):
        write(os.path.join(directory, "FILLER"), bytes(case.exe_size))
    return True


def full_table_on_a_full_disk(case, directory, side):
    on_small_disk(case, directory, side)
    full_table(case, directory, side)


def eighty_five_doors_on_a_full_disk(case, directory, side):
    """85 doors (4080 bytes: a new door's record crosses the page at 4096)
    on a small disk filled to its last byte."""
    on_small_disk(case, directory, side)
    write(os.path.join(directory, "duvor.dat"), usage_file((f"DOOR{i}", i + 1) for i in range(85)))
    fill(os.path.join(directory, "FULL"))


def read_only_usage_file(case, directory, side):
    """A usage file the program may not write: on DOS's side the directory
    is a disk mounted read-only (DOS then refuses the open for writing, as
    for ATTRIB +R, which DOSBox's drives ignore); on Linux's the file's mode."""
    if side == "linux":
        os.chmod(os.path.join(directory, "duvor.dat"), 0o444)
    elif on_small_disk(case, directory, side):
        subprocess.run(["mount", "-o", "remount,ro", directory], check=True)


def remove_configuration(case, directory, side):
    for name in ("DUVOR.CFG", "duvor.cfg"):
        if os.path.exists(os.path.join(directory, name)):
            os.remove(os.path.join(directory, name))


def configuration(text):
    def setup(case, directory, side):
        write(os.path.join(directory, "duvor.cfg"), config(text.format(case=case.number)))
    return setup


def with_directories(path, then):
    def setup(case, directory, side):
        os.makedirs(os.path.join(directory, path), exist_ok=True)
        then(case, directory, side)
    return setup


def damage_usage_file(case, directory, side):
    append(os.path.join(directory, "duvor.dat"), b"xx")


LONG_PATH = "LPXXXXXX\\D2345678\\D2345678\\D2345678\\D2345678\\D2345678"
FAULTS = [
    Fault("missing configuration", remove_configuration),
    Fault("damaged usage file", damage_usage_file),
    Fault("missing report directory", configuration("C:\\NODIR\\R.TXT")),
    Fault("a full table and a new door", full_table),
    Fault("a full table and a known door", full_table, door="DOOR499"),
    Fault("a full disk", full_table_on_a_full_disk, door="DOOR7"),
    Fault("a new door's record on a full disk", eighty_five_doors_on_a_full_disk, door="NEWDOOR"),
    Fault("a read-only usage file", read_only_usage_file, dos_line="Runtime error 005 at 0001:0007."),
    Fault("the report path names the program", configuration("DUVOR.EXE"),
          dos_line="Runtime error 005 at 0003:0010."),
    Fault("the report named like the usage file elsewhere",
          with_directories("SUB", configuration("C:\\F{case}\\SUB\\DUVOR.DAT")),
          dos_line="Runtime error 005 at 0003:0010."),
    Fault("a report name DOS will not make", configuration(" R.TXT"), dos_line="Runtime error 002 at 0003:0010."),
    Fault("the usage file's name with a dot behind", configuration("DUVOR.DAT."),
          dos_line="Runtime error 005 at 0003:0010."),
    Fault("a report whose work file's full name is past DOS's 67 bytes",
          with_directories(LONG_PATH.replace("\\", "/"), configuration(LONG_PATH + "\\A.TXT")), door="ARENA"),
]


class FaultCase:
    """What a Fault's setup is given: the case's number, and the drive whose
    small disks it may mount."""

    def __init__(self, number, drive, exe_size):
        self.number, self.drive, self.exe_size = number, drive, exe_size


# Sysop mode through the BIOS keyboard: KEYS.EXE puts the keys in the BIOS
# buffer (INT 16h 05h, at most 15), runs DUVOR.EXE and keeps text memory
# (4000 bytes: a byte, then its attribute, for each cell) and a line of what
# the program left: its exit status, the cursor, whether INT 1Bh, 23h and 24h
# and DOS's Ctrl-C check are as before; then a line with the stack's depth.
#   (session, KEYS.EXE's arguments after the screen file: BIOS key words)
SESSIONS = [
    ("menu", "1071"),                                      # q
    ("define", "2064 1C0D 1071"),                          # d, Enter: the default path, q
    ("specific", "1F73 1579 316E 1071"),                   # s, y for ARENA, n for MOTH, q
    ("kill", "256B 316E 1579 1071"),                       # k, n: keep ARENA, y: kill MOTH, q
    ("install", "2F76 1C0D 1C0D 1579 316E 1071"),          # v, Enter, Enter, y for ARENA, n for MOTH, q
    ("break key", "B9"),                                   # INT 1Bh half a second in
    ("break in the buffer", "0000"),                       # the word the BIOS stores for Ctrl-Break
    ("reset all of 500 doors", "1372 2D78 1071"),          # r, x after the count, q
    ("specific reset of 500 doors", "1F73 316E*499 1579 1071"),  # s, n for 499, y for the last, q
    ("kill 250 of 500 doors", "256B 1579*250 316E*250 1071"),    # k, y for 250, n for 250, q
    ("a fatal stop in R", "1372 2D78 1071"),  # r on 500 doors and a partial record: stops at its read
    ("kill all of 500 doors", "256B 1579*500 1071"),             # k, y for every door, q
]
CLEAN_END = "exit=0 cursor=9,0 vectors=same breakcheck=same"
MENU = ["Zozodurezov - Revurididadizedudi v1.0", "", "<V>ery very very quick install", "<R>eset All Doors",
        "<K>ill a door", "<S>pecific reset", "<D>efine output file <-- Do this now!", "<Q>uit", "Your choice: Q"]


def row(cells, r):
    return bytes(cells[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip()


def colours(cells, r, n):
    return "".join("%X" % (cells[r * 160 + 2 * c + 1] & 0x7F) for c in range(n))


class DosTest(unittest.TestCase):
    maxDiff = None

    def test_images_fit_their_code_segment_and_duvor_has_no_x87_instruction(self):
        for image in ["DUVOR", "DUVORSYS"] + dos_test_programs():
            elf = os.path.join(BUILD, f"{image}.elf")
            code, data = check_start_8086.symbol(elf, "duvor_code_size"), check_start_8086.symbol(elf, "__bss_end")
            size = os.path.getsize(os.path.join(BUILD, f"{image}.EXE"))
            print(f"{image}.EXE: {size} bytes, code {code}, static data {data}")
            self.assertLessEqual(code, CODE_SEGMENT, image)
        for image in ("DUVOR", "DUVORSYS"):
            listing = subprocess.run(["objdump", "-d", "-m", "i8086", os.path.join(BUILD, f"{image}.elf")],
                                     check=True, stdout=subprocess.PIPE, text=True).stdout
            # The mnemonic follows a tab; an address such as fadd: is no instruction.
            x87 = [line for line in listing.splitlines() if re.search(r"\tf(ld|st|add|mul|div|ild|ist)", line)]
            self.assertEqual(x87, [], f"{image}.elf uses the floating point unit")

    def test_unit_test_programs_pass(self):
        drive = Drive(self)
        programs = dos_test_programs()
        self.assertTrue(programs)
        lines = ["@echo off", "ver > VER.TXT"]
        for program in programs:
            shutil.copy(os.path.join(BUILD, f"{program}.EXE"), drive.c)
            lines.append(f"{program}.EXE {program}.TXT > {program}.OUT")
        drive.batch(lines)
        drive.run()
        if os.path.exists(drive.path("VER.TXT")):
            print("\n".join(line for line in read(drive.path("VER.TXT")).decode("cp437").replace("\r", "").split("\n")
                            if line))
        failed = []
        for program in programs:
            result = drive.path(f"{program}.TXT")
            output = drive.path(f"{program}.OUT")
            text = read(result).decode("cp437") if os.path.exists(result) else ""
            said = read(output).decode("cp437") if os.path.exists(output) else ""
            text_lines = text.split("\n")
            if text_lines and text_lines[-1] == "":
                text_lines.pop()
            closing = text_lines[-1].replace("\r", "") if text_lines else ""
            # The most heap in use at once and the deepest stack, over all its tests.
            figures = re.findall(r"^  heap: \d+ in use, (\d+) at most, of (\d+); stack: (\d+) at most, of (\d+)",
                                 said.replace("\r", ""), re.M)
            line = f"{program}: {closing or 'no result'}"
            if figures:
                line += " (heap {0} of {1}, stack {2} of {3})".format(*figures[-1])
            print(line)
            for noted in text_lines:
                if re.match(r"(FAILED|skipped|  )", noted):
                    print(noted.rstrip("\r"))
            if not re.fullmatch(r"[1-9][0-9]* passed, 0 failed", closing):
                failed.append(program)
                print("\n".join(said.rstrip("\n").split("\n")[-5:]))
        self.assertEqual(failed, [], "DOS unit tests failed")

    def test_runtime_stop_ends_through_the_fatal_stop(self):
        """RSTOP.EXE meets a failed library check (abort): the runtime's own
        stop runs the cleanup and the exit hook, writes the message and ends
        with ERRORLEVEL 201, no more."""
        drive = Drive(self)
        shutil.copy(os.path.join(BUILD, "RSTOP.EXE"), drive.c)
        drive.batch(["@echo off", "RSTOP.EXE > RSTOP.OUT",
                     "if errorlevel 201 echo code 201 > RSTOP.LVL",
                     "if errorlevel 202 echo code 202 >> RSTOP.LVL"])
        drive.run()
        self.assertEqual(read(drive.path("RSTOP.OUT")),
                         b"cleanup\r\nexit hook\r\nRuntime error 201 at 0008:0002.\r\n")
        self.assertEqual(read(drive.path("RSTOP.LVL")).replace(b"\r", b"").replace(b" ", b""), b"code201\n")

    def test_start_checks_the_processor_and_dos_first(self):
        """The start-up's checks, each made to fail by the symbols a test image
        links: one line saying what the program needs and the check's own
        ERRORLEVEL, and main never runs; DOSBox's 386 with DOS 3.30 passes
        (3.29 does not)."""
        needs_386 = b"DUVOR needs an 80386 or better.\r\n"
        needs_dos = b"DUVOR needs DOS 3.3 or later.\r\n"
        cases = [("CHKOK", b"main ran\r\n", 0), ("CHK86", needs_386, 204), ("CHK286", needs_386, 204),
                 ("CHKDOS32", needs_dos, 205), ("CHKDOS29", needs_dos, 205)]
        drive = Drive(self)
        lines = ["@echo off"]
        for image, _, code in cases:
            shutil.copy(os.path.join(BUILD, f"{image}.EXE"), drive.c)
            lines += [f"{image}.EXE > {image}.OUT", f"if errorlevel {code} echo at least {code} > {image}.LVL",
                      f"if errorlevel {code + 1} echo more >> {image}.LVL"]
        drive.batch(lines)
        drive.run()
        for image, said, code in cases:
            with self.subTest(image=image):
                self.assertEqual(read(drive.path(f"{image}.OUT")), said)
                self.assertEqual(read(drive.path(f"{image}.LVL")).replace(b"\r", b"").rstrip(b" \n"),
                                 f"at least {code}".encode())

    def test_start_checks_are_8086_code(self):
        """scripts/check_start_8086.py passes DUVOR.EXE's checks, and refuses
        each 386 (or 186, 286) instruction put into an 8086 listing."""
        checked = subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "check_start_8086.py"),
                                  os.path.join(BUILD, "DUVOR.elf")], stdout=subprocess.PIPE, text=True)
        print(checked.stdout, end="")
        self.assertEqual(checked.returncode, 0)
        self.assertRegex(checked.stdout, r": [1-9][0-9]* instructions from _start")
        clean = ("       0:\t9c                   \tpushf\n"
                 "       1:\t59                   \tpop    %cx\n"
                 "       2:\t25 ff 0f             \tand    $0xfff,%ax\n"
                 "       5:\t2e a3 79 00          \tmov    %ax,%cs:0x79\n"
                 "       9:\td1 e0                \tshl    %ax\n"
                 "       b:\tcd 21                \tint    $0x21\n")
        self.assertEqual(check_start_8086.problems(clean), ([], 6))
        foreign = [
            ("66 0f b7 e4          \tmovzwl %sp,%esp", "operand-size prefix"),
            ("66                   \tdata32", "operand-size prefix"),
            ("67 8b 00             \tmov    (%eax),%ax", "address-size prefix"),
            ("8b c0                \tmov    %eax,%eax", "the register %eax"),
            ("64 8b 07             \tmov    %fs:(%bx),%ax", "FS override"),
            ("8e e8                \tmov    %ax,%gs", "the register %gs"),
            ("60                   \tpusha", "pusha"),
            ("6a 01                \tpush   $0x1", "push of an immediate"),
            ("c1 e0 04             \tshl    $0x4,%ax", "shift by an immediate"),
            ("c8 02 00 00          \tenter  $0x2,$0x0", "enter"),
            ("c9                   \tleave", "leave"),
            ("62 07                \tbound  %ax,(%bx)", "bound"),
            ("0f 94 c0             \tsete   %al", "two-byte (0x0F) opcode"),
            ("2e 0f b6 07          \tmovzbw %cs:(%bx),%ax", "two-byte (0x0F) opcode"),
        ]
        for line, why in foreign:
            with self.subTest(line=line):
                found, count = check_start_8086.problems(clean + f"       d:\t{line}\n")
                self.assertEqual(count, 7)
                self.assertEqual(len(found), 1, found)
                self.assertIn(why, found[0])

    def test_door_starts_count_as_on_linux(self):
        """Door starts as a host makes them: each door's batch file begins
        with the quick install's lines and goes on with the door's own. Every
        other start comes from drive D: (another directory), where the lines
        must change the drive as well as the directory."""
        drive = Drive(self)
        names = ["Space Trader", "ARENA", "arena", "Tale of the Glass Harbor Deluxe Edition 2"]
        starts = [0, 1, 1, 2, 0, 3, 1, 0, 2, 0]
        os.makedirs(drive.path("BBS", "COUNTER"))
        os.makedirs(drive.path("VADV", "DOORS"))
        shutil.copy(os.path.join(BUILD, "DUVOR.EXE"), drive.path("BBS", "COUNTER", "DUVOR.EXE"))
        write(drive.path("BBS", "COUNTER", "DUVOR.CFG"), config("C:\\BBS\\DOORFREQ.TXT"))
        host = os.path.join(drive.work, "D", "HOST")
        os.makedirs(host)
        for i, name in enumerate(names):
            write(drive.path("VADV", "DOORS", f"DOOR{i}.BAT"), install_lines("C:\\BBS\\COUNTER", name) + b"CD \\VADV\r\n")
        lines = ["@echo off", f'mount d "{drive.work}/D"', "C:"]
        for n, door in enumerate(starts):
            if n % 2 == 1:
                lines += ["D:", "CD \\HOST"]
            lines += ["CD C:\\VADV", f"CALL C:\\VADV\\DOORS\\DOOR{door}.BAT",
                      f"if errorlevel 1 echo door {door}: errorlevel >> C:\\ERRORS.TXT"]
        drive.batch(lines)
        print("a door's batch file:", read(drive.path("VADV", "DOORS", "DOOR0.BAT")))
        start = time.monotonic()
        drive.run()
        print(f"{len(starts)} door starts in DOSBox: {time.monotonic() - start:.2f} s")
        errors = drive.path("ERRORS.TXT")
        self.assertEqual(read(errors) if os.path.exists(errors) else b"", b"")
        self.assertEqual(os.listdir(host), [], "a start from drive D: left files there")

        # The same starts on Linux, from the program's directory.
        linux = os.path.join(drive.work, "linux")
        os.makedirs(linux)
        write(os.path.join(linux, "duvor.cfg"), config("DOORFREQ.TXT"))
        for door in starts:
            # The door's words, as the batch line gives them.
            subprocess.run([LINUX] + names[door].split(), cwd=linux, check=True, stdin=subprocess.DEVNULL)
        usage = dos_name(drive.path("BBS", "COUNTER"), "duvor.dat")
        self.assertIsNotNone(usage)
        self.assertEqual(read(usage), read(os.path.join(linux, "duvor.dat")))
        self.assertEqual(read(drive.path("BBS", "DOORFREQ.TXT")), read(os.path.join(linux, "DOORFREQ.TXT")))
        self.assertEqual(temporary_files(drive.path("BBS")) + temporary_files(drive.path("BBS", "COUNTER")), [],
                         "a temporary file was left")
        print(f"usage file ({os.path.getsize(usage)} bytes) and report "
              f"({os.path.getsize(drive.path('BBS', 'DOORFREQ.TXT'))} bytes) are those of the Linux build")

    def test_faults_end_as_on_linux(self):
        drive = Drive(self)
        linux = os.path.join(drive.work, "linux")
        exe = os.path.join(BUILD, "DUVOR.EXE")
        exe_size = os.path.getsize(exe)
        lines = ["@echo off"]
        for i, fault in enumerate(FAULTS):
            dos_dir, linux_dir = drive.path(f"F{i}"), os.path.join(linux, f"f{i}")
            os.makedirs(dos_dir)
            os.makedirs(linux_dir)
            shutil.copy(exe, dos_dir)
            for directory, side in ((dos_dir, "dos"), (linux_dir, "linux")):
                write(os.path.join(directory, "duvor.cfg"), config("R.TXT"))
                write(os.path.join(directory, "duvor.dat"), record("ARENA", 1))
                fault.setup(FaultCase(i, drive, exe_size), directory, side)
            # What it says and its ERRORLEVEL go to C:\, which a case may not make read-only.
            lines += [f"CD \\F{i}", f"DUVOR.EXE {fault.door or 'ARENA'} > C:\\OUT{i}.TXT"]
            lines += [f"if errorlevel {level} goto L{i}_{level}" for level in range(255, 0, -1)]
            lines += [f"echo 0 > C:\\LEVEL{i}.TXT", f"goto N{i}"]
            for level in range(255, 0, -1):
                lines += [f":L{i}_{level}", f"echo {level} > C:\\LEVEL{i}.TXT", f"goto N{i}"]
            lines += [f":N{i}", "CD \\"]
        drive.batch(lines)
        drive.run()
        for i, fault in enumerate(FAULTS):
            with self.subTest(fault.name):
                dos_dir, linux_dir = drive.path(f"F{i}"), os.path.join(linux, f"f{i}")
                if any(os.path.exists(os.path.join(d, "NO_SMALL_DISK")) for d in (dos_dir, linux_dir)):
                    print(f"{fault.name}: skipped, no small file system can be mounted here")
                    continue
                run = subprocess.run([LINUX, fault.door or "ARENA"], cwd=linux_dir, stdout=subprocess.PIPE,
                                     stdin=subprocess.DEVNULL)
                linux_line, linux_status = run.stdout.rstrip(b"\n"), run.returncode
                dos_line = read(drive.path(f"OUT{i}.TXT")).rstrip(b"\n")
                dos_status = int(re.sub(rb"[ \r\n]", b"", read(drive.path(f"LEVEL{i}.TXT"))))
                print(f"{fault.name}: DOS {dos_status} {dos_line!r}, Linux {linux_status} {linux_line!r}")
                if fault.dos_line is not None:
                    self.assertEqual((dos_line, dos_status),
                                     (fault.dos_line.encode() + b"\r", int(fault.dos_line[14:17])),
                                     f"{fault.name}: DOS should say {fault.dos_line}")
                else:
                    self.assertEqual((dos_status, dos_line), (linux_status, linux_line),
                                     f"{fault.name}: the DOS build differs from the Linux build")
                    # A case of the default door is a fault: it must not end well.
                    self.assertTrue(linux_status != 0 or fault.door, f"{fault.name}: ended with 0")
                usage = dos_name(dos_dir, "duvor.dat")
                self.assertIsNotNone(usage, fault.name)
                self.assertEqual(read(usage), read(os.path.join(linux_dir, "duvor.dat")), fault.name)
                self.assertIsNone(dos_name(dos_dir, "duvor.lck"), f"{fault.name}: the lock directory was left")
                self.assertEqual(temporary_files(dos_dir), [], f"{fault.name}: a temporary file was left")
                reports = [os.path.join(d, "R.TXT") for d in (dos_dir, linux_dir)]
                if any(os.path.exists(report) for report in reports):
                    self.assertEqual(read(reports[0]), read(reports[1]), fault.name)
                    print(f"  report ({os.path.getsize(reports[1])} bytes) as on Linux")

    def test_a_host_that_leaves_few_handles_or_little_memory(self):
        """A host stays resident while it runs a door: it may hold files open
        (HOLD.EXE keeps 18, where a child's table of 20 then has none left)
        and leave little memory (LOADFIX takes it, step by step). Every start
        either counts as on Linux, or, short of memory, ends with 203 and its
        line and changes nothing; none fails without a word while DOS can
        load the program at all."""
        drive = Drive(self)
        linux = os.path.join(drive.work, "linux")
        shutil.copy(os.path.join(BUILD, "DUVOR.EXE"), drive.c)
        shutil.copy(os.path.join(BUILD, "HOLD.EXE"), drive.c)
        held = [0, 18]
        # The least DOS must have free to load it: the image, the header's
        # least memory behind it, and the PSP.
        header = read(os.path.join(BUILD, "DUVOR.EXE"))[:32]
        pages, last, least = (int.from_bytes(header[k:k + 2], "little") for k in (4, 2, 10))
        loads_from = (pages - 1) * 512 + (last or 512) - 32 + 16 * least + 256
        print(f"DOS loads DUVOR.EXE with {loads_from} bytes free ({loads_from / 1024:.1f} KB)")
        taken = list(range(535, 595))
        boards = {50: taken, 500: taken}
        cases = [(f"H{n}", 10, n, None, 0) for n in held]
        cases += [(f"M{size}_{k}", size, None, k, 0) for size, ks in boards.items() for k in ks]
        # Around the 500-door board's edge, the environment made longer by a
        # few paragraphs at a time, so that the heap runs out at every step
        # of the run in turn: in the report, in the lock's release.
        cases += [(f"P{pad}_{k}", 500, None, k, pad) for pad in (48, 96, 144, 192, 240, 288, 336)
                  for k in range(540, 551)]
        lines = ["@echo off"]
        for name, size, hold, loadfix, pad in cases:
            directory = drive.path(name)
            os.makedirs(directory)
            write(os.path.join(directory, "duvor.cfg"), config("R.TXT"))
            write(os.path.join(directory, "duvor.dat"), usage_file([(d, u) for d, u, _ in board_table(size)]))
            lines += [f"CD \\{name}"]
            if hold is not None:
                lines += [f"C:\\HOLD.EXE {hold} C:\\{name}\\HOLD.TXT C:\\DUVOR.EXE DOOR1 > OUT.TXT"]
            else:
                if pad:
                    lines += [f"set PAD={'P' * pad}"]
                lines += [f"loadfix -{loadfix} > NUL", "mem > MEM.TXT", "C:\\DUVOR.EXE DOOR1 > OUT.TXT"]
                if pad:
                    lines += ["set PAD="]
                lines += [f"if errorlevel {level} goto L{name}_{level}" for level in (203, 1)]
                lines += ["echo 0 > LEVEL.TXT", f"goto N{name}"]
                for level in (203, 1):
                    lines += [f":L{name}_{level}", f"echo {level} > LEVEL.TXT", f"goto N{name}"]
                lines += [f":N{name}", "loadfix -f > NUL"]
            lines += ["CD \\"]
        drive.batch(lines)
        drive.run()
        least_counted = {}
        for name, size, hold, loadfix, pad in cases:
            with self.subTest(name):
                directory = drive.path(name)
                before = usage_file([(d, u) for d, u, _ in board_table(size)])
                linux_dir = os.path.join(linux, name)
                os.makedirs(linux_dir)
                write(os.path.join(linux_dir, "duvor.cfg"), config("R.TXT"))
                write(os.path.join(linux_dir, "duvor.dat"), before)
                self.assertEqual(subprocess.run([LINUX, "DOOR1"], cwd=linux_dir, stdin=subprocess.DEVNULL).returncode, 0)
                usage = read(dos_name(directory, "duvor.dat"))
                said = read(os.path.join(directory, "OUT.TXT"))
                report = dos_name(directory, "R.TXT")
                self.assertIsNone(dos_name(directory, "duvor.lck"), "the lock directory was left")
                self.assertEqual(temporary_files(directory), [], "a temporary file was left")
                if hold is not None:
                    self.assertEqual(read(os.path.join(directory, "HOLD.TXT")), b"exit=0\r\n", said)
                    self.assertEqual(usage, read(os.path.join(linux_dir, "duvor.dat")))
                    self.assertIsNotNone(report)
                    self.assertEqual(read(report), read(os.path.join(linux_dir, "R.TXT")))
                    continue
                free = int(re.search(rb"(\d+) Kb free conventional", read(os.path.join(directory, "MEM.TXT"))).group(1))
                status = int(read(os.path.join(directory, "LEVEL.TXT")).strip())
                print(f"{size} doors, {free} KB free{f', {pad} bytes of environment more' if pad else ''}: "
                      f"status {status} {said.strip()!r}")
                if free * 1024 < loads_from:
                    continue  # DOS does not load it: nothing can be said
                if status == 0:
                    self.assertEqual(said, b"")
                    self.assertEqual(usage, read(os.path.join(linux_dir, "duvor.dat")))
                    self.assertIsNotNone(report)
                    self.assertEqual(read(report), read(os.path.join(linux_dir, "R.TXT")))
                    if not pad:
                        least_counted[size] = min(free, least_counted.get(size, free))
                else:
                    self.assertEqual((status, said), (203, b"Runtime error 203 at 0008:0001.\r\n"))
                    self.assertEqual(usage, before, "a start that stopped with 203 changed duvor.dat")
                    self.assertIsNone(report)
        print(f"the least free memory that counted, in KB: {least_counted}")
        # Measured: a 50-door board counts with 59 KB free, a 500-door board with 86 KB.
        self.assertLessEqual(least_counted.get(50, 999), 60)
        self.assertLessEqual(least_counted.get(500, 999), 86)
        self.assertLess(least_counted.get(50, 999), least_counted.get(500, 999))

    def test_sysop_image_damaged_or_short_of_memory(self):
        """Without arguments the image DOS loads starts the sysop image that
        its file holds behind it. One that is cut off, changed or of
        another size ends with 11, and too little memory for it with 203,
        each with its line and before anything is changed; the image DOS
        loads still counts without it, and a host that holds 18 files open
        leaves it room for its own file. LOADFIX steps show the least free
        memory with which the menu starts (KEYS.EXE says what DOS had free
        for it); below that, every step ends with one of the two 203s."""
        drive = Drive(self)
        exe = read(os.path.join(BUILD, "DUVOR.EXE"))
        first = dos_images.header_size(exe)
        self.assertGreater(len(exe), first + 32, "DUVOR.EXE has no second image")
        other_size = bytearray(exe)
        other_size[first + 4] += 1  # one page more than the build made
        changed = bytearray(exe)
        changed[first + (len(exe) - first) // 2] ^= 0x40
        damaged = [("CUT", exe[:first]), ("HALF", exe[:first + (len(exe) - first) // 2]),
                   ("SIZE", bytes(other_size)), ("BYTE", bytes(changed))]
        shutil.copy(os.path.join(BUILD, "KEYS.EXE"), drive.c)
        before = usage_file([("ARENA", 2, "1/1/2000"), ("MOTH", 7, "1/2/2000")])
        taken = list(range(455, 500))
        lines = ["@echo off"]
        for name, data in damaged:
            os.makedirs(drive.path(name))
            write(drive.path(name, "DUVOR.EXE"), data)
            write(drive.path(name, "duvor.dat"), before)
            lines += [f"CD \\{name}", "cls", f"C:\\KEYS.EXE C:\\{name}.BIN B20"]
        # Under a host that holds 18 files open: the program's own file is
        # opened beyond the 20 handles it inherits.
        shutil.copy(os.path.join(BUILD, "HOLD.EXE"), drive.c)
        os.makedirs(drive.path("HELD"))
        write(drive.path("HELD", "DUVOR.EXE"), exe)
        write(drive.path("HELD", "duvor.dat"), before)
        lines += ["CD \\HELD", "cls", "C:\\HOLD.EXE 18 C:\\HELD.TXT C:\\KEYS.EXE C:\\HELD.BIN 1071"]
        os.makedirs(drive.path("CUTCOUNT"))
        write(drive.path("CUTCOUNT", "DUVOR.EXE"), exe[:first])
        write(drive.path("CUTCOUNT", "duvor.dat"), before)
        write(drive.path("CUTCOUNT", "duvor.cfg"), config("R.TXT"))
        lines += ["CD \\CUTCOUNT", "DUVOR.EXE ARENA > OUT.TXT", "if errorlevel 1 echo failed > LEVEL.TXT"]
        for k in taken:
            os.makedirs(drive.path(f"M{k}"))
            write(drive.path(f"M{k}", "DUVOR.EXE"), exe)
            write(drive.path(f"M{k}", "duvor.dat"), before)
            lines += [f"CD \\M{k}", f"loadfix -{k} > NUL", "cls", f"C:\\KEYS.EXE C:\\M{k}.BIN B20", "loadfix -f > NUL"]
        lines += ["CD \\"]
        drive.batch(lines)
        drive.run()

        def ended(name):
            data = read(drive.path(f"{name}.BIN"))
            tail = data[4000:].decode().splitlines()
            said = [row(data, r) for r in range(25) if row(data, r).startswith("Runtime error")]
            return tail[0].split()[0], tail[0].split()[2], said, int(tail[2].removeprefix("free="))

        for name, _ in damaged:
            with self.subTest(name):
                status, vectors, said, _ = ended(name)
                self.assertEqual((status, vectors, said), ("exit=11", "vectors=same", ["Runtime error 011 at 0008:0007."]))
                self.assertEqual(read(drive.path(name, "duvor.dat")), before)
        held = read(drive.path("HELD.BIN"))
        self.assertEqual((read(drive.path("HELD.TXT")), row(held, 0), held[4000:].decode().splitlines()[0].strip()),
                         (b"exit=0\r\n", MENU[0], CLEAN_END), "sysop mode under a host that holds 18 files")
        # DOSBox's shell makes the redirection's file even where the condition fails.
        self.assertNotIn(b"failed", read(drive.path("CUTCOUNT", "LEVEL.TXT")), read(drive.path("CUTCOUNT", "OUT.TXT")))
        linux = os.path.join(drive.work, "linux")
        os.makedirs(linux)
        write(os.path.join(linux, "duvor.dat"), before)
        write(os.path.join(linux, "duvor.cfg"), config("R.TXT"))
        subprocess.run([LINUX, "ARENA"], cwd=linux, check=True, stdin=subprocess.DEVNULL)
        self.assertEqual(read(dos_name(drive.path("CUTCOUNT"), "duvor.dat")), read(os.path.join(linux, "duvor.dat")))

        # As free memory grows: the loader's 203, then (perhaps) the sysop
        # image's own heap's, then the menu, which the break ends (255).
        outcomes = {"Runtime error 203 at 0008:0008.": 0, "Runtime error 203 at 0008:0001.": 1}
        steps = []
        for k in taken:
            if not os.path.exists(drive.path(f"M{k}.BIN")):
                continue  # too little memory for DOS to load DUVOR.EXE: KEYS.EXE says nothing
            status, vectors, said, free = ended(f"M{k}")
            self.assertEqual(vectors, "vectors=same", k)
            self.assertEqual(read(drive.path(f"M{k}", "duvor.dat")), before, k)
            if status == "exit=203":
                self.assertEqual(len(said), 1, k)
                steps.append((free, outcomes[said[0]]))
            else:
                self.assertEqual((status, said), ("exit=255", []), k)
                self.assertEqual(row(read(drive.path(f"M{k}.BIN")), 0), MENU[0], k)
                steps.append((free, 2))
        steps.sort()
        print(f"sysop mode by free memory (bytes, 0: no room for the image, 1: for its heap, 2: the menu): {steps}")
        self.assertEqual([outcome for _, outcome in steps], sorted(outcome for _, outcome in steps))
        self.assertEqual((steps[0][1], steps[-1][1]), (0, 2), "the steps do not cross the edge")
        least = min(free for free, outcome in steps if outcome == 2)
        print(f"the menu starts with {least} bytes ({least / 1024:.1f} KB) free for it")
        self.assertLessEqual(least, 85 * 1024)

    def test_sysop_mode_through_the_bios_keyboard(self):
        drive = Drive(self)
        counter = drive.path("BBS", "COUNTER")
        os.makedirs(counter)
        os.makedirs(drive.path("VA", "TXT"))
        os.makedirs(drive.path("VADV", "DOORS"))
        shutil.copy(os.path.join(BUILD, "DUVOR.EXE"), counter)
        shutil.copy(os.path.join(BUILD, "KEYS.EXE"), drive.c)
        # Two doors: ARENA started twice, MOTH 7 times.
        write(os.path.join(counter, "duvor.dat"), usage_file([("ARENA", 2, "1/1/2000"), ("MOTH", 7, "1/2/2000")]))
        # The host's door list.
        write(drive.path("VADV", "DOORS.CFG"),
              b"".join(host_record(door, f"C:\\VADV\\DOORS\\{door}.BAT", b" " * 10) for door in ("ARENA", "MOTH")))
        for door in ("ARENA", "MOTH"):
            write(drive.path("VADV", "DOORS", f"{door}.BAT"), f"echo {door}\r\n".encode())
        lines = ["@echo off", "CD \\BBS\\COUNTER"]
        for i, (_, keys) in enumerate(SESSIONS):
            lines += [f"C:\\KEYS.EXE C:\\S{i}.BIN {keys}", f"if errorlevel 1 echo session {i}: errorlevel >> C:\\ERRORS.TXT"]
            if i == 1:
                lines.append("copy duvor.cfg C:\\CFG.TXT")
            if i == 2:
                lines.append("copy duvor.dat C:\\AFTER_S.DAT")
            if i == 3:
                lines.append("copy duvor.dat C:\\AFTER_K.DAT")
            # Each of the last three starts from the same 500 doors and keeps what it left.
            if i >= 7:
                lines.append(f"copy duvor.dat C:\\AFTER_{i}.DAT")
            if i >= 6:
                lines.append("copy C:\\FULL.DAT duvor.dat")
            if i == 9:
                lines.append("copy C:\\DAMAGED.DAT duvor.dat")
        drive.batch(lines)
        full = board_table(500)
        write(drive.path("FULL.DAT"), usage_file(full))
        write(drive.path("DAMAGED.DAT"), usage_file(full) + b"xyz")
        drive.run()
        errors = drive.path("ERRORS.TXT")
        self.assertEqual(read(errors) if os.path.exists(errors) else b"", b"")
        shutil.copy(drive.path("S0.BIN"), os.path.join(BUILD, "menu_screen.bin"))
        now = datetime.date.today()
        today = f"{now.month}/{now.day}/{now.year}"
        arena_lines = install_lines("C:\\BBS\\COUNTER", "ARENA")

        failed = []

        def screen(i):
            data = read(drive.path(f"S{i}.BIN"))
            return data[:4000], data[4000:].decode().splitlines()[0].strip()

        def stack(i):
            data = read(drive.path(f"S{i}.BIN"))
            return int(data[4000:].decode().splitlines()[1].strip().removeprefix("stack="))

        def expect(what, got, want):
            print(f"{what}: {got!r}" + ("" if got == want else f", expected {want!r}"))
            if got != want:
                failed.append(what)

        def records(name):
            path = dos_name(drive.c, name)
            data = read(path)
            if len(data) % RECORD_SIZE:
                failed.append(f"{name}: a partial record")
            return [tuple(door) for door in doors(data)]

        cells, tail = screen(0)
        expect("menu", [row(cells, r) for r in range(9)], MENU)
        # The title in the start-up colour; brackets green (2), letters light
        # green (A), the reminder red (4), the prompt light blue (9), its
        # colon blue (1), the choice light grey (7).
        expect("menu colours", [colours(cells, 0, 3), colours(cells, 2, 5), colours(cells, 6, 24),
                                colours(cells, 8, 14)],
               ["777", "2A2AA", "2A2AAAAAAAAAAAAAAAAAA444", "99999999999177"])
        expect("menu end", tail, CLEAN_END)
        cells, tail = screen(1)
        expect("D: duvor.cfg", read(drive.path("CFG.TXT")), b"C:\\VA\\TXT\\DOORFREQ.TXT\r\n")
        expect("D: the reminder is gone", row(cells, 6), "<D>efine output file")
        expect("S: ARENA reset, MOTH kept", records("AFTER_S.DAT"), [(0, today, "ARENA"), (7, "1/2/2000", "MOTH")])
        expect("K: MOTH killed", records("AFTER_K.DAT"), [(0, today, "ARENA")])
        expect("V: ARENA.BAT", read(drive.path("VADV", "DOORS", "ARENA.BAT")), arena_lines + b"echo ARENA\r\n")
        expect("V: MOTH.BAT", read(drive.path("VADV", "DOORS", "MOTH.BAT")), b"echo MOTH\r\n")
        for i in (5, 6):
            cells, tail = screen(i)
            expect(SESSIONS[i][0], (row(cells, 8), colours(cells, 8, 16), tail),
                   ("Your choice: ^C", "9999999999917777", "exit=255 cursor=9,0 vectors=same breakcheck=same"))
        full = [(uses, since, name) for name, uses, since in full]
        for i, name, want in (
                (7, "R: all 500 reset", [(0, today, f"DOOR{i}") for i in range(500)]),
                (8, "S: the last of 500 reset", full[:499] + [(0, today, "DOOR499")]),
                (9, "K: 250 of 500 removed", full[250:]),
                (11, "K: all 500 removed", [])):
            got = records(f"AFTER_{i}.DAT")
            expect(name + " (records, all as expected)", (len(got), got == want), (len(want), True))
            expect(name + ": the end", screen(i)[1], CLEAN_END)
        cells, tail = screen(10)
        expect("a fatal stop in R", (row(cells, 23), tail),
               ("Runtime error 100 at 0004:0003.", "exit=100 cursor=24,0 vectors=same breakcheck=same"))
        for i in range(len(SESSIONS)):
            if not screen(i)[1].endswith("vectors=same breakcheck=same"):
                failed.append(f"session {i}: vectors")
        # The program's own stack, read from its memory after each session:
        # it must stay well inside its 6 KB reserve (the runtime stops with
        # 202 when it reaches the heap).
        depths = [stack(i) for i in range(len(SESSIONS))]
        print(f"DUVOR.EXE's stack: at most {max(depths)} of 6144 bytes (sessions: {depths})")
        if not 0 < max(depths) <= 6144 - 1024:
            failed.append("the stack's depth")
        self.assertEqual(failed, [], "sysop mode differs")

        # The menu as DOSBox shows it, for the test log. No key: INT 1Bh ends
        # the program two seconds in, after the picture.
        if shutil.which("xvfb-run") and shutil.which("import"):
            shot = os.path.join(os.path.realpath(BUILD), "menu.png")
            drive.batch(["@echo off", "CD \\BBS\\COUNTER", "C:\\KEYS.EXE C:\\SHOT.BIN B40"])
            taken = subprocess.run(
                ["timeout", "60", "xvfb-run", "-a", "-s", "-screen 0 800x600x24", "bash", "-c",
                 f"dosbox -conf dosbox.conf -exit >/dev/null 2>&1 & sleep 1.5; import -window root '{shot}'; wait"],
                cwd=drive.work, env=dict(os.environ, SDL_AUDIODRIVER="dummy"), stdin=subprocess.DEVNULL)
            if taken.returncode == 0:
                print(f"screenshot of the menu: {shot}")


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    LINUX = os.path.abspath(sys.argv.pop(1))
    INSTALL_LINES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
