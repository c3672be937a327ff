#!/usr/bin/python3
"""A DOSBox node that holds the lock of the nodes, stopped at each of its
steps for longer than the waiting time while other nodes count, then let go
on (the Linux build's own case: tests/app/lock_stall_test.py).

The holder is STALL.EXE, DUVOR.EXE's counting run on wrappers of the host's
file system and lock port that stand still at the step named on its command
line: right after the lock is made, after the usage file's records are read,
right before the look at the lock that precedes the write, after the write.
It makes HOLDER.AT there; the test freezes its DOSBox (SIGSTOP, which stops
its clock as well) and lets the others count:

- DOSBox nodes take the lock over after the waiting time on their own clock
  (no DOS node can see another's process), and the Linux build counts beside
  them once they have; then, before the holder goes on, a second STALL.EXE
  takes the lock and keeps it, so that the holder finds a successor's lock
  in place;
- the Linux build takes it over, with its lock's clock 100 times faster
  (duvor_faulty, DUVOR_FAULT_CLOCK_SCALE=100), then DOSBox nodes and the
  Linux build count together; the holder goes on with no lock in place.

Then the holder's DOSBox runs again and HOLDER.GO lets it go on. Checked:
every start that ended 0 is counted (the final count is the first one and
one for each status 0), the other nodes all end 0, the holder ends 0 when it
stood still after its write and 206 with "Runtime error 206 at 0001:0009."
otherwise, a successor's lock is left as it stood, and no DUVOR.LCK or
replacement's name is left. The eight cases run at once, each on a drive of
its own; no verdict depends on how long anything took but for one lower
bound: DOSBox nodes take a lock over no sooner than the waiting time.

    stall_dos_test.py BUILD_DOS_DIRECTORY LINUX_DUVOR LINUX_DUVOR_FAULTY
"""

import concurrent.futures
import os
import shutil
import signal
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, record, records  # noqa: E402

import nodes_dos_test as nodes  # noqa: E402
from dos_drive import dos_name  # noqa: E402

LINUX = None
FAULTY = None
STEPS = ("TAKEN", "READ", "CHECK", "WRITTEN")
FIRST = 100  # ARENA's count before each case
OTHER = ("GALAXY", 7)  # a door that no case starts
LOST_LINE = b"Runtime error 206 at 0001:0009.\r\n"


def wait_until(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise AssertionError(f"{what} never came in {seconds} s")
        time.sleep(0.02)


def status_lines(path):
    """Batch lines that write the ERRORLEVEL of the line before them to
    `path`, exactly."""
    lines = [f"if errorlevel {level} goto L{level}" for level in range(255, 0, -1)]
    lines += [f"echo 0 > {path}", "goto DONE"]
    for level in range(255, 0, -1):
        lines += [f":L{level}", f"echo {level} > {path}", "goto DONE"]
    return lines + [":DONE"]


def dos_errors(board):
    """The starts of the counting DOSBox nodes that did not end 0, one line
    each (nodes.Board.starts writes them)."""
    return [line for _, said in board.errors() for line in said.decode("cp437").splitlines()]


class StallCase:
    """One board, one stopped holder, the nodes that count meanwhile."""

    def __init__(self, test, step, takers):
        self.step, self.takers = step, takers
        self.board = board = nodes.Board(test)
        shutil.copy(os.path.join(nodes.BUILD, "STALL.EXE"), board.counter)
        board.door(0, "ARENA")
        # The Linux build finds C:\ through a link beside its data.
        os.symlink("../..", os.path.join(board.counter, "C:"))
        with open(os.path.join(board.counter, "DUVOR.DAT"), "wb") as f:
            f.write(record("ARENA", FIRST) + record(*OTHER))
        self.linux = []  # (status, standard output) of each Linux start
        self.guard = threading.Lock()
        self.dos_starts = 0
        self.times = {}

    def stalled_node(self, name, step):
        """STALL.EXE at `step` in a DOSBox of its own, its marker NAME.AT, its
        go NAME.GO, its output NAME.OUT and its status NAME.LVL."""
        return self.board.start_node(name, ["CD \\BBS\\COUNTER",
                                            f"STALL.EXE {step} {name} ARENA > C:\\{name}.OUT"]
                                     + status_lines(f"C:\\{name}.LVL"))

    def file(self, name, directory=None):
        path = dos_name(directory or self.board.counter, name)
        if path is None:
            return None
        with open(path, "rb") as f:
            return f.read()

    def marked(self, name):
        return dos_name(self.board.counter, f"{name}.AT") is not None

    def line(self):
        """The line in DUVOR.LCK\\HOLDER, or None."""
        lock = dos_name(self.board.counter, "DUVOR.LCK")
        return self.file("HOLDER", lock) if lock else None

    def go(self, name):
        with open(os.path.join(self.board.counter, f"{name}.GO"), "wb") as f:
            f.write(b"go\r\n")

    def status(self, name):
        said = self.file(f"{name}.LVL", self.board.drive)
        return int(said.decode().strip()) if said else None

    def arena(self):
        return self.board.count_of("ARENA")

    def dos_nodes(self, prefix, count, starts):
        self.dos_starts += count * starts
        return [self.board.start_node(f"{prefix}{i}", self.board.starts([0], starts, f"ERR{prefix}{i}"))
                for i in range(count)]

    def linux_starts(self, count, program, env=None):
        for _ in range(count):
            done = subprocess.run([program, "ARENA"], cwd=self.board.counter, capture_output=True,
                                  stdin=subprocess.DEVNULL, env=env, timeout=300)
            with self.guard:
                self.linux.append((done.returncode, done.stdout))

    def linux_thread(self, count):
        thread = threading.Thread(target=self.linux_starts, args=(count, LINUX))
        thread.start()
        return thread

    def run(self):
        board = self.board
        holder = self.stalled_node("HOLDER", self.step)
        wait_until(lambda: self.marked("HOLDER"), 120, f"{self.step}: HOLDER.AT")
        self.held_line = self.line()
        self.at_stall = self.arena()
        os.killpg(holder.pid, signal.SIGSTOP)
        stopped = time.monotonic()
        if self.takers == "DOSBox":
            waiters = self.dos_nodes("W", 2, 20)
            wait_until(lambda: self.arena() > self.at_stall, 300, f"{self.step}: a DOSBox node's takeover")
            self.times["takeover"] = time.monotonic() - stopped
            # The Linux build joins them while the holder stands still.
            thread = self.linux_thread(10)
            for node in waiters:
                board.wait(node, 300)
            thread.join()
            # A successor holds the lock when the holder goes on.
            successor = self.stalled_node("NEXT", "TAKEN")
            wait_until(lambda: self.marked("NEXT"), 120, f"{self.step}: NEXT.AT")
        else:
            # One scaled start after the other: a faster clock would take the
            # lock of a live node that held it a moment too long.
            self.linux_starts(3, FAULTY, dict(os.environ, DUVOR_FAULT_CLOCK_SCALE="100"))
            self.times["takeover"] = time.monotonic() - stopped  # and two starts more
            counting = self.dos_nodes("C", 2, 10)
            thread = self.linux_thread(10)
            for node in counting:
                board.wait(node, 300)
            thread.join()
            successor = None
        self.successor_line = self.line()
        self.go("HOLDER")
        os.killpg(holder.pid, signal.SIGCONT)
        self.times["stall"] = time.monotonic() - stopped
        board.wait(holder, 120)
        self.holder = (self.status("HOLDER"), self.file("HOLDER.OUT", board.drive))
        self.line_after_holder = self.line()
        self.successor = None
        if successor is not None:
            self.go("NEXT")
            board.wait(successor, 120)
            self.successor = (self.status("NEXT"), self.file("NEXT.OUT", board.drive))
        self.dos_failed = dos_errors(board)
        self.usage = board.usage()
        self.leftovers = board.leftovers()
        return self


class StalledDosHolderTest(unittest.TestCase):
    def test_a_dosbox_holder_stopped_at_any_step_writes_nothing_over_newer_counts(self):
        cases = [StallCase(self, step, takers) for takers in ("DOSBox", "Linux") for step in STEPS]
        with concurrent.futures.ThreadPoolExecutor(len(cases)) as pool:
            futures = [pool.submit(case.run) for case in cases]
        for case, future in zip(cases, futures):
            with self.subTest(step=case.step, takers=case.takers):
                future.result()
                self.check(case)

    def check(self, case):
        where = (case.step, case.takers)
        # The holder stood still under its lock, its write made or not.
        self.assertTrue(case.held_line and case.held_line.startswith(b"dos "), (where, case.held_line))
        self.assertEqual(case.at_stall, FIRST + (case.step == "WRITTEN"), where)
        # The others all counted.
        self.assertEqual(case.dos_failed, [], where)
        self.assertEqual([status for status, _ in case.linux], [0] * len(case.linux), (where, case.linux))
        if case.takers == "DOSBox":
            # Taken over by the time rule on the DOSBox nodes' own clock,
            # which never runs ahead of the host's.
            self.assertGreaterEqual(case.times["takeover"], nodes.STALE_SECONDS, where)
        # The holder: counted when its write came before the takeover, a
        # stop with nothing written otherwise.
        if case.step == "WRITTEN":
            self.assertEqual(case.holder, (0, b""), where)
        else:
            self.assertEqual(case.holder, (206, LOST_LINE), where)
        statuses = [case.holder[0]] + [status for status, _ in case.linux] + [0] * case.dos_starts
        if case.successor is not None:
            # The successor's lock stood as it was until its own end.
            self.assertTrue(case.successor_line and case.successor_line.startswith(b"dos "), where)
            self.assertNotEqual(case.successor_line, case.held_line, where)
            self.assertEqual(case.line_after_holder, case.successor_line, where)
            self.assertEqual(case.successor, (0, b""), where)
            statuses.append(case.successor[0])
        else:
            self.assertIsNone(case.successor_line, where)
        self.assertEqual(len(case.usage) % RECORD_SIZE, 0, where)
        self.assertEqual(records(case.usage), [("ARENA", FIRST + statuses.count(0)), OTHER], where)
        self.assertEqual(case.leftovers, [], where)
        print(f"\n{case.step} with {case.takers} taking over: holder {case.holder[0]}, "
              f"successor {case.successor[0] if case.successor else '-'}, "
              f"{case.dos_starts} DOSBox and {len(case.linux)} Linux starts all 0, "
              f"ARENA {FIRST} -> {case.at_stall} at the stall -> {records(case.usage)[0][1]}; "
              f"taken over {'after' if case.takers == 'DOSBox' else 'with two starts more in'} "
              f"{case.times['takeover']:.1f} s, stood still {case.times['stall']:.1f} s")


if __name__ == "__main__":
    nodes.BUILD = os.path.abspath(sys.argv.pop(1))
    LINUX = os.path.abspath(sys.argv.pop(1))
    FAULTY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
