#!/usr/bin/python3
"""Sysop mode as a sysop sees it: the real program on a pseudo-terminal, its
output read through pyte, an independent terminal emulator.

    sysop_terminal_test.py /path/to/duvor
"""

import fcntl
import os
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

from pty_session import Session

DUVOR = None


MENU = [
    "<V>ery very very quick install",
    "<R>eset All Doors",
    "<K>ill a door",
    "<S>pecific reset",
    "<D>efine output file <-- Do this now!",
    "<Q>uit",
    "Your choice:",
]


class SysopTerminalTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.session = Session(DUVOR, self.directory.name)
        self.addCleanup(self.session.close)
        self.addCleanup(self.directory.cleanup)
        self.session.wait_for("Your choice:")

    def test_title_and_menu_in_their_colours(self):
        s = self.session
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.row(2), "")
        self.assertEqual([s.row(3 + i) for i in range(7)], MENU)
        line = s.screen.buffer[2]  # row 3
        self.assertEqual((line[0].data, line[0].fg, line[0].bold), ("<", "green", False))
        self.assertEqual((line[1].data, line[1].fg, line[1].bold), ("V", "green", True))
        self.assertEqual(s.screen.buffer[6][21].fg, "red")  # the reminder
        self.assertEqual((s.screen.buffer[8][0].fg, s.screen.buffer[8][11].fg), ("blue", "blue"))
        self.assertEqual((s.screen.cursor.y, s.screen.cursor.x), (8, 13))
        self.assertLess(len(s.raw), 1500)

    def test_quit_ends_with_status_0_and_the_terminal_as_it_was(self):
        s = self.session
        s.type(b"x1\x1b[D\x1b[3~")  # ignored keys; Left (K) and Del (S) choose nothing
        self.assertEqual(s.row(9), "Your choice:")
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.row(9), "Your choice: Q")
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)
        self.assertEqual((s.screen.cursor.y, s.screen.cursor.x), (9, 0))

    def test_reminder_goes_once_the_configuration_exists(self):
        s = self.session
        with open(os.path.join(self.directory.name, "duvor.cfg"), "wb") as config:
            config.write(b"DOORFREQ.TXT\r\n")
        s.type(b"r")  # R: no usage file, so only "Done..." and a key wait
        s.wait_for("Done...")
        s.type(b" ")
        s.wait_for("<Q>uit")
        self.assertEqual(s.row(7), "<D>efine output file")

    def test_break_key_writes_caret_c_and_ends_with_255(self):
        s = self.session
        s.type(b"\x1c")  # Ctrl-\ .
        self.assertEqual(s.wait_exit(), 255)
        self.assertEqual(s.row(9), "Your choice: ^C")
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)

    def test_ctrl_c_and_ctrl_z_are_ordinary_keys(self):
        s = self.session
        s.type(b"\x03\x1a")
        time.sleep(0.2)
        self.assertEqual(os.waitpid(s.pid, os.WNOHANG), (0, 0))  # still running
        s.type(b"Q")
        self.assertEqual(s.wait_exit(), 0)

    def test_sigterm_ends_with_255_and_gives_the_terminal_back(self):
        s = self.session
        os.kill(s.pid, signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 255)
        self.assertNotIn("^C", s.row(9))
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)


class SmallTerminalTest(unittest.TestCase):
    def test_an_80_by_24_terminal_keeps_the_cursor_in_view(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        s = Session(DUVOR, directory.name, rows=24)
        self.addCleanup(s.close)
        s.wait_for("Your choice:")
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.row(9), "Your choice:")
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_resize_repaints(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        s = Session(DUVOR, directory.name)
        self.addCleanup(s.close)
        s.wait_for("Your choice:")
        s.screen.reset()  # forget what was shown; only a repaint brings it back
        fcntl.ioctl(s.slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        os.kill(s.pid, signal.SIGWINCH)
        s.wait_for("<Q>uit")
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    DUVOR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
