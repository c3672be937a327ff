#!/usr/bin/python3
"""DUVOR.EXE's door starts in two more DOS emulators: DOSBox-X and DOSBox as
the npm package `emulators` builds them for WebAssembly, run headless under
Node by tests/dos/emulators_run.mjs. From a board of 499 doors, a new door
(the 500th), a known door in other letters and a 501st are started one
after the other; after each start the usage file, the report, what the
program said and its ERRORLEVEL must be those of the Linux build after the
same starts, and at the end nothing may be left beside the program's files.
Then sysop mode, which loads the rest of the program from DUVOR.EXE, under
KEYS.EXE: the menu, Q, and a clean end.

    second_dos_test.py DUVOR.EXE LINUX_DUVOR NODE_MODULES

NODE_MODULES holds `emulators`. DUVOR_DOS_KEEP=1 keeps each run's drives
and the emulator's console, for a look after a failure.
"""

import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from byte_files import read, write  # noqa: E402
from usage_records import board_table, config, usage_file  # noqa: E402

from dos_drive import dos_name  # noqa: E402

DUVOR_EXE = None
LINUX = None
NODE_MODULES = None
RUNNER = os.path.join(HERE, "emulators_run.mjs")
RUN_SECONDS = 120
# Runs in which the emulator itself stopped (emulators_run.mjs's status 3)
# are run again, this many times at most, each said: DOSBox-X's WebAssembly
# threw at a program's end while a file the program wrote was still open
# (32 runs of 400 under Node 18), which the program's own close of its
# outputs ended (none in 400).
EMULATOR_TRIES = 3

BOARD = 499
# (what the start is, the door's words on the command line, the exit status
# the Linux build must give for it)
STARTS = [
    ("a new door, the 500th", ["Space", "Trader"], 0),
    ("a known door in other letters", ["door7"], 0),
    ("a 501st door", ["ARENA"], 8),
]
PROGRAM_FILES = {"DUVOR.EXE", "DUVOR.CFG", "DUVOR.DAT", "R.TXT"}

# Each emulator's name for emulators_run.mjs and how its DATE command takes
# a date.
EMULATORS = {
    "DOSBox-X": ("dosboxX", "{d.month:02}/{d.day:02}/{d.year}"),
    "DOSBox": ("dosbox", "{d.month:02}-{d.day:02}-{d.year}"),
}


def read_if_there(path):
    return read(path) if path is not None and os.path.exists(path) else None


def errorlevel_lines(target):
    """Batch lines that write the ERRORLEVEL left by the last program to
    `target`, as plain DOS can: one test for each value."""
    lines = [f"if errorlevel {level} goto L{target}_{level}" for level in range(255, 0, -1)]
    lines += [f"echo 0 > {target}", f"goto E{target}"]
    for level in range(255, 0, -1):
        lines += [f":L{target}_{level}", f"echo {level} > {target}", f"goto E{target}"]
    return lines + [f":E{target}"]


def first_difference(got, want):
    """None where the two are the same bytes, else where they part."""
    if got == want:
        return None
    if got is None or want is None:
        return "one is missing" if got is None else "there is none on Linux"
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return (f"from byte {at} on ({got[at:at + 16]!r} against {want[at:at + 16]!r}); "
            f"{len(got)} bytes against {len(want)}")


class Step:
    """What one start left: its exit status, what it said on standard output,
    the usage file and the report (None where there is none)."""

    def __init__(self, status, said, usage, report):
        self.status, self.said, self.usage, self.report = status, said, usage, report


class SecondDosTest(unittest.TestCase):
    maxDiff = None

    def work_directory(self):
        work = tempfile.mkdtemp(prefix="duvor-second-dos-")
        if os.environ.get("DUVOR_DOS_KEEP"):
            self.addCleanup(print, f"kept {work}")
        else:
            self.addCleanup(shutil.rmtree, work, True)
        return work

    def dos_starts(self, emulator, date_format, today, work):
        """The starts in the emulator: the Steps and the program's directory
        as the run left it."""
        drive, out = os.path.join(work, "drive"), os.path.join(work, "out")
        counter = os.path.join(drive, "COUNTER")
        os.makedirs(counter)
        shutil.copy(DUVOR_EXE, os.path.join(counter, "DUVOR.EXE"))
        write(os.path.join(counter, "DUVOR.CFG"), config("R.TXT"))
        write(os.path.join(counter, "DUVOR.DAT"), usage_file(board_table(BOARD)))
        # The emulators keep a clock of their own: today's date, as Linux has it.
        lines = ["@echo off", f"date {date_format.format(d=today)}", "CD \\COUNTER"]
        for i, (_, words, _) in enumerate(STARTS):
            step = f"C:\\S{i}"
            lines += [f"md {step}", f"DUVOR.EXE {' '.join(words)} > {step}\\SAID.TXT"]
            lines += errorlevel_lines(f"{step}\\LEVEL.TXT")
            lines += [f"copy DUVOR.DAT {step}\\DUVOR.DAT > NUL", f"if exist R.TXT copy R.TXT {step}\\R.TXT > NUL"]
        # Sysop mode, which loads the rest of the program from DUVOR.EXE:
        # KEYS.EXE (beside DUVOR.EXE in the build) types Q at the menu.
        shutil.copy(os.path.join(os.path.dirname(DUVOR_EXE), "KEYS.EXE"), drive)
        lines += ["C:\\KEYS.EXE C:\\MENU.BIN 1071", "CD \\"]
        write(os.path.join(drive, "RUN.BAT"), b"".join(line.encode() + b"\r\n" for line in lines))

        for _ in range(EMULATOR_TRIES):
            shutil.rmtree(out, ignore_errors=True)
            start = time.monotonic()
            with open(os.path.join(work, "console.log"), "wb") as log:
                run = subprocess.run(["node", RUNNER, NODE_MODULES, emulator, drive, out, str(RUN_SECONDS)],
                                     stdout=log, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                     timeout=RUN_SECONDS + 60)
            print(f"  the run took {time.monotonic() - start:.1f} s")
            if run.returncode != 3:
                break
            print(f"  {run.stderr.decode(errors='replace').strip().splitlines()[0][:200]}: once more")
        if run.returncode != 0:
            tail = read(os.path.join(work, "console.log"))[-2000:].decode("cp437", "replace")
            self.fail(f"{emulator}: {run.stderr.decode(errors='replace').strip()}\nthe console's end:\n{tail}")

        steps = []
        for i in range(len(STARTS)):
            step = os.path.join(out, f"S{i}")
            level = read_if_there(dos_name(step, "LEVEL.TXT"))
            self.assertIsNotNone(level, f"start {i}: no ERRORLEVEL written")
            steps.append(Step(int(level.strip()), read_if_there(dos_name(step, "SAID.TXT")),
                              read_if_there(dos_name(step, "DUVOR.DAT")), read_if_there(dos_name(step, "R.TXT"))))
        menu = read_if_there(dos_name(out, "MENU.BIN"))
        self.assertIsNotNone(menu, "sysop mode: KEYS.EXE wrote no screen")
        return steps, os.path.join(out, "COUNTER"), menu

    def linux_starts(self, work):
        directory = os.path.join(work, "linux")
        os.makedirs(directory)
        write(os.path.join(directory, "duvor.cfg"), config("R.TXT"))
        write(os.path.join(directory, "duvor.dat"), usage_file(board_table(BOARD)))
        steps = []
        for _, words, _ in STARTS:
            run = subprocess.run([LINUX] + words, cwd=directory, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            steps.append(Step(run.returncode, run.stdout, read(os.path.join(directory, "duvor.dat")),
                              read_if_there(os.path.join(directory, "R.TXT"))))
        return steps

    def check_emulator(self, title):
        emulator, date_format = EMULATORS[title]
        # Both sides must count on the same day: once more if the date
        # turned while they ran.
        for _ in range(2):
            work = self.work_directory()
            today = datetime.date.today()
            dos, counter, menu = self.dos_starts(emulator, date_format, today, work)
            linux = self.linux_starts(work)
            if datetime.date.today() == today:
                break
        for (what, words, status), d, lin in zip(STARTS, dos, linux):
            with self.subTest(what):
                self.assertEqual(lin.status, status, f"Linux: {what} should end with {status}")
                self.assertEqual((d.status, d.said), (lin.status, lin.said), f"{title}: {what}")
                self.assertIsNotNone(lin.report, f"Linux: {what}: no report")
                for name, got, want in (("usage file", d.usage, lin.usage), ("report", d.report, lin.report)):
                    self.assertIsNone(first_difference(got, want), f"{title}: {what}: the {name} differs")
                print(f"  {what} ({' '.join(words)}): status {d.status}, usage file ({len(d.usage)} bytes) "
                      f"and report ({len(d.report)} bytes) as on Linux")
        rows = [bytes(menu[r * 160:(r + 1) * 160:2]).decode("cp437").rstrip() for r in range(25)]
        tail = menu[4000:].decode().splitlines()[0].strip()
        self.assertIn("<Q>uit", rows, f"{title}: sysop mode's screen")
        self.assertEqual(tail, "exit=0 cursor=9,0 vectors=same breakcheck=same", f"{title}: sysop mode's end")
        print(f"  sysop mode: the menu, Q: {tail}")
        left = {entry.upper() for entry in os.listdir(counter)}
        self.assertEqual(left, PROGRAM_FILES, f"{title}: the program's directory after the starts")

    def test_dosbox_x(self):
        self.check_emulator("DOSBox-X")

    def test_dosbox(self):
        self.check_emulator("DOSBox")


if __name__ == "__main__":
    DUVOR_EXE = os.path.abspath(sys.argv.pop(1))
    LINUX = os.path.abspath(sys.argv.pop(1))
    NODE_MODULES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
