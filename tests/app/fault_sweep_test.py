#!/usr/bin/python3
"""Failure sweeps on the real file system. For a counting run (new door and
known door) and for the sysop's commands R, S, K, D and V: fail every file
system call in turn (and then, in a second sweep, kill the process there, as a
power cut would) and check what is left on disk: every file holds its old
content or its new content (records written in place: each record old or new),
a fatal stop names a known place and leaves no temporary file, and a hard
stop's leftover temporary file is never read as data and is removed by the
next run that completes.

    fault_sweep_test.py /path/to/duvor_faulty /path/to/duvor_places
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, host_record, record  # noqa: E402
from pty_session import Session

FAULTY = None
PLACES_TOOL = None
EIO = 5
TEMP_FILE = re.compile(r"^\..+\.tmp$")
# What a process killed under the lock of the nodes leaves: its directory and
# the line naming the process, which the next run takes over at once.
LOCK_HOLDER = "counter/DUVOR.LCK/HOLDER"
FIGURES = []


def known_places(places_tool):
    """Every (module, place) of the program's table of places, which
    duvor_places prints a row a line: "MMMM:PPPP MMMM:PPPP what"."""
    places = set()
    rows = subprocess.run([places_tool], capture_output=True, check=True, text=True).stdout.splitlines()
    for row in rows:
        first, last = row.split(" ")[:2]
        module, start = (int(part, 16) for part in first.split(":"))
        end = int(last.split(":")[1], 16)
        places.update((module, p) for p in range(start, end + 1))
    assert len(places) > 40, rows
    return places


def snapshot(root):
    """Relative path -> bytes of every file below root (links not followed)."""
    files = {}
    for directory, subdirs, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                continue
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def records_of(content):
    return [content[i:i + RECORD_SIZE] for i in range(0, len(content), RECORD_SIZE)]


class Scenario:
    """A directory tree, what is done to it, and which modules may fail."""

    def __init__(self, name, setup, modules, arguments=None, keys=None, in_place=()):
        self.name, self.setup, self.modules = name, setup, modules
        self.arguments, self.keys, self.in_place = arguments, keys, in_place

    def run(self, root, environment):
        """Returns (status, what the program wrote to its standard output or screen)."""
        cwd = os.path.join(root, "counter")
        if self.arguments is not None:
            done = subprocess.run([FAULTY] + self.arguments, cwd=cwd, env=dict(os.environ, **environment),
                                  capture_output=True, stdin=subprocess.DEVNULL, start_new_session=True)
            return exit_status(done.returncode), done.stdout.decode("cp437")
        saved = dict(os.environ)
        os.environ.update(environment)
        try:
            session = Session(FAULTY, cwd)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        try:
            # The keys go in once the menu shows (the terminal is raw then);
            # the program may well end before that.
            typed = False
            deadline = time.time() + 10
            while time.time() < deadline:
                session.pump(0.02)
                pid, status = os.waitpid(session.pid, os.WNOHANG)
                if pid:
                    session.status = os.waitstatus_to_exitcode(status)
                    session.pump(0.1)
                    return exit_status(session.status), "\n".join(session.screen.display)
                if not typed and any("Your choice:" in line for line in session.screen.display):
                    os.write(session.master, self.keys)
                    typed = True
            raise AssertionError(f"{self.name}: the program did not end")
        finally:
            session.close()


def exit_status(code):
    """As a shell shows it: 128 + the signal for a killed process."""
    return code if code >= 0 else 128 - code


def usage_tree(records):
    def setup(root):
        counter = os.path.join(root, "counter")
        os.makedirs(counter)
        with open(os.path.join(counter, "duvor.cfg"), "wb") as f:
            f.write(b"report.txt\r\n")
        if records is not None:
            with open(os.path.join(counter, "duvor.dat"), "wb") as f:
                f.write(b"".join(records))
        with open(os.path.join(counter, "report.txt"), "wb") as f:
            f.write(b"an old report\r\n")
    return setup


def host_tree(root):
    usage_tree([record("ARENA", 4)])(root)
    os.symlink(root, os.path.join(root, "counter", "C:"))
    doors = os.path.join(root, "vadv", "doors")
    os.makedirs(doors)
    with open(os.path.join(root, "vadv", "doors.cfg"), "wb") as f:
        f.write(host_record("Arena", "c:\\vadv\\doors\\arena.bat") + host_record("MOTH", "C:\\VADV\\DOORS\\MOTH.BAT")
                + host_record("Space Trader", "c:\\vadv\\doors\\st.bat"))
    for name in ("arena.bat", "MOTH.BAT", "st.bat"):
        with open(os.path.join(doors, name), "wb") as f:
            f.write(b"cd \\doors\r\ngo.exe\r\n")


THREE = [record("ARENA", 4), record("MOTH", 3), record("Space Trader", 9)]

SCENARIOS = [
    Scenario("counting run, new door", usage_tree([record("MOTH", 3)]), {1, 2, 3}, arguments=["ARENA"]),
    Scenario("counting run, known door", usage_tree([record("MOTH", 3), record("ARENA", 7)]), {1, 2, 3},
             arguments=["arena"]),
    Scenario("R", usage_tree(THREE), {4}, keys=b"r xq", in_place=("counter/duvor.dat",)),
    Scenario("S", usage_tree(THREE), {4}, keys=b"snyyq", in_place=("counter/duvor.dat",)),
    Scenario("K", usage_tree(THREE), {1, 4}, keys=b"kynyq"),
    Scenario("D", usage_tree(None), {5}, keys=b"d\x7f\x7f\x7fnew\rq"),
    Scenario("V", host_tree, {6}, keys=b"v\r\ryny q"),  # the blank ends a summary
]


class FaultSweepTest(unittest.TestCase):
    places = None
    base = None

    @classmethod
    def setUpClass(cls):
        cls.places = known_places(PLACES_TOOL)
        cls.base = tempfile.mkdtemp(prefix="duvor-sweep-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.base, True)

    def fresh(self, scenario):
        """The scenario's tree, made anew, always at the same path (V writes the
        program's directory into the batch files)."""
        root = os.path.join(self.base, "tree")
        shutil.rmtree(root, True)
        os.makedirs(root)
        scenario.setup(root)
        return root

    def expect_old_or_new(self, scenario, k, old, new, after, temp_allowed):
        for path in set(old) | set(new) | set(after):
            name = os.path.basename(path)
            if path not in old and path not in new:
                self.assertTrue(temp_allowed and (TEMP_FILE.match(name) or path == LOCK_HOLDER),
                                f"{scenario.name}, call {k}: stray file {path}")
                continue
            content = after.get(path)
            if content in (old.get(path), new.get(path)):
                continue
            if path in scenario.in_place and path in old and path in new and content is not None:
                old_records, new_records = records_of(old[path]), records_of(new[path])
                self.assertEqual(len(content), len(old[path]), f"{scenario.name}, call {k}: {path} resized")
                for i, rec in enumerate(records_of(content)):
                    self.assertIn(rec, (old_records[i], new_records[i]),
                                  f"{scenario.name}, call {k}: record {i} of {path} is a mix")
                continue
            self.fail(f"{scenario.name}, call {k}: {path} is neither old nor new: {content!r}")

    def clean_run(self, scenario):
        root = self.fresh(scenario)
        old = snapshot(root)
        trace = os.path.join(root, "trace")
        status, shown = scenario.run(root, {"DUVOR_FAULT_TRACE": trace})
        self.assertEqual(status, 0, f"{scenario.name}: {shown}")
        with open(trace) as calls_file:
            calls = calls_file.read().split("\n")[:-1]
        os.unlink(trace)
        return old, snapshot(root), calls

    def test_every_failed_call_leaves_old_or_new_files(self):
        for scenario in SCENARIOS:
            with self.subTest(scenario.name):
                old, new, calls = self.clean_run(scenario)
                stops = 0
                for k in range(1, len(calls) + 1):
                    root = self.fresh(scenario)
                    status, shown = scenario.run(root, {"DUVOR_FAULT_AT": str(k), "DUVOR_FAULT_ERRNO": str(EIO)})
                    after = snapshot(root)
                    self.expect_old_or_new(scenario, k, old, new, after, temp_allowed=False)
                    self.assertFalse(os.path.lexists(os.path.join(root, "counter", "DUVOR.LCK")),
                                     f"{scenario.name}, call {k}: the lock was left")
                    if status == 0:
                        continue  # a probe that fails quietly, or a fallback that worked
                    stops += 1
                    self.assertIn(status, (100, 162), f"{scenario.name}, call {k} ({calls[k - 1]})")
                    found = re.search(r"Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.", shown)
                    self.assertIsNotNone(found, f"{scenario.name}, call {k}: no message in {shown!r}")
                    self.assertEqual(int(found.group(1)), status)
                    module, place = int(found.group(2), 16), int(found.group(3), 16)
                    self.assertIn(module, scenario.modules, f"{scenario.name}, call {k}")
                    self.assertIn((module, place), self.places, f"{scenario.name}, call {k}")
                FIGURES.append(f"{scenario.name}: {len(calls)} calls failed one by one, {stops} fatal stops, "
                               f"every file old or new")

    def test_every_hard_stop_leaves_old_or_new_files(self):
        for scenario in SCENARIOS:
            with self.subTest(scenario.name):
                old, new, calls = self.clean_run(scenario)
                leftovers = 0
                killed_under_lock = 0
                for k in range(1, len(calls) + 1):
                    root = self.fresh(scenario)
                    status, _ = scenario.run(root, {"DUVOR_FAULT_AT": str(k), "DUVOR_FAULT_STOP": "1"})
                    self.assertEqual(status, 137, f"{scenario.name}, call {k}: not killed")
                    after = snapshot(root)
                    self.expect_old_or_new(scenario, k, old, new, after, temp_allowed=True)
                    temps = [p for p in after if p not in old and p not in new and p != LOCK_HOLDER]
                    leftovers += len(temps)
                    killed_under_lock += LOCK_HOLDER in after
                    # The next counting run works from what is there and never
                    # reads a leftover temporary file; a lock the killed
                    # process held, it takes over at once (the process is gone).
                    usage_before = after.get("counter/duvor.dat", b"")
                    started = time.monotonic()
                    done = subprocess.run([FAULTY, "ARENA"], cwd=os.path.join(root, "counter"),
                                          capture_output=True, stdin=subprocess.DEVNULL)
                    self.assertLess(time.monotonic() - started, 5, f"{scenario.name}, call {k}: waited")
                    self.assertEqual(done.returncode, 0, f"{scenario.name}, call {k}: {done.stdout!r}")
                    self.assertFalse(os.path.lexists(os.path.join(root, "counter", "DUVOR.LCK")),
                                     f"{scenario.name}, call {k}: the lock was left")
                    usage_after = open(os.path.join(root, "counter", "duvor.dat"), "rb").read()
                    before_counts = {r[16:16 + r[15]]: int.from_bytes(r[:4], "little") for r in records_of(usage_before)}
                    after_counts = {r[16:16 + r[15]]: int.from_bytes(r[:4], "little") for r in records_of(usage_after)}
                    self.assertEqual(after_counts.get(b"ARENA"), before_counts.get(b"ARENA", 0) + 1,
                                     f"{scenario.name}, call {k}")
                    self.assertEqual(len(usage_after), len(usage_before) + (0 if b"ARENA" in before_counts else RECORD_SIZE))
                    # The scenario run again to its end replaces what the
                    # stopped one was replacing, and leaves no temporary file.
                    if temps:
                        status, shown = scenario.run(root, {})
                        self.assertEqual(status, 0, f"{scenario.name}, call {k}, run again: {shown}")
                        left = [p for p in snapshot(root) if TEMP_FILE.match(os.path.basename(p))]
                        self.assertEqual(left, [], f"{scenario.name}, call {k}: left after a run that completed")
                FIGURES.append(f"{scenario.name}: {len(calls)} hard stops, every file old or new, "
                               f"{leftovers} leftover temporary files, none read, all removed by the next run; "
                               f"{killed_under_lock} under the lock, each taken over at once by the next run")

    def test_every_hangup_of_the_sysop_leaves_old_or_new_files_and_no_temporary_file(self):
        """A hangup (SIGHUP) just before each call of a sysop command: the
        program ends with 255, every file is old or new, and the signal's
        handler has removed the temporary file it was writing."""
        for scenario in SCENARIOS:
            if scenario.keys is None:
                continue  # a counting run has no handler: SIGHUP ends it as SIGKILL would
            with self.subTest(scenario.name):
                old, new, calls = self.clean_run(scenario)
                for k in range(1, len(calls) + 1):
                    root = self.fresh(scenario)
                    status, _ = scenario.run(root, {"DUVOR_FAULT_AT": str(k), "DUVOR_FAULT_SIGNAL": "1"})
                    self.assertEqual(status, 255, f"{scenario.name}, call {k} ({calls[k - 1]})")
                    self.expect_old_or_new(scenario, k, old, new, snapshot(root), temp_allowed=False)
                FIGURES.append(f"{scenario.name}: {len(calls)} hangups, every file old or new, no temporary file")


if __name__ == "__main__":
    FAULTY = os.path.abspath(sys.argv.pop(1))
    PLACES_TOOL = sys.argv.pop(1)
    result = unittest.main(verbosity=2, exit=False).result
    print("\n".join(FIGURES))
    sys.exit(0 if result.wasSuccessful() else 1)
