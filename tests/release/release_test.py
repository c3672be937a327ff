#!/usr/bin/python3
"""The archives scripts/release.sh makes, as a sysop gets them:

- two runs give the same bytes (the .deb as well), and each archive holds
  its files in order;
- DUVOR10.ZIP unpacked onto a fresh DOSBox drive counts a door start from
  the door's batch file and writes the report, and DOS's TYPE shows
  DUVOR.DOC as DOS text, byte for byte;
- FILE_ID.DIZ fits a file area's description (10 lines of 45 columns, CR LF)
  and SAMPLE.TXT is the program's report of the sample doors.

    release_test.py FIRST_OUT SECOND_OUT LINUX_DUVOR_INSTALL_LINES
"""

import hashlib
import io
import os
import sys
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "dos"))
from usage_records import config, records  # noqa: E402

import dos_test  # noqa: E402
from dos_drive import dos_name  # noqa: E402
from dos_test import Drive, read, write  # noqa: E402

FIRST = None
SECOND = None
ARCHIVES = {
    "DUVOR10.ZIP": ["DUVOR.EXE", "DUVOR.DOC", "FILE_ID.DIZ", "SAMPLE.TXT"],
    "DUVOR10W.ZIP": ["duvor.exe", "DUVOR.DOC", "FILE_ID.DIZ", "SAMPLE.TXT"],
}
THREE = os.path.join(HERE, "..", "data", "report_three.bin")


def member(archive, name):
    with zipfile.ZipFile(os.path.join(FIRST, archive)) as z:
        return z.read(name)


def report_head():
    """A report's first three lines: the box's top, the title and the
    columns' heads, the same in any report."""
    three = read(THREE)
    end = 0
    for _ in range(3):
        end = three.index(b"\r\n", end) + 2
    return three[:end]


def dos_text_faults(text):
    """Where `text` is not DOS text: code page 437's printable bytes, lines
    ended by CR LF and at most 79 columns."""
    faults = []
    lines = text.split(b"\r\n")
    if lines[-1] != b"":
        faults.append("the last line has no CR LF")
    for number, line in enumerate(lines[:-1], 1):
        if len(line) > 79:
            faults.append(f"line {number}: {len(line)} columns")
        for byte in line:
            if not (0x20 <= byte <= 0x7E or 0x80 <= byte <= 0xFE):
                faults.append(f"line {number}: byte {byte:02X}h")
    return faults


class Archives(unittest.TestCase):
    def test_two_runs_give_the_same_archives(self):
        for archive, names in ARCHIVES.items():
            sums = [hashlib.sha256(read(os.path.join(out, archive))).hexdigest() for out in (FIRST, SECOND)]
            print(f"{archive}: {sums[0]}")
            self.assertEqual(sums[0], sums[1], archive)
            with zipfile.ZipFile(os.path.join(FIRST, archive)) as z:
                self.assertEqual(z.namelist(), names, archive)
                for info in z.infolist():
                    self.assertEqual(info.extra, b"", info.filename)
                    self.assertEqual(info.date_time, (2026, 12, 25, 0, 0, 0), info.filename)
        # The package's times come from SOURCE_DATE_EPOCH, so it is the same too.
        sums = [hashlib.sha256(read(os.path.join(out, "duvor_1.0_amd64.deb"))).hexdigest() for out in (FIRST, SECOND)]
        print(f"duvor_1.0_amd64.deb: {sums[0]}")
        self.assertEqual(sums[0], sums[1], "duvor_1.0_amd64.deb")
        # The common files are the same in both archives.
        for name in ARCHIVES["DUVOR10.ZIP"][1:]:
            self.assertEqual(member("DUVOR10.ZIP", name), member("DUVOR10W.ZIP", name), name)

    def test_file_id_diz_fits_a_file_area(self):
        diz = member("DUVOR10.ZIP", "FILE_ID.DIZ")
        self.assertTrue(diz.endswith(b"\r\n"))
        lines = diz.split(b"\r\n")[:-1]
        self.assertLessEqual(len(lines), 10)
        self.assertTrue(lines[0].startswith(b"DUVOR 1.0"), lines[0])
        for line in lines:
            self.assertLessEqual(len(line), 45, line)
            self.assertTrue(all(0x20 <= byte <= 0x7E for byte in line), line)

    def test_sample_is_the_programs_report(self):
        sample = member("DUVOR10.ZIP", "SAMPLE.TXT")
        head = report_head()
        self.assertTrue(sample.startswith(head), sample[:len(head)])
        self.assertTrue(sample.endswith(b"\r\n"))
        for door in (b"Moth Hunt", b"Starwharf", b"Kelp Divers"):
            self.assertIn(door, sample)

    def test_dos_drive_counts_a_door_and_shows_the_manual(self):
        drive = Drive(self)
        counter = drive.path("BBS", "COUNTER")
        os.makedirs(counter)
        os.makedirs(drive.path("DOORS"))
        with zipfile.ZipFile(os.path.join(FIRST, "DUVOR10.ZIP")) as z:
            z.extractall(counter)
        write(os.path.join(counter, "DUVOR.CFG"), config("C:\\BBS\\DOORFREQ.TXT"))
        write(drive.path("DOORS", "KELP.BAT"),
              dos_test.install_lines("C:\\BBS\\COUNTER", "Kelp Divers") + b"echo Kelp Divers\r\n")
        drive.batch(["@echo off", "CD \\DOORS", "CALL C:\\DOORS\\KELP.BAT",
                     "if errorlevel 1 echo errorlevel >> C:\\ERRORS.TXT",
                     "C:", "CD \\BBS\\COUNTER", "TYPE DUVOR.DOC > C:\\SHOWN.TXT"])
        drive.run()

        errors = drive.path("ERRORS.TXT")
        # DOSBox's shell makes the file of a redirection even when the IF is false.
        self.assertEqual(read(errors) if os.path.exists(errors) else b"", b"")
        usage = dos_name(counter, "duvor.dat")
        self.assertIsNotNone(usage, os.listdir(counter))
        self.assertEqual(records(read(usage)), [("Kelp Divers", 1)])
        report = read(drive.path("BBS", "DOORFREQ.TXT"))
        self.assertIn(b"Kelp Divers", report)
        self.assertTrue(report.startswith(report_head()), report[:len(report_head())])

        shown = read(drive.path("SHOWN.TXT"))
        self.assertEqual(dos_text_faults(shown), [])
        self.assertEqual(shown, member("DUVOR10.ZIP", "DUVOR.DOC"))
        print(f"in DOSBox: Kelp Divers counted, report {len(report)} bytes, TYPE DUVOR.DOC {len(shown)} bytes")


if __name__ == "__main__":
    FIRST = os.path.abspath(sys.argv.pop(1))
    SECOND = os.path.abspath(sys.argv.pop(1))
    dos_test.INSTALL_LINES = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
