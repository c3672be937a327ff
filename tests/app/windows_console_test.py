#!/usr/bin/python3
"""The Windows build's console under wine on a pseudo-terminal, read through
pyte: the title and menu in their colours, the line editor with its default,
the configuration file written, Ctrl-C an ordinary key, Q ending with 0.

    windows_console_test.py /path/to/duvor.exe
"""

import os
import stat
import sys
import tempfile
import unittest

from pty_session import Session

DUVOR_EXE = None


class WindowsConsoleTest(unittest.TestCase):
    def test_menu_line_editor_and_quit(self):
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        # wine runs the program; Session starts a program without arguments.
        starter = os.path.join(temp.name, "start")
        with open(starter, "w") as script:
            script.write(f"#!/bin/sh\nexec wine '{DUVOR_EXE}'\n")
        os.chmod(starter, stat.S_IRWXU)
        work = os.path.join(temp.name, "data")
        os.makedirs(work)
        s = Session(starter, work)
        self.addCleanup(s.close)
        s.wait_for("Your choice:", seconds=60)
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.row(3), "<V>ery very very quick install")
        self.assertEqual(s.row(7), "<D>efine output file <-- Do this now!")
        line = s.screen.buffer[2]
        self.assertEqual((line[0].fg, line[1].fg, line[1].bold), ("green", "green", True))
        self.assertEqual(s.screen.buffer[6][21].fg, "red")
        s.type(b"\x03x")  # Ctrl-C and other keys choose nothing
        s.type(b"d")
        s.wait_for("Filename: C:\\VA\\TXT\\DOORFREQ.TXT", seconds=10)
        s.type(b"\x7f\x7f\x7fANS\r")
        s.wait_for("<D>efine output file", seconds=10)
        with open(os.path.join(work, "duvor.cfg"), "rb") as config:
            self.assertEqual(config.read(), b"C:\\VA\\TXT\\DOORFREQ.ANS\r\n")
        s.type(b"q")
        self.assertEqual(s.wait_exit(seconds=30), 0)


if __name__ == "__main__":
    DUVOR_EXE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
