#!/usr/bin/python3
"""The nodes of one board as its sysops run them under DOS: one DOSBox per
node, all of them mounting one host directory as C:, none with a file lock
that holds between them. Each node starts doors through their batch files,
as the host does. Checked:

- four DOSBox nodes, 40 starts each over two doors: every start counted, the
  report that of the final records, nothing left beside the files;
- two DOSBox nodes and the Linux build at once, from no usage file at all:
  every start counted, in one usage file;
- a sysop session in one DOSBox (S, K, then R, through KEYS.EXE) while two
  other DOSBox nodes count, on until the sysop has ended (C:\\STOP.TXT, each
  start noted): the answers applied, every count kept that was not reset,
  the report and the usage file whole;
- a DOSBox node killed while it holds the lock: another node's 10 starts all
  count, after the documented wait;
- four DOSBox nodes started at once, each taking the lock 12 times in turn
  (LINES.EXE): every lock had, held and released, each node's 12 holder's
  lines different, well formed, and no lock left.

    nodes_dos_test.py BUILD_DOS_DIRECTORY LINUX_DUVOR
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, decode, record, records, with_uses  # noqa: E402

from dos_drive import dos_name  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
BUILD = None
LINUX = None
# The wait before a lock that no node has changed is taken for a dead one's.
STALE_SECONDS = 30


class Board:
    """A host's tree on the Linux side, which every node mounts as C:."""

    def __init__(self, test):
        self.work = tempfile.mkdtemp(prefix="duvor-dos-nodes-")
        test.addCleanup(shutil.rmtree, self.work, True)
        self.drive = os.path.join(self.work, "C")
        self.counter = os.path.join(self.drive, "BBS", "COUNTER")
        os.makedirs(self.counter)
        os.makedirs(os.path.join(self.drive, "VADV", "DOORS"))
        shutil.copy(os.path.join(BUILD, "DUVOR.EXE"), self.counter)
        shutil.copy(os.path.join(BUILD, "KEYS.EXE"), self.drive)
        shutil.copy(os.path.join(BUILD, "LINES.EXE"), self.drive)
        with open(os.path.join(self.counter, "DUVOR.CFG"), "wb") as config:
            config.write(b"C:\\BBS\\DOORFREQ.TXT\r\n")
        self.nodes = []
        test.addCleanup(self.stop_all)

    def door(self, number, name):
        """DOORn.BAT: the two counting lines, then the door's own line."""
        with open(os.path.join(self.drive, "VADV", "DOORS", f"DOOR{number}.BAT"), "wb") as batch:
            batch.write(b"@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE " + name.encode()
                        + b"\r\nCD \\VADV\r\n")

    def start_node(self, name, lines):
        """A DOSBox that runs C:\\NAME.BAT (these lines) and exits."""
        with open(os.path.join(self.drive, f"{name}.BAT"), "wb") as batch:
            batch.write(b"@echo off\r\nC:\r\n" + b"".join(line.encode() + b"\r\n" for line in lines))
        conf = os.path.join(self.work, f"{name}.conf")
        subprocess.run(["bash", "-c", f". '{SOURCE}/scripts/dosbox_conf.sh'; "
                        f"write_dosbox_conf '{conf}' '{self.drive}' max"], check=True)
        with open(conf) as f:
            text = f.read().replace("call C:\\RUN.BAT", f"call C:\\{name}.BAT")
        with open(conf, "w") as f:
            f.write(text)
        with open(os.path.join(self.work, f"{name}.log"), "wb") as log:
            node = subprocess.Popen(["dosbox", "-conf", conf, "-exit"], stdout=log, stderr=subprocess.STDOUT,
                                    env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"),
                                    start_new_session=True)
        self.nodes.append(node)
        return node

    def starts(self, doors, count, errors_to):
        """Batch lines that start the doors in turn, `count` times in all."""
        lines = []
        for i in range(count):
            door = doors[i % len(doors)]
            lines += ["CD \\VADV", f"CALL C:\\VADV\\DOORS\\DOOR{door}.BAT",
                      f"if errorlevel 1 echo start {i}: errorlevel >> C:\\{errors_to}.TXT"]
        return lines

    def starts_until_stopped(self, door, name):
        """Batch lines that start the door again and again until C:\\STOP.TXT
        is there, a line in C:\\NAME.TXT for each start."""
        return [":AGAIN", "CD \\VADV", f"CALL C:\\VADV\\DOORS\\DOOR{door}.BAT",
                f"if errorlevel 1 echo a start: errorlevel >> C:\\ERR{name}.TXT",
                f"echo started >> C:\\{name}.TXT", "if not exist C:\\STOP.TXT goto AGAIN"]

    def started(self, name):
        """How many starts C:\\NAME.TXT notes."""
        with open(os.path.join(self.drive, f"{name}.TXT"), "rb") as f:
            return f.read().count(b"started")

    def wait(self, node, seconds=180):
        node.wait(timeout=seconds)

    def stop_all(self):
        for node in self.nodes:
            if node.poll() is None:
                os.killpg(node.pid, signal.SIGKILL)
                node.wait()

    def errors(self):
        """What the nodes' ERRORLEVEL tests wrote (DOSBox's shell makes the
        file of a redirection even when the command is not run)."""
        found = []
        for entry in os.listdir(self.drive):
            if entry.upper().startswith("ERR") and entry.upper().endswith(".TXT"):
                with open(os.path.join(self.drive, entry), "rb") as f:
                    said = f.read()
                if said:
                    found.append((entry, said))
        return found

    def usage(self):
        path = dos_name(self.counter, "duvor.dat")
        if path is None:
            return b""
        with open(path, "rb") as f:
            return f.read()

    def count_of(self, door):
        return dict(records(self.usage())).get(door, 0)

    def leftovers(self):
        """What a run may leave beside the files: the lock, and the names of
        a replacement under way."""
        left = []
        for directory in (self.counter, os.path.join(self.drive, "BBS")):
            for entry in os.listdir(directory):
                if entry.upper() == "DUVOR.LCK" or entry.upper().endswith((".DVW", ".DVR")):
                    left.append(os.path.join(directory, entry))
        return left


class DosNodesTest(unittest.TestCase):
    def expect_report_of(self, board, content):
        """The report is what the Linux build writes for these records."""
        scratch = tempfile.mkdtemp(prefix="duvor-report-")
        self.addCleanup(shutil.rmtree, scratch, True)
        first = records(content)[0][0]
        # One use less for the first door, which a Linux run then counts.
        less = with_uses(content, decode(content).uses - 1) + content[RECORD_SIZE:]
        with open(os.path.join(scratch, "duvor.dat"), "wb") as f:
            f.write(less)
        with open(os.path.join(scratch, "duvor.cfg"), "wb") as f:
            f.write(b"report.txt\r\n")
        subprocess.run([LINUX, first], cwd=scratch, check=True, stdin=subprocess.DEVNULL)
        with open(os.path.join(scratch, "duvor.dat"), "rb") as f:
            self.assertEqual(f.read(), content)
        with open(os.path.join(scratch, "report.txt"), "rb") as f:
            expected = f.read()
        with open(dos_name(os.path.join(board.drive, "BBS"), "doorfreq.txt"), "rb") as f:
            self.assertEqual(f.read(), expected)

    def test_four_dosbox_nodes_count_every_start(self):
        board = Board(self)
        board.door(0, "ARENA")
        board.door(1, "GALAXY")
        started = time.monotonic()
        nodes = [board.start_node(f"NODE{i}", board.starts([i % 2, (i + 1) % 2], 40, f"ERR{i}"))
                 for i in range(4)]
        for node in nodes:
            board.wait(node)
        seconds = time.monotonic() - started
        self.assertEqual(board.errors(), [])
        content = board.usage()
        self.assertEqual(dict(records(content)), {"ARENA": 80, "GALAXY": 80})
        self.assertEqual(board.leftovers(), [])
        self.expect_report_of(board, content)
        print(f"\n4 DOSBox nodes, 160 starts in {seconds:.1f} s: every one counted")

    def test_two_dosbox_nodes_and_the_linux_build_count_every_start(self):
        board = Board(self)
        board.door(0, "ARENA")
        board.door(1, "GALAXY")
        # The Linux build finds C:\ through a link beside its data, as a
        # sysop sets it up.
        os.symlink("../..", os.path.join(board.counter, "C:"))
        nodes = [board.start_node(f"NODE{i}", board.starts([i, 1 - i], 40, f"ERR{i}")) for i in range(2)]
        linux_failures = []

        def linux_node():
            for i in range(40):
                done = subprocess.run([LINUX, ["ARENA", "GALAXY"][i % 2]], cwd=board.counter,
                                      capture_output=True, stdin=subprocess.DEVNULL)
                if done.returncode != 0:
                    linux_failures.append((i, done.returncode, done.stdout))
                time.sleep(0.02)

        thread = threading.Thread(target=linux_node)
        thread.start()
        for node in nodes:
            board.wait(node)
        thread.join()
        self.assertEqual(linux_failures, [])
        self.assertEqual(board.errors(), [])
        self.assertEqual(dict(records(board.usage())), {"ARENA": 60, "GALAXY": 60})
        self.assertEqual(board.leftovers(), [])
        print("\n2 DOSBox nodes and the Linux build, 120 starts from no usage file: every one counted")

    def test_a_sysop_in_one_dosbox_and_counting_in_another(self):
        board = Board(self)
        board.door(0, "WEB")
        with open(os.path.join(board.counter, "DUVOR.DAT"), "wb") as f:
            f.write(record("WEB", 5) + record("XANADU", 7) + record("YONDER", 9))

        def sysop_while_counting(name, keys):
            """The sysop's keys in one DOSBox once two others have begun to
            count; they count on until the sysop has ended (C:\\STOP.TXT).
            Returns how many starts they made."""
            counters = [f"C{name}{i}" for i in range(2)]
            counting = [board.start_node(f"COUNT{name}{i}", board.starts_until_stopped(0, counter))
                        for i, counter in enumerate(counters)]
            before = board.count_of("WEB")
            deadline = time.monotonic() + 60
            while board.count_of("WEB") < before + 3 and time.monotonic() < deadline:
                time.sleep(0.01)
            sysop = board.start_node(f"SYSOP{name}", ["CD \\BBS\\COUNTER", f"C:\\KEYS.EXE C:\\{name}.BIN {keys}",
                                                      "if errorlevel 1 echo keys >> C:\\ERRS.TXT"])
            board.wait(sysop)
            self.assertEqual([node.poll() for node in counting], [None, None], "a counting node ended early")
            open(os.path.join(board.drive, "STOP.TXT"), "wb").close()
            for node in counting:
                board.wait(node)
            os.remove(os.path.join(board.drive, "STOP.TXT"))
            self.assertEqual(board.errors(), [])
            with open(os.path.join(board.drive, f"{name}.BIN"), "rb") as f:
                self.assertTrue(f.read()[4000:].startswith(b"exit=0 "))
            return sum(board.started(counter) for counter in counters)

        # S: keep WEB, reset XANADU, keep YONDER; K: remove YONDER only; Q.
        # Key words: s 1F73, n 316E, y 1579, k 256B, q 1071.
        first = sysop_while_counting("SK", "1F73 316E 1579 316E 256B 316E 316E 1579 1071")
        self.assertEqual(records(board.usage()), [("WEB", 5 + first), ("XANADU", 0)])
        # R (r 1372, any key 2D78, q) while the nodes count on: every door
        # reset once, and WEB holds what was counted after that.
        second = sysop_while_counting("R", "1372 2D78 1071")
        final = dict(records(board.usage()))
        self.assertEqual(sorted(final), ["WEB", "XANADU"])
        self.assertGreater(final["WEB"], 0)
        self.assertLess(final["WEB"], second)
        self.assertEqual(final["XANADU"], 0)
        self.assertEqual(board.leftovers(), [])
        # The last counting run came after R: its report is the final one.
        self.expect_report_of(board, board.usage())
        print(f"\nS and K in one DOSBox while two others counted on ({first} starts): answers applied, no count "
              f"lost; R while {second} more: {final['WEB']} counted after it")

    def test_a_node_killed_under_the_lock_holds_up_the_others_for_the_waiting_time_only(self):
        board = Board(self)
        board.door(0, "ARENA")
        board.door(1, "GALAXY")
        lock = os.path.join(board.counter, "DUVOR.LCK")
        # Kill a node the moment its lock stands; try again if it had let go
        # before the kill landed.
        for attempt in range(20):
            victim = board.start_node(f"VICTIM{attempt}", board.starts([0], 400, "VICTIM"))
            deadline = time.monotonic() + 60
            counted = board.count_of("ARENA")
            while board.count_of("ARENA") < counted + 5 and time.monotonic() < deadline:
                time.sleep(0.01)
            while not os.path.isdir(lock) and time.monotonic() < deadline:
                time.sleep(0.0005)
            os.killpg(victim.pid, signal.SIGKILL)
            victim.wait()
            if os.path.isdir(lock):
                break
        self.assertTrue(os.path.isdir(lock), "no kill landed under the lock")
        before = dict(records(board.usage()))
        self.assertEqual(len(board.usage()) % RECORD_SIZE, 0)
        started = time.monotonic()
        survivor = board.start_node("SURVIVOR", board.starts([1], 10, "ERRS"))
        board.wait(survivor, STALE_SECONDS + 120)
        seconds = time.monotonic() - started
        self.assertEqual([e for e in board.errors() if e[0].upper() != "VICTIM.TXT"], [])
        after = dict(records(board.usage()))
        self.assertEqual(after.get("GALAXY", 0), before.get("GALAXY", 0) + 10)
        self.assertEqual(after.get("ARENA"), before.get("ARENA"))
        self.assertGreaterEqual(seconds, STALE_SECONDS - 1)
        self.assertLess(seconds, STALE_SECONDS + 30)
        self.assertEqual(board.leftovers(), [])
        print(f"\na node killed under the lock after {before.get('ARENA', 0)} starts: "
              f"another node's 10 starts all counted, in {seconds:.1f} s")

    def test_four_dosbox_nodes_at_once_give_each_of_their_locks_a_line_of_its_own(self):
        """LINES.EXE takes the lock of the nodes 12 times in turn through the
        DOS lock port, as DUVOR.EXE takes it, and writes each lock's line as
        it read it back while it held the lock. Lines that two nodes made
        alike are counted, not refused: DOSBox runs its machine exactly
        alike, and shows the host's clock to it only at its start, in timer
        ticks of 55 ms, and in whole seconds (CMOS): nodes that started
        within one tick and have not met at the lock yet make the same
        line."""
        board = Board(self)
        count = 12
        nodes = [board.start_node(f"LINES{i}", ["CD \\BBS\\COUNTER", f"C:\\LINES.EXE LINES{i}.TXT {count}",
                                                 f"if errorlevel 1 echo lines >> C:\\ERRL{i}.TXT"])
                 for i in range(4)]
        for node in nodes:
            board.wait(node)
        self.assertEqual(board.errors(), [])
        made = {}
        for i in range(4):
            with open(dos_name(board.counter, f"LINES{i}.TXT"), "rb") as f:
                lines = f.read().decode("ascii").split("\r\n")
            self.assertEqual(lines.pop(), "")
            self.assertEqual(len(lines), count, lines)
            for line in lines:
                self.assertRegex(line, r"^dos \d{1,2}/\d{1,2}/\d{4} \d+ \d+ \d+$")
                made.setdefault(line, []).append(i)
            self.assertEqual(len(set(lines)), count, lines)
        self.assertEqual(board.leftovers(), [])
        alike = {line: made_by for line, made_by in made.items() if len(made_by) > 1}
        print(f"\n4 DOSBox nodes at once, {count} locks each: {len(made)} different lines of {4 * count}; "
              f"made alike by nodes started within one timer tick: {sorted(alike.items())}")


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    LINUX = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
