#!/usr/bin/python3
"""The Windows build's console under wine on a pseudo-terminal, read through
pyte: the title and menu in their colours, the cursor where the program's
stands, the line editor with its default, the configuration file written,
Ctrl-C an ordinary key, Q ending with 0; K replacing duvor.dat; code
page 437 glyphs in V's
question; and V run from a directory with a blank, whose batch line starts
the program by its short path, and cmd counting through it.

    windows_console_test.py /path/to/duvor.exe
"""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import host_record, record, records  # noqa: E402
from pty_session import Session

DUVOR_EXE = None


def windows_path(path):
    """The path under wine's drive Z:, which is the Unix root."""
    return "Z:" + path.replace("/", "\\")


class WindowsConsoleTest(unittest.TestCase):
    def directories(self):
        """A fresh directory and the data directory in it."""
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        work = os.path.join(temp.name, "data")
        os.makedirs(work)
        return temp.name, work

    def starter(self, root, program):
        """A script that starts `program` under wine without arguments, as
        Session starts a program."""
        starter = os.path.join(root, "start")
        with open(starter, "w") as script:
            script.write(f"#!/bin/sh\nexec wine '{program}'\n")
        os.chmod(starter, stat.S_IRWXU)
        return starter

    def wait_for_cursor(self, s, place):
        """The terminal's cursor at (row, column), counted from 0."""
        for _ in range(40):
            if (s.screen.cursor.y, s.screen.cursor.x) == place:
                return
            s.pump(0.05)
        self.assertEqual((s.screen.cursor.y, s.screen.cursor.x), place)

    def test_menu_line_editor_and_quit(self):
        root, work = self.directories()
        # The default report's directory, there: D says nothing of it.
        os.makedirs(os.path.join(os.environ["WINEPREFIX"], "drive_c", "VA", "TXT"), exist_ok=True)
        s = Session(self.starter(root, DUVOR_EXE), work)
        self.addCleanup(s.close)
        s.wait_for("Your choice:", seconds=60)
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.row(3), "<V>ery very very quick install")
        self.assertEqual(s.row(7), "<D>efine output file <-- Do this now!")
        line = s.screen.buffer[2]
        self.assertEqual((line[0].fg, line[1].fg, line[1].bold), ("green", "green", True))
        self.assertEqual(s.screen.buffer[6][21].fg, "red")
        self.wait_for_cursor(s, (8, 13))  # behind "Your choice: "
        s.type(b"\x03x")  # Ctrl-C and other keys choose nothing
        s.type(b"d")
        s.wait_for("Filename: C:\\VA\\TXT\\DOORFREQ.TXT", seconds=10)
        self.wait_for_cursor(s, (9, 32))
        s.type(b"\x7f\x7f\x7f")
        self.wait_for_cursor(s, (9, 29))
        self.assertEqual(s.row(10), "Filename: C:\\VA\\TXT\\DOORFREQ.")
        s.type(b"ANS\r")
        s.wait_for("<D>efine output file", seconds=10)
        with open(os.path.join(work, "duvor.cfg"), "rb") as config:
            self.assertEqual(config.read(), b"C:\\VA\\TXT\\DOORFREQ.ANS\r\n")
        s.type(b"q")
        self.assertEqual(s.wait_exit(seconds=30), 0)

    def test_k_removes_the_doors_answered_y(self):
        """K replaces duvor.dat, which Windows allows only when no handle of
        it is open, the program's own included."""
        root, work = self.directories()
        with open(os.path.join(work, "duvor.dat"), "wb") as usage:
            usage.write(record("ARENA", 5) + record("MOTH", 3) + record("GALAXY", 9))
        s = Session(self.starter(root, DUVOR_EXE), work)
        self.addCleanup(s.close)
        s.wait_for("Your choice:", seconds=60)
        s.type(b"k")
        for answer in (b"y", b"n", b"y"):
            s.wait_for("[Y/N]:", seconds=10)
            s.type(answer)
            s.pump(0.2)
        # No duvor.cfg here: the report is not written, which is said, and a
        # key goes back to the menu.
        s.wait_for("The report was not written: duvor.cfg (error 2).", seconds=10)
        s.wait_for("Press a key...", seconds=10)
        s.type(b" ")
        s.wait_for("<K>ill a door", seconds=10)
        s.type(b"q")
        self.assertEqual(s.wait_exit(seconds=30), 0)
        with open(os.path.join(work, "duvor.dat"), "rb") as usage:
            self.assertEqual(records(usage.read()), [("MOTH", 3)])
        self.assertEqual(sorted(os.listdir(work)), ["duvor.dat"])

    def test_code_page_437_glyphs_in_a_question(self):
        root, work = self.directories()
        host = os.path.join(root, "vadv")
        os.makedirs(host)
        # A batch file's name with 82h (e acute) and C4h (a line-drawing glyph).
        with open(os.path.join(host, "doors.cfg"), "wb") as doors:
            doors.write(host_record(b"Cafe", b"CAF\x82\xc4.BAT"))
        s = Session(self.starter(root, DUVOR_EXE), work)
        self.addCleanup(s.close)
        s.wait_for("Your choice:", seconds=60)
        s.type(b"v")
        s.wait_for("Main VADV path: C:\\VADV\\", seconds=10)
        s.type(b"\x7f" * 8 + windows_path(host).encode() + b"\r")
        s.wait_for("Path to this program:", seconds=10)
        s.type(b"\r")
        question = "Add to " + windows_path(host) + "\\CAF\u00e9\u2500.BAT  [Y/N]:"
        s.wait_for(question, seconds=10)
        row = next(n for n in range(1, 26) if s.row(n) == question)
        self.wait_for_cursor(s, (row - 1, len(question) + 1))
        s.type(b"nq")  # no, then Quit in the menu that follows
        self.assertEqual(s.wait_exit(seconds=30), 0)

    def test_quick_install_from_a_directory_with_a_blank(self):
        root, work = self.directories()
        installed = os.path.join(root, "My Door Counter")
        os.makedirs(installed)
        shutil.copy(DUVOR_EXE, os.path.join(installed, "duvor.exe"))
        starter = self.starter(root, os.path.join(installed, "duvor.exe"))
        host = os.path.join(root, "vadv")
        os.makedirs(host)
        with open(os.path.join(host, "doors.cfg"), "wb") as doors:
            doors.write(host_record("Arena", "arena.bat"))  # found in the host's directory
        batch = os.path.join(host, "ARENA.BAT")
        with open(batch, "wb") as f:
            f.write(b"@echo the door itself runs\r\n")
        with open(os.path.join(work, "duvor.cfg"), "wb") as config:
            config.write(b"REPORT.TXT\r\n")
        s = Session(starter, work)
        self.addCleanup(s.close)
        s.wait_for("Your choice:", seconds=60)
        s.type(b"v")
        s.wait_for("Main VADV path: C:\\VADV\\", seconds=10)
        s.type(b"\x7f" * 8 + windows_path(host).encode() + b"\r")
        s.wait_for("Path to this program: " + windows_path(work), seconds=10)
        s.type(b"\r")
        s.wait_for("[Y/N]:", seconds=10)
        line = next(s.row(n) for n in range(1, 26) if s.row(n).endswith(" <Name of the door here>"))
        program = line[1:-len(" <Name of the door here>")]
        self.assertNotIn(" ", program)
        self.assertTrue(program.upper().endswith("\\DUVOR.EXE"), program)
        s.type(b"yq")  # the last door, then Quit in the menu that follows
        self.assertEqual(s.wait_exit(seconds=30), 0)
        with open(batch, "rb") as f:
            self.assertEqual(f.read(), b"@%s\r\n@CD %s\r\n@%s Arena\r\n@echo the door itself runs\r\n"
                             % (windows_path(work)[:2].encode(), windows_path(work).encode(), program.encode()))
        # The host starts the door from elsewhere; the short path runs the program.
        door = subprocess.run(["wine", "cmd", "/c", windows_path(batch)], cwd=root, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
        self.assertIn(b"the door itself runs", door.stdout)
        with open(os.path.join(work, "duvor.dat"), "rb") as usage:
            self.assertEqual(records(usage.read()), [("Arena", 1)])


if __name__ == "__main__":
    DUVOR_EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
