#!/usr/bin/python3
"""One whole sysop session on a pseudo-terminal, as a sysop would work: define
the report file, quick-install into a host's doors, count door starts through
the installed lines, then reset and remove doors, each of which writes the
report that a counting run would write for the records it leaves. Then the
reports that R, S and K cannot write: said in red, and the change stands.

    sysop_session_test.py /path/to/duvor
"""

import os
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import config, decode, host_record, records, usage_file, with_uses  # noqa: E402
from pty_session import Session

DUVOR = None


OLD_BATCH = b"cd \\doors\r\ngo.exe\r\n"


def counted_report(usage, directory):
    """The report that a counting run of the program writes for the records
    of `usage` (one at least), made in `directory`: the run counts the first
    door of a copy whose count is one less, which leaves the records those
    of `usage`."""
    os.makedirs(directory)
    with open(os.path.join(directory, "duvor.cfg"), "wb") as f:
        f.write(config("report.txt"))
    with open(os.path.join(directory, "duvor.dat"), "wb") as f:
        f.write(with_uses(usage, decode(usage).uses - 1) + usage[48:])
    subprocess.run([DUVOR] + decode(usage).name.split(" "), cwd=directory, check=True,
                   stdin=subprocess.DEVNULL, start_new_session=True)
    with open(os.path.join(directory, "duvor.dat"), "rb") as f:
        assert f.read() == usage, "the counting run did not count the first door"
    with open(os.path.join(directory, "report.txt"), "rb") as f:
        return f.read()


class SysopSessionTest(unittest.TestCase):
    def setUp(self):
        self.temp = tempfile.TemporaryDirectory()
        self.addCleanup(self.temp.cleanup)
        root = self.temp.name
        self.host = os.path.join(root, "drive")
        self.counter = os.path.join(root, "counter")
        self.doors = os.path.join(self.host, "vadv", "doors")
        os.makedirs(self.doors)
        os.makedirs(self.counter)
        # The program's directory maps drive C: to the host's drive.
        os.symlink(self.host, os.path.join(self.counter, "C:"))
        with open(os.path.join(self.host, "vadv", "doors.cfg"), "wb") as doors_cfg:
            doors_cfg.write(host_record("Arena", "c:\\vadv\\doors\\arena.bat")
                            + host_record("MOTH", "C:\\VADV\\DOORS\\MOTH.BAT /N")
                            + host_record("Space Trader", "c:\\vadv\\doors\\st.bat"))
        # On disk in other letter cases than doors.cfg names them.
        self.batch = {}
        for door, name in (("Arena", "arena.bat"), ("MOTH", "Moth.Bat"), ("Space Trader", "ST.BAT")):
            self.batch[door] = os.path.join(self.doors, name)
            with open(self.batch[door], "wb") as batch:
                batch.write(OLD_BATCH)
        os.chmod(self.batch["Arena"], 0o750)
        self.session = Session(DUVOR, self.counter)
        self.addCleanup(self.session.close)
        self.session.wait_for("Your choice:")

    def usage(self):
        with open(os.path.join(self.counter, "duvor.dat"), "rb") as usage:
            return dict(records(usage.read()))

    def expect_the_counted_report(self, name):
        """The report (C:\\REPORT.TXT) is what a counting run writes for the
        usage file as it stands."""
        usage = self.read(os.path.join(self.counter, "duvor.dat"))
        expected = counted_report(usage, os.path.join(self.temp.name, name))
        self.assertEqual(self.read(os.path.join(self.host, "REPORT.TXT")), expected, name)

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def start_door(self, door):
        """What the host does: the batch file's first two lines, run."""
        first, second = self.read(self.batch[door]).split(b"\r\n")[:2]
        self.assertEqual(first, b"@CD " + self.counter.encode())
        subprocess.run(second[1:].decode(), shell=True, cwd=self.counter, check=True,
                       stdin=subprocess.DEVNULL, start_new_session=True)

    def quick_install(self, s):
        """V with both paths as offered, answering the three doors Y, N, Y."""
        s.type(b"v")
        s.wait_for("Main VADV path: C:\\VADV\\")
        s.type(b"\r")
        s.wait_for("Path to this program: " + self.counter)
        s.type(b"\r")
        for answer, door in ((b"y", "ARENA.BAT"), (b"n", "MOTH.BAT"), (b"y", "ST.BAT")):
            s.wait_for(f"Add to C:\\VADV\\DOORS\\{door}  [Y/N]:")
            s.type(answer)

    def test_a_whole_session(self):
        s = self.session
        # D: the report file, typed over the default. A directory is
        # refused and asked for again, nothing stored.
        s.type(b"d")
        s.wait_for("Filename: C:\\VA\\TXT\\DOORFREQ.TXT")
        s.type(b"\x7f" * 22 + b"C:\\vadv\r")
        s.wait_for("That is a directory; the report needs a file's name in it.")
        self.assertEqual(sorted(os.listdir(self.counter)), ["C:"])
        s.type(b"\x7f" * 7 + b"C:\\NEW\\REPORT.TXT\r")
        # A directory that is not there yet is said, and the path kept.
        s.wait_for("There is no directory C:\\NEW: no report until there is.")
        s.pump(0.3)
        self.assertEqual(self.read(os.path.join(self.counter, "duvor.cfg")), b"C:\\NEW\\REPORT.TXT\r\n")
        self.assertTrue(any("Press a key..." in line for line in s.screen.display))
        s.type(b" ")
        s.wait_for("Your choice:")
        s.type(b"d")
        s.wait_for("Filename: C:\\NEW\\REPORT.TXT")
        s.type(b"\x7f" * 18 + b"C:\\REPORT.TXT\r")
        s.wait_for("<Q>uit")
        self.assertEqual(self.read(os.path.join(self.counter, "duvor.cfg")), b"C:\\REPORT.TXT\r\n")
        self.assertEqual(s.row(7), "<D>efine output file")

        # V: three doors, answered Y, N, Y.
        self.quick_install(s)
        s.wait_for("<Q>uit")
        lines = b"@CD %s\r\n@%s " % (self.counter.encode(), DUVOR.encode())
        self.assertEqual(self.read(self.batch["Arena"]), lines + b"Arena\r\n" + OLD_BATCH)
        self.assertEqual(self.read(self.batch["MOTH"]), OLD_BATCH)
        self.assertEqual(self.read(self.batch["Space Trader"]), lines + b"Space Trader\r\n" + OLD_BATCH)
        self.assertEqual(stat.S_IMODE(os.stat(self.batch["Arena"]).st_mode), 0o750)
        self.assertEqual(sorted(os.listdir(self.counter)), ["C:", "duvor.cfg"])  # no work file
        self.assertEqual(sorted(os.listdir(self.doors)), ["Moth.Bat", "ST.BAT", "arena.bat"])

        # V again: nothing to add, and the summary says so until a key.
        self.quick_install(s)
        s.wait_for("Installed: 0; already installed: 2; no batch file: 0; refused: 0.")
        s.pump(0.5)
        self.assertTrue(any("Done..." in line for line in s.screen.display))  # the menu waits for the key
        s.type(b" ")
        s.wait_for("Your choice:")
        self.assertFalse(any("Done..." in line for line in s.screen.display))
        self.assertEqual(self.read(self.batch["Arena"]), lines + b"Arena\r\n" + OLD_BATCH)

        # The host starts doors through the installed lines.
        for door in ("Arena", "Space Trader", "Arena"):
            self.start_door(door)
        self.assertEqual(self.usage(), {"Arena": 2, "Space Trader": 1})
        self.assertEqual(len(self.read(os.path.join(self.host, "REPORT.TXT"))), 264 + 92 * 2)

        # S: reset Arena only.
        s.type(b"s")
        s.wait_for("Reset Arena [Y/N]:")
        s.type(b"y")
        s.wait_for("Reset Space Trader [Y/N]:")
        self.assertIn("Resetting Arena", s.screen.display[10])
        s.type(b"n")
        s.wait_for("<Q>uit")
        self.assertEqual(self.usage(), {"Arena": 0, "Space Trader": 1})
        self.expect_the_counted_report("after S")

        # K: remove Arena.
        s.type(b"k")
        s.wait_for("Remove Arena [Y/N]:")
        s.type(b"y")
        s.wait_for("Remove Space Trader [Y/N]:")
        s.type(b"n")
        s.wait_for("<Q>uit")
        self.assertEqual(self.usage(), {"Space Trader": 1})
        self.expect_the_counted_report("after K")

        # R: every count back to 0, a line per door, then any key.
        s.type(b"r")
        s.wait_for("Done...")
        self.assertEqual(s.row(10), "Resetting Space Trader")
        s.type(b"x")
        s.wait_for("<Q>uit")
        self.assertEqual(self.usage(), {"Space Trader": 0})
        self.expect_the_counted_report("after R")

        # K: remove the last door; the report is then that of no doors.
        before = self.read(os.path.join(self.host, "REPORT.TXT"))
        s.type(b"k")
        s.wait_for("Remove Space Trader [Y/N]:")
        s.type(b"y")
        s.wait_for("<Q>uit")
        self.assertEqual(self.usage(), {})
        lines = before.split(b"\r\n")
        self.assertEqual(self.read(os.path.join(self.host, "REPORT.TXT")),
                         b"\r\n".join(lines[:3] + lines[4:]))
        s.type(b"q")
        self.assertEqual(s.wait_exit(), 0)
        self.assertEqual(sorted(os.listdir(self.host)), ["REPORT.TXT", "vadv"])

    def test_a_read_only_batch_file_stops_with_code_5_and_stays(self):
        s = self.session
        os.chmod(self.batch["Arena"], 0o444)
        s.type(b"v\r\r")
        s.wait_for("[Y/N]:")
        s.type(b"y")
        self.assertEqual(s.wait_exit(), 5)
        s.wait_for("Runtime error 005 at 0006:0010.")
        self.assertEqual(self.read(self.batch["Arena"]), OLD_BATCH)
        self.assertEqual(sorted(os.listdir(self.doors)), ["Moth.Bat", "ST.BAT", "arena.bat"])


class SysopReportFailureTest(unittest.TestCase):
    """R, S and K on a board whose report cannot be written: a red line, a key
    back to the menu, the session goes on, and the usage file is changed."""

    THREE = usage_file([("ARENA", 5), ("MOTH", 3), ("Space Trader", 9)])

    def board(self, config_content):
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        counter = os.path.join(temp.name, "counter")
        os.makedirs(counter)
        os.symlink(temp.name, os.path.join(counter, "C:"))
        with open(os.path.join(counter, "duvor.dat"), "wb") as f:
            f.write(self.THREE)
        if isinstance(config_content, bytes):
            with open(os.path.join(counter, "duvor.cfg"), "wb") as f:
                f.write(config_content)
        elif config_content == "directory":
            os.makedirs(os.path.join(counter, "duvor.cfg"))
        return temp.name, counter

    def test_a_report_that_cannot_be_written_is_said_in_red_and_the_change_stands(self):
        boards = [
            ("no duvor.cfg", None, "The report was not written: duvor.cfg (error 2)."),
            ("duvor.cfg is a directory", "directory", "The report was not written: duvor.cfg (error 5)."),
            ("the report's directory is gone", config("C:\\GONE\\R.TXT"),
             "The report was not written: C:\\GONE\\R.TXT (error 3)."),
            ("the report is a device that is full", config("/dev/full"),
             "The report was not written: /dev/full (error 101)."),
            ("the report path names a directory", config("C:\\"), "The report was not written: C:\\ (error 5)."),
        ]
        commands = [
            # The keys and questions, the wait after the red line, the records after.
            (b"r", [], "Done...", [("ARENA", 0), ("MOTH", 0), ("Space Trader", 0)]),
            (b"s", [("Reset ARENA", b"n"), ("Reset MOTH", b"y"), ("Reset Space Trader", b"n")], "Press a key...",
             [("ARENA", 5), ("MOTH", 0), ("Space Trader", 9)]),
            (b"k", [("Remove ARENA", b"y"), ("Remove MOTH", b"n"), ("Remove Space Trader", b"y")],
             "Press a key...", [("MOTH", 3)]),
        ]
        for what, config_content, line in boards:
            for command, answers, wait, after in commands:
                with self.subTest(what, command=command):
                    root, counter = self.board(config_content)
                    before = sorted(os.listdir(root))
                    session = Session(DUVOR, counter)
                    self.addCleanup(session.close)
                    session.wait_for("Your choice:")
                    session.type(command)
                    for question, answer in answers:
                        session.wait_for(question)
                        session.type(answer)
                    session.wait_for(wait)
                    session.wait_for(line)
                    row = next(y for y, text in enumerate(session.screen.display) if line in text)
                    self.assertEqual(session.screen.buffer[row][0].fg, "red")
                    with open(os.path.join(counter, "duvor.dat"), "rb") as f:
                        self.assertEqual(records(f.read()), after)
                    # One key, and the menu clears the window again.
                    session.type(b" ")
                    deadline = time.time() + 5
                    while any(line in text for text in session.screen.display) and time.time() < deadline:
                        session.pump(0.05)
                    self.assertFalse(any(line in text for text in session.screen.display))
                    self.assertEqual(session.row(9), "Your choice:")
                    session.type(b"q")
                    self.assertEqual(session.wait_exit(), 0)
                    self.assertEqual(sorted(os.listdir(root)), before, "nothing made beside the board")
                    self.assertNotIn("DUVOR.LCK", os.listdir(counter))


class SysopBadInputTest(unittest.TestCase):
    """Malformed host files and paths met by V and D: each ends as the table
    says, and no file is left half-written."""

    def run_case(self, setup, keys, status, shown, check):
        temp = tempfile.TemporaryDirectory()
        self.addCleanup(temp.cleanup)
        root = temp.name
        counter = os.path.join(root, "counter")
        os.makedirs(os.path.join(root, "vadv", "doors"))
        os.makedirs(counter)
        os.symlink(root, os.path.join(counter, "C:"))
        setup(root)
        session = Session(DUVOR, counter)
        self.addCleanup(session.close)
        session.wait_for("Your choice:")
        session.type(keys)
        if status == 0:
            session.wait_for(shown)
            session.type(b" q")  # end a key wait, if any, then quit
        self.assertEqual(session.wait_exit(), status)
        if status != 0:
            session.wait_for(shown)
        check(root)
        for directory, _, names in os.walk(root):
            for name in names:
                self.assertFalse(name.endswith(".tmp"), os.path.join(directory, name))
        os.chmod(os.path.join(root, "vadv", "doors"), 0o755)

    def test_bad_host_files_and_paths(self):
        root_user = os.geteuid() == 0

        def write(path, content, mode=None):
            def setup(root):
                full = os.path.join(root, path)
                with open(full, "wb") as f:
                    f.write(content)
                if mode is not None:
                    os.chmod(full, mode)
            return setup

        def both(*setups):
            def setup(root):
                for one in setups:
                    one(root)
            return setup

        def unchanged(path, content):
            def check(root):
                self.assertEqual(open(os.path.join(root, path), "rb").read(), content)
            return check

        nothing = lambda root: None
        arena = host_record("Arena", "c:\\vadv\\doors\\arena.bat")
        batch = write("vadv/doors/arena.bat", OLD_BATCH)
        junk = bytes((i * 53 + 7) % 256 for i in range(74 * 3))
        cases = [
            ("zero-length doors.cfg", write("vadv/doors.cfg", b""), b"v\r\r", 0, "Your choice:", nothing),
            ("truncated doors.cfg", both(write("vadv/doors.cfg", arena + b"part"), batch), b"v\r\ry", 100,
             "Runtime error 100 at 0006:0003.", lambda root: self.assertTrue(
                 open(os.path.join(root, "vadv/doors/arena.bat"), "rb").read().startswith(b"@CD "))),
            ("binary junk doors.cfg", write("vadv/doors.cfg", junk), b"v\r\ryyy", 0, "Your choice:", nothing),
            ("read-only doors.cfg", both(write("vadv/doors.cfg", arena, 0o444), batch), b"v\r\r", 5,
             "Runtime error 005 at 0006:0001.", unchanged("vadv/doors/arena.bat", OLD_BATCH)),
            ("doors.cfg is a directory", lambda root: os.makedirs(os.path.join(root, "vadv", "doors.cfg")),
             b"v\r", 0, "Can't find doors.cfg!", nothing),
            ("host path through missing directories", nothing, b"v" + b"\x7f" * 8 + b"C:\\NO\\SUCH\\DIR\r", 0,
             "Can't find doors.cfg!", nothing),
            ("batch path is a directory", both(write("vadv/doors.cfg", arena),
                                               lambda root: os.makedirs(os.path.join(root, "vadv/doors/arena.bat"))),
             b"v\r\ry", 0, "Your choice:", lambda root: self.assertTrue(
                 os.path.isdir(os.path.join(root, "vadv/doors/arena.bat")))),
            ("batch file is a link", both(write("vadv/doors.cfg", arena), write("vadv/real.bat", OLD_BATCH),
                                          lambda root: os.symlink("../real.bat", os.path.join(root, "vadv/doors/arena.bat"))),
             b"v\r\ry", 0, "Your choice:", lambda root: (
                 self.assertTrue(os.path.islink(os.path.join(root, "vadv/doors/arena.bat"))),
                 self.assertTrue(open(os.path.join(root, "vadv/real.bat"), "rb").read().startswith(b"@CD ")))),
            ("configuration read-only", write("counter/duvor.cfg", b"OLD.TXT\r\n", 0o444), b"d\r", 5,
             "Runtime error 005 at 0005:0010.", unchanged("counter/duvor.cfg", b"OLD.TXT\r\n")),
            ("configuration is a directory", lambda root: os.makedirs(os.path.join(root, "counter/duvor.cfg")),
             b"d\r", 5, "Runtime error 005 at 0005:0010.", lambda root: self.assertTrue(
                 os.path.isdir(os.path.join(root, "counter/duvor.cfg")))),
        ]
        if not root_user:
            cases.append(("batch file's directory read-only",
                          both(write("vadv/doors.cfg", arena), batch,
                               lambda root: os.chmod(os.path.join(root, "vadv", "doors"), 0o555)),
                          b"v\r\ry", 5, "Runtime error 005 at 0006:0011.",
                          unchanged("vadv/doors/arena.bat", OLD_BATCH)))
        for what, setup, keys, status, shown, check in cases:
            with self.subTest(what):
                self.run_case(setup, keys, status, shown, check)


if __name__ == "__main__":
    DUVOR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
