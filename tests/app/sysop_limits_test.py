#!/usr/bin/python3
"""Menu commands R, S and K on a usage file far beyond the 500 doors the table
holds: a sparse file of a gigabyte, the real program on a pseudo-terminal.
Each command says so in red at once, waits for a key and goes back to the
menu; the file stays as it was and the program stays small.

    sysop_limits_test.py /path/to/duvor
"""

import os
import resource
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import record  # noqa: E402
from pty_session import Session

DUVOR = None
SPARSE_SIZE = 1 << 30
MESSAGE = "duvor.dat holds more than 500 doors; nothing was changed."
MESSAGE_ROW = 10  # below the menu and the choice
LARGEST_RSS_KB = 64 * 1024


class SysopLimitsTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.addCleanup(self.directory.cleanup)
        self.usage = os.path.join(self.directory.name, "duvor.dat")
        with open(self.usage, "wb") as usage:
            usage.write(record("Orbit Miner", 4) + record("Gem Hunt", 2))
            usage.truncate(SPARSE_SIZE)

    def wait_until(self, session, predicate, what, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            session.pump(0.05)
            if predicate():
                return
        self.fail(f"{what} never came:\n" + "\n".join(session.screen.display))

    def test_r_s_and_k_refuse_a_sparse_gigabyte_at_once_and_change_nothing(self):
        before = os.stat(self.usage)
        with open(self.usage, "rb") as usage:
            head = usage.read(96)
        s = Session(DUVOR, self.directory.name)
        self.addCleanup(s.close)
        s.wait_for("Your choice:")
        for key in (b"r", b"s", b"k"):
            with self.subTest(key):
                s.type(key)
                s.wait_for(MESSAGE)
                self.assertEqual(s.row(MESSAGE_ROW), MESSAGE)
                self.assertEqual(s.screen.buffer[MESSAGE_ROW - 1][0].fg, "red")
                self.assertEqual(s.row(MESSAGE_ROW + 1), "")  # no question, no "Done..."
                # It waits for a key before the menu clears the window.
                s.pump(0.3)
                self.assertEqual(s.row(MESSAGE_ROW), MESSAGE)
                s.type(b" ")
                self.wait_until(s, lambda: s.row(MESSAGE_ROW) == "" and s.row(9) == "Your choice:",
                                "the menu")
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)
        # Nothing in proportion to the file: it was read neither whole nor in part.
        self.assertLess(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, LARGEST_RSS_KB)
        after = os.stat(self.usage)
        self.assertEqual((after.st_size, after.st_blocks, after.st_mtime_ns),
                         (before.st_size, before.st_blocks, before.st_mtime_ns))
        with open(self.usage, "rb") as usage:
            self.assertEqual(usage.read(96), head)


if __name__ == "__main__":
    DUVOR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
