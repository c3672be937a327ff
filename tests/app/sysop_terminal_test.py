#!/usr/bin/python3
"""Sysop mode as a sysop sees it: the real program on a pseudo-terminal, its
output read through pyte, an independent terminal emulator.

    sysop_terminal_test.py /path/to/duvor
"""

import fcntl
import os
import resource
import signal
import struct
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import record  # noqa: E402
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

    def test_r_scrolls_its_window_as_the_terminal_scrolls_lines(self):
        # 60 doors: the window scrolls 40 times or more. The terminal's own
        # scroll moves the rows, so each door costs its line, not a repaint.
        s = self.session
        with open(os.path.join(self.directory.name, "duvor.cfg"), "wb") as config:
            config.write(b"DOORFREQ.TXT\r\n")
        with open(os.path.join(self.directory.name, "duvor.dat"), "wb") as usage:
            usage.write(b"".join(record("DOOR %d" % i, i) for i in range(1, 61)))
        before = len(s.raw)
        s.type(b"r")
        s.wait_for("Done...")
        rows = [s.row(r) for r in range(1, 26)]
        shown = [row for row in rows if row.startswith("Resetting ")]
        last = int(shown[-1].split()[-1])
        self.assertEqual(last, 60)
        self.assertEqual(shown, ["Resetting DOOR %d" % i for i in range(last - len(shown) + 1, last + 1)])
        first_row = rows.index(shown[0])
        self.assertEqual(rows[first_row:first_row + len(shown)], shown)  # one after the other
        self.assertGreater(len(shown), 15)
        self.assertLess(len(s.raw) - before, 60 * 60)  # resent rows: 196 bytes a door

    def test_break_key_writes_caret_c_and_ends_with_255(self):
        s = self.session
        s.type(b"\x1c")  # Ctrl-\ .
        self.assertEqual(s.wait_exit(), 255)
        self.assertEqual(s.row(9), "Your choice: ^C")
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)

    def test_ctrl_c_and_ctrl_z_are_ordinary_keys(self):
        s = self.session
        # Had either ended or stopped the program, Q would not end it with 0.
        s.type(b"\x03\x1a")
        s.type(b"Q")
        self.assertEqual(s.wait_exit(), 0)

    def test_sigterm_ends_with_255_and_gives_the_terminal_back(self):
        s = self.session
        os.kill(s.pid, signal.SIGTERM)
        self.assertEqual(s.wait_exit(), 255)
        self.assertNotIn("^C", s.row(9))
        self.assertEqual(termios.tcgetattr(s.slave), s.mode_before)


NO_CORE = {resource.RLIMIT_CORE: (0, 0)}
RESET = b"\x1b[0m"


def start_session(test, wait=True, **options):
    """duvor on a new pseudo-terminal in a fresh directory (s.directory), both
    closed after `test`; at its menu unless `wait` is false."""
    directory = tempfile.TemporaryDirectory()
    test.addCleanup(directory.cleanup)
    s = Session(DUVOR, directory.name, **options)
    s.directory = directory.name
    test.addCleanup(s.close)
    if wait:
        s.wait_for("Your choice:")
    return s


def unread(master):
    """The bytes written to the terminal that its reader has not read."""
    return struct.unpack("i", fcntl.ioctl(master, termios.FIONREAD, b"\0" * 4))[0]


def cooked(mode):
    """True when a termios mode echoes and edits lines."""
    return mode[3] & termios.ECHO != 0 and mode[3] & termios.ICANON != 0


class SignalTest(unittest.TestCase):
    """The signals sent to a sysop session from outside, on a pseudo-terminal."""

    def start(self, **options):
        s = start_session(self, limits=NO_CORE, **options)
        self.assertFalse(cooked(s.mode()))
        return s

    def test_a_signal_that_ends_the_program_gives_the_terminal_back_first(self):
        # A break reported by the system ends with 255; any other signal ends
        # the process as it would have without a handler.
        cases = [
            (signal.SIGINT, 255), (signal.SIGTERM, 255), (signal.SIGHUP, 255),
            (signal.SIGUSR1, -signal.SIGUSR1), (signal.SIGUSR2, -signal.SIGUSR2),
            (signal.SIGALRM, -signal.SIGALRM), (signal.SIGXCPU, -signal.SIGXCPU),
            (signal.SIGABRT, -signal.SIGABRT), (signal.SIGSEGV, -signal.SIGSEGV),
            (signal.SIGBUS, -signal.SIGBUS), (signal.SIGVTALRM, -signal.SIGVTALRM),
            (signal.SIGPROF, -signal.SIGPROF), (signal.SIGSYS, -signal.SIGSYS),
            (signal.SIGRTMIN, -signal.SIGRTMIN), (signal.SIGRTMAX, -signal.SIGRTMAX),
        ]
        for number, status in cases:
            with self.subTest(signal.Signals(number).name):
                s = self.start()
                os.kill(s.pid, number)
                self.assertEqual(s.wait_exit(), status)
                self.assertTrue(cooked(s.mode()))
                self.assertEqual(s.mode(), s.mode_before)
                self.assertTrue(s.raw.endswith(RESET), s.raw[-40:])
                self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")  # screen kept

    def test_sigterm_ends_at_once_while_the_output_is_blocked(self):
        s = self.start()
        # Nobody reads the terminal any more; repaints fill its buffers until
        # the program waits in a write and a repaint adds nothing.
        waiting = [-1]
        for _ in range(100):
            for _ in range(50):
                os.kill(s.pid, signal.SIGWINCH)
                time.sleep(0.002)
            waiting.append(unread(s.master))
            os.kill(s.pid, signal.SIGWINCH)
            time.sleep(0.1)
            waiting.append(unread(s.master))
            if waiting[-1] == waiting[-2]:
                break
        self.assertEqual(waiting[-1], waiting[-2])
        self.assertGreater(waiting[-1], 2048)  # the reader's buffer is full
        self.assertEqual(s.state(), "S")
        # Blocked in its write, it would never end: the end is the verdict,
        # not how soon (the time allowed only bounds the test).
        os.kill(s.pid, signal.SIGTERM)
        self.assertEqual(s.wait_exit(seconds=30, read=False), 255)
        self.assertTrue(cooked(s.mode()))
        self.assertEqual(s.mode(), s.mode_before)


class JobControlTest(unittest.TestCase):
    """Stopped and continued as a shell with job control does it."""

    def start(self):
        s = start_session(self, limits=NO_CORE, job_control=True)
        return s

    def assert_taken_back_and_repainted(self, s, raw_mode):
        """After fg: raw mode as before the stop and the whole screen drawn again."""
        s.wait_for("<Q>uit")
        s.wait_for("Your choice:")
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.mode(), raw_mode)
        self.assertEqual((s.screen.cursor.y, s.screen.cursor.x), (8, 13))
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.mode(), s.mode_before)

    def test_a_stop_gives_the_terminal_back_and_fg_takes_it_again(self):
        # SIGSTOP cannot be caught: the terminal stays raw until the shell
        # sets its own mode, and fg must take raw mode back all the same.
        cases = [(signal.SIGTSTP, True), (signal.SIGTTIN, True), (signal.SIGTTOU, True),
                 (signal.SIGSTOP, False)]
        for number, given_back in cases:
            with self.subTest(signal.Signals(number).name):
                s = self.start()
                raw_mode = s.mode()
                os.kill(s.pid, number)
                s.wait_state("T")
                s.pump(0.1)
                self.assertEqual(cooked(s.mode()), given_back)
                if given_back:
                    self.assertEqual(s.mode(), s.mode_before)
                    self.assertTrue(s.raw.endswith(RESET), s.raw[-40:])
                s.bg()
                termios.tcsetattr(s.slave, termios.TCSANOW, s.mode_before)  # the shell's own mode
                s.stream.feed(b"\r\n[1]+  Stopped  duvor\r\n$ fg\r\n")
                s.screen.reset()  # only a full repaint brings the menu back
                s.fg()
                self.assert_taken_back_and_repainted(s, raw_mode)

    def test_continued_in_the_background_it_leaves_the_terminal_alone(self):
        s = self.start()
        raw_mode = s.mode()
        os.kill(s.pid, signal.SIGTSTP)
        s.wait_state("T")
        s.bg()
        os.kill(s.pid, signal.SIGCONT)  # bg
        s.wait_state("S")
        s.pump(0.3)
        self.assertEqual(s.mode(), s.mode_before)
        s.screen.reset()
        s.fg()
        self.assert_taken_back_and_repainted(s, raw_mode)


class RefusedStopTest(unittest.TestCase):
    def test_a_stop_that_the_kernel_refuses_keeps_raw_mode(self):
        # Under no shell (its own session, as the other tests start it) the
        # process group is orphaned and SIGTSTP's stop does not happen.
        s = start_session(self)
        raw_mode = s.mode()
        s.screen.reset()
        os.kill(s.pid, signal.SIGTSTP)
        s.wait_for("<Q>uit")
        self.assertNotEqual(s.state(), "T")
        self.assertEqual(s.mode(), raw_mode)
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(s.mode(), s.mode_before)


def dynamically_linked(path):
    """True when the ELF file names a program interpreter (PT_INTERP)."""
    with open(path, "rb") as f:
        header = f.read(64)
        offset = int.from_bytes(header[0x20:0x28], "little")
        size = int.from_bytes(header[0x36:0x38], "little")
        count = int.from_bytes(header[0x38:0x3A], "little")
        f.seek(offset)
        table = f.read(size * count)
    return any(int.from_bytes(table[i * size:i * size + 4], "little") == 3 for i in range(count))


class OpenTerminalTest(unittest.TestCase):
    def test_a_terminal_that_cannot_be_opened_is_a_fatal_stop_none_a_clear_message(self):
        # Three descriptors: /dev/tty cannot be opened; four: the wake-up pipe
        # cannot be made. No controlling terminal at all: the message, status 1.
        cases = [
            ({resource.RLIMIT_NOFILE: (3, 3)}, True, 4, "Runtime error 004 at 0007:0001."),
            ({resource.RLIMIT_NOFILE: (4, 4)}, True, 4, "Runtime error 004 at 0007:0001."),
            ({}, False, 1, "duvor: sysop mode needs a terminal, and this process has none."),
        ]
        for limits, controlling, status, text in cases:
            with self.subTest(limits=limits, controlling=controlling):
                if limits and dynamically_linked(DUVOR):
                    # The loader itself needs descriptors to open the
                    # libraries (the sanitizer builds): such a limit ends
                    # the process before the program runs.
                    self.skipTest("a dynamically linked build cannot start under this limit")
                s = start_session(self, limits=limits, controlling=controlling, wait=False)
                self.assertEqual(s.wait_exit(), status)
                self.assertEqual(s.row(1), text)
                self.assertEqual(s.raw.rstrip(b"\r\n"), text.encode())
                self.assertEqual(s.mode(), s.mode_before)
                self.assertEqual(os.listdir(s.directory), [])


class SmallTerminalTest(unittest.TestCase):
    def test_an_80_by_24_terminal_keeps_the_cursor_in_view(self):
        s = start_session(self, rows=24)
        self.assertEqual(s.row(1), "Zozodurezov - Revurididadizedudi v1.0")
        self.assertEqual(s.row(9), "Your choice:")
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)

    def test_a_resize_repaints(self):
        s = start_session(self)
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
