#!/usr/bin/python3
"""Several nodes at once: 16 workers start counting runs over 30 doors (10 of
them new), at least 40 each and on until the sysop is done, while a sysop, on
a pseudo-terminal, runs S and K over the same usage file. Afterwards every count equals the number of starts, except what
the sysop's answers reset or removed, and the report is whole and matches the
usage file.

    nodes_test.py /path/to/duvor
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

from fixtures import record, records
from pty_session import Session

DUVOR = None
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
        self.assertEqual(len(content) % 48, 0)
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


if __name__ == "__main__":
    DUVOR = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
