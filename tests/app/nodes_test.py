#!/usr/bin/python3
"""Several nodes at once: 16 workers start counting runs over 30 doors (10 of
them new), at least 40 each and on until the sysop is done, while a sysop, on
a pseudo-terminal, runs S and K over the same usage file. Afterwards every count equals the number of starts, except what
the sysop's answers reset or removed, and the report is whole and matches the
usage file. Then the lock of a node that died: one whose process has ended
is taken over at once by a dozen runs started together, one of a DOS node
after the waiting time, and a data directory where no lock can be made (a
read-only file system, no entry left) gives its code with nothing changed.

    nodes_test.py /path/to/duvor [/path/to/duvor_faulty]
"""

import os
import random
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, record, records  # noqa: E402
from pty_session import Session

DUVOR = None
FAULTY = None  # duvor_faulty, whose lock clock a test may make faster
WORKERS = 16
STARTS_PER_WORKER = 40


class NodesTest(unittest.TestCase):
    def test_counting_runs_and_a_sysop_at_once_lose_nothing(self):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        root = directory.name
        counted = [f"Door {i}" for i in range(1, 21)]  # in the file already
        new = [f"New {i}" for i in range(1, 11)]        # first counted now
        quiet = [f"Old {i}" for i in range(1, 7)]       # only the sysop touches these
        with open(os.path.join(root, "duvor.dat"), "wb") as usage:
            usage.write(b"".join(record(name, 5) for name in counted[:10])
                        + b"".join(record(name, 10) for name in quiet)
                        + b"".join(record(name, 5) for name in counted[10:]))
        with open(os.path.join(root, "duvor.cfg"), "wb") as config:
            config.write(b"report.txt\r\n")

        # The sysop: S resets Old 1 and Old 2, K removes Old 3 and Old 4;
        # every other door is answered N, so its count must survive.
        session = Session(DUVOR, root)
        self.addCleanup(session.close)
        session.wait_for("Your choice:")

        starts = {name: 0 for name in counted + new}
        lock = threading.Lock()
        failures = []
        sysop_done = threading.Event()

        def worker(seed):
            chooser = random.Random(seed)
            runs = 0
            while runs < STARTS_PER_WORKER or not sysop_done.is_set():
                runs += 1
                door = chooser.choice(counted + new)
                done = subprocess.run([DUVOR, door], cwd=root, capture_output=True, stdin=subprocess.DEVNULL,
                                      start_new_session=True)
                with lock:
                    if done.returncode == 0:
                        starts[door] += 1
                    else:
                        failures.append((door, done.returncode, done.stdout))
                time.sleep(chooser.uniform(0.005, 0.06))

        workers = [threading.Thread(target=worker, args=(seed,)) for seed in range(WORKERS)]
        for thread in workers:
            thread.start()

        answered = {"Reset": [], "Remove": []}

        def answer_all(command, question, yes):
            session.type(command)
            while True:
                session.pump(0.02)
                line = session.screen.display[session.screen.cursor.y].rstrip()
                if line.startswith("Your choice:"):
                    return
                asked = re.match(rf"{question} (.+) \[Y/N\]:$", line)
                if asked:
                    name = asked.group(1)
                    answered[question].append(name)
                    os.write(session.master, b"y" if name in yes else b"n")
                    # Wait for the echo, so the same question is not answered twice.
                    while session.screen.display[session.screen.cursor.y].rstrip() == line:
                        session.pump(0.01)

        def total():
            with lock:
                return sum(starts.values())

        during = {}
        for command, question, yes in ((b"s", "Reset", {"Old 1", "Old 2"}), (b"k", "Remove", {"Old 3", "Old 4"})):
            before = total()
            answer_all(command, question, yes)
            during[question] = total() - before
        sysop_done.set()
        for thread in workers:
            thread.join()
        session.type(b"q")
        self.assertEqual(session.wait_exit(), 0)
        # One more start after everything, so the report shows the final file.
        subprocess.run([DUVOR, "Door 1"], cwd=root, check=True, stdin=subprocess.DEVNULL)
        starts["Door 1"] += 1

        self.assertEqual(failures, [])
        # The nodes counted while the sysop answered S and while he answered K.
        self.assertGreater(during["Reset"], 0)
        self.assertGreater(during["Remove"], 0)
        self.assertGreaterEqual(sum(starts.values()), WORKERS * STARTS_PER_WORKER + 1)
        with open(os.path.join(root, "duvor.dat"), "rb") as usage:
            content = usage.read()
        self.assertEqual(len(content) % RECORD_SIZE, 0)
        final = records(content)
        names = [name for name, _ in final]
        self.assertEqual(len(names), len(set(names)), "a door stored twice")
        expected = {name: 5 + starts[name] for name in counted}
        expected.update({name: starts[name] for name in new if starts[name]})
        expected.update({"Old 1": 0, "Old 2": 0, "Old 5": 10, "Old 6": 10})
        self.assertEqual(dict(final), expected)
        self.assertIn("Old 1", answered["Reset"])
        self.assertIn("Old 3", answered["Remove"])

        with open(os.path.join(root, "report.txt"), "rb") as report_file:
            report = report_file.read()
        self.assertEqual(len(report), 264 + 92 * len(final))
        lines = report.split(b"\r\n")[3:3 + len(final)]
        shown = [(line[6:38].decode().rstrip(), int(line[45:55].decode())) for line in lines]
        self.assertEqual(sorted(shown, key=lambda r: (-r[1], r[0])), sorted(final, key=lambda r: (-r[1], r[0])))
        print(f"\n{WORKERS} workers, {sum(starts.values())} counting runs over {len(starts)} doors, "
              f"{len(answered['Reset'])} S and {len(answered['Remove'])} K questions answered meanwhile "
              f"({during['Reset']} and {during['Remove']} runs during them); "
              f"lost counts: {sum(expected.values()) - sum(dict(final).values())}")


def holder_machine():
    """This machine, its boot and the process namespace, as the program
    names them in a lock."""
    booted = time.clock_gettime(time.CLOCK_REALTIME) - time.clock_gettime(time.CLOCK_BOOTTIME)
    space = os.stat("/proc/self/ns/pid").st_ino
    return f"{os.uname().nodename}/{int(booted)}/{space}"


def ended_process():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


class DeadNodeTest(unittest.TestCase):
    """A lock left by a node that died: the waiters take it over, one of
    them at a time, and every start is counted."""

    def board(self, holder):
        directory = tempfile.TemporaryDirectory()
        self.addCleanup(directory.cleanup)
        root = directory.name
        with open(os.path.join(root, "duvor.dat"), "wb") as usage:
            usage.write(record("ARENA", 5))
        with open(os.path.join(root, "duvor.cfg"), "wb") as config:
            config.write(b"report.txt\r\n")
        os.mkdir(os.path.join(root, "DUVOR.LCK"))
        if holder is not None:
            with open(os.path.join(root, "DUVOR.LCK", "HOLDER"), "wb") as f:
                f.write(holder)
        return root

    def run_at_once(self, roots, count, program=None, env=None):
        """`count` runs on each board, all started at once; the seconds until
        the last has ended."""
        started = time.monotonic()
        runs = [(root, subprocess.Popen([program or DUVOR, "ARENA"], cwd=root, stdout=subprocess.PIPE,
                                        stdin=subprocess.DEVNULL, env=env))
                for root in roots for _ in range(count)]
        outputs = [run.communicate(timeout=120)[0] for _, run in runs]
        self.assertEqual([(run.returncode, out) for (_, run), out in zip(runs, outputs)], [(0, b"")] * len(runs))
        for root in roots:
            with open(os.path.join(root, "duvor.dat"), "rb") as usage:
                self.assertEqual(records(usage.read()), [("ARENA", 5 + count)])
            self.assertFalse(os.path.lexists(os.path.join(root, "DUVOR.LCK")))
        return time.monotonic() - started

    def test_a_lock_of_an_ended_process_of_this_machine_is_taken_over_at_once(self):
        for round_number in range(5):
            root = self.board(f"posix {holder_machine()} {ended_process()} 1\n".encode())
            seconds = self.run_at_once([root], 12)
            # Below the waiting time of 30 s: no run waited for the time rule
            # (a run takes a millisecond; the margin is the machine's load).
            self.assertLess(seconds, 29, f"round {round_number}")
        print(f"\n5 rounds of 12 runs at once on a lock whose process had ended: every start counted, "
              f"the last in {seconds:.2f} s")

    @unittest.skipIf(FAULTY is None, "no duvor_faulty (a build without fault points)")
    def test_a_lock_that_no_node_changes_is_taken_over_after_the_waiting_time(self):
        # A DOS node's lock (no process to look at), and one without its line
        # (removed after 1 s). duvor_faulty's lock clock runs 100 times as
        # fast: the 30 s of the time rule pass in 0.3 s, and no run can go in
        # before they have.
        roots = [self.board(b"dos 12/24/2026 1234\r\n"), self.board(None)]
        seconds = self.run_at_once(roots, 2, FAULTY, dict(os.environ, DUVOR_FAULT_CLOCK_SCALE="100"))
        self.assertGreaterEqual(seconds, 0.3)
        print(f"\n2 runs on each of two dead DOS nodes' locks (with and without its line): "
              f"all counted after {seconds:.2f} s (30 s on the lock's clock, 100 times as fast)")


@unittest.skipUnless(os.geteuid() == 0, "mounting a small file system needs root")
class LockOnAFileSystemThatRefusesTest(unittest.TestCase):
    """A data directory where the lock cannot be made: a clear code, and
    nothing changed."""

    def mounted(self, options):
        directory = tempfile.mkdtemp(prefix="duvor-mount-")
        self.addCleanup(os.rmdir, directory)
        if subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", directory]).returncode != 0:
            self.skipTest("no tmpfs can be mounted here")
        self.addCleanup(subprocess.run, ["umount", directory])
        return directory

    def test_read_only_and_out_of_entries(self):
        for name, options, remount, code in (("a read-only file system", "size=64k", "remount,ro", 150),
                                             ("no entry left", "size=64k,nr_inodes=3", None, 101)):
            root = self.mounted(options)
            with open(os.path.join(root, "duvor.dat"), "wb") as usage:
                usage.write(record("ARENA", 5))
            with open(os.path.join(root, "duvor.cfg"), "wb") as config:
                config.write(b"report.txt\r\n")
            if remount:
                subprocess.run(["mount", "-o", remount, root], check=True)
            done = subprocess.run([DUVOR, "ARENA"], cwd=root, capture_output=True, stdin=subprocess.DEVNULL)
            self.assertEqual((done.returncode, done.stdout),
                             (code, f"Runtime error {code:03d} at 0001:0007.\r\n".encode()), name)
            with open(os.path.join(root, "duvor.dat"), "rb") as usage:
                self.assertEqual(usage.read(), record("ARENA", 5), name)
            self.assertEqual(sorted(os.listdir(root)), ["duvor.cfg", "duvor.dat"], name)


if __name__ == "__main__":
    DUVOR = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        FAULTY = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
