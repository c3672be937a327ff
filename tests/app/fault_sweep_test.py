#!/usr/bin/python3
"""Failure sweeps on the real file system. For a counting run (new door, known
door, beside the spare directory of the lock, on a dead node's lock) and for
the sysop's commands R, S, K, D and V: fail every call of the POSIX adapters
in turn (and then, in a second sweep, kill the process there, as a power cut
would; in a third, hang the sysop up there) and check what is left on disk:
every file holds its old content or its new content (records written in
place: each record old or new), a fatal stop names a known place and leaves
no temporary file, and a hard stop's leftover temporary file is never read as
data and is removed by the next run that completes.

What a run leaves of the lock of the nodes must never hold up the next one:
after every hard stop, and after any other run that left something of it,
the next counting run goes in at once, by its own count of pauses (duvor_faulty, on a copy of the board: a
count, not a time, so the verdict does not depend on the machine's load), and
the shipped program's counting run goes in and counts.

Every run of duvor_faulty waits by a clock that runs 100 times faster
(DUVOR_FAULT_CLOCK_SCALE): a failure inside the lock may make a run wait by
one of the lock's time rules, which then passes in a hundredth of the time.

    fault_sweep_test.py /path/to/duvor_faulty /path/to/duvor_places

The shipped program is taken from the directory of duvor_faulty, where the
build puts every program.
"""

import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, host_record, raw_records, record, records  # noqa: E402
from pty_session import Session  # noqa: E402

FAULTY = None
PLAIN = None  # the shipped program
PLACES_TOOL = None
EIO = 5
TEMP_FILE = re.compile(r"^\..+\.tmp$")
# The lock of the nodes, and the directories a process keeps beside it: the
# one it prepares a lock in, under a name of its own (a hash of the machine,
# its boot and the process), and the spare it keeps for the next lock.
LOCK = "counter/DUVOR.LCK"
PREPARED = re.compile(r"^\.DUVOR\.LCK\.(?:[0-9a-f]{16}|spare)$")
# The calls that look at a name and change nothing.
LOOKS = {"lstat", "stat", "readlink", "opendir", "readdir"}
# Every run of duvor_faulty waits by a clock that runs 100 times faster.
FAST_CLOCK = {"DUVOR_FAULT_CLOCK_SCALE": "100"}
# Seconds after which a run has hung: no verdict on speed, a run takes
# milliseconds, or a second for a lock without its line.
HANG_GUARD = 120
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


def of_the_lock(path):
    """True for the lock's own files: in DUVOR.LCK or in a directory kept
    beside it. What stands there is judged as the lock (lock_left)."""
    parts = path.split("/")
    return path.startswith(LOCK + "/") or (len(parts) > 2 and parts[0] == "counter"
                                           and PREPARED.match(parts[1]) is not None)


def lock_left(root):
    """What stands at the lock's name: None, "empty", "line" (its HOLDER and
    nothing else), "claimed line" (CLAIMED and nothing else), or what else
    it is."""
    lock = os.path.join(root, LOCK)
    if not os.path.lexists(lock):
        return None
    if os.path.islink(lock) or not os.path.isdir(lock):
        return "no directory"
    names = sorted(os.listdir(lock))
    if not names:
        return "empty"
    if names == ["HOLDER"] and os.path.isfile(os.path.join(lock, "HOLDER")):
        return "line"
    if names == ["CLAIMED"] and os.path.isfile(os.path.join(lock, "CLAIMED")):
        return "claimed line"  # a takeover that died half way
    return "holding " + " ".join(names)


def kept_beside(root):
    """Every name beside the lock that starts as the lock's: what is in it,
    or None for what is no directory."""
    counter = os.path.join(root, "counter")
    kept = {}
    for name in os.listdir(counter):
        if name.startswith(".DUVOR.LCK"):
            path = os.path.join(counter, name)
            is_directory = os.path.isdir(path) and not os.path.islink(path)
            kept[name] = sorted(os.listdir(path)) if is_directory else None
    return kept


def this_machine():
    """The machine as the POSIX lock names it in a holder's line: the host's
    name, the second it booted and the process namespace."""
    host = "".join("_" if c <= " " or c == "/" else c for c in os.uname().nodename) or "-"
    boot = int(time.clock_gettime(time.CLOCK_REALTIME)) - int(time.clock_gettime(time.CLOCK_BOOTTIME))
    return f"{host}/{boot}/{os.stat('/proc/self/ns/pid').st_ino}"


def dead_node_line():
    """The line of a lock whose holder, a process of this machine, has ended."""
    ended = subprocess.Popen(["/bin/true"])
    ended.wait()
    return f"posix {this_machine()} {ended.pid} 1 {os.urandom(8).hex()}\n".encode()


class Scenario:
    """A directory tree, what is done to it, and which modules may fail.
    `whole(old, content)` tells a file's content that is whole though it is
    not the clean run's: where a failed look changes what is written."""

    def __init__(self, name, setup, modules, arguments=None, keys=None, in_place=(), whole=None):
        self.name, self.setup, self.modules = name, setup, modules
        self.arguments, self.keys, self.in_place = arguments, keys, in_place
        self.whole = whole or (lambda old, content: False)

    def run(self, root, environment, settle=False):
        """Returns (status, what the program wrote to its standard output or
        screen, whether the sysop hung up). With `settle`, a dialogue that a
        failure took another way is brought to its end (below)."""
        cwd = os.path.join(root, "counter")
        environment = dict(environment, **FAST_CLOCK)
        if self.arguments is not None:
            done = subprocess.run([FAULTY] + self.arguments, cwd=cwd, env=dict(os.environ, **environment),
                                  capture_output=True, stdin=subprocess.DEVNULL, start_new_session=True,
                                  timeout=HANG_GUARD)
            return exit_status(done.returncode), done.stdout.decode("cp437"), False
        saved = dict(os.environ)
        os.environ.update(environment)
        try:
            session = Session(FAULTY, cwd)
        finally:
            os.environ.clear()
            os.environ.update(saved)
        trace = environment.get("DUVOR_FAULT_TRACE")
        try:
            # The keys go in once the menu shows (the terminal is raw then);
            # the program may well end before that. A failure may take the
            # dialogue another way: a message that takes one of the keys, the
            # menu again before the keys are all used, a field with another
            # default. Once the keys are in and the program waits for more
            # (its screen and its trace of calls stand still: a lock's pause
            # is a call too), the menu gets a Q, as the sysop would give it,
            # and anything else the sysop hangs up on.
            typed = False
            hung_up = False
            quits = 0
            seen, still_since = None, time.monotonic()
            deadline = time.monotonic() + HANG_GUARD
            while time.monotonic() < deadline:
                session.pump(0.02)
                pid, status = os.waitpid(session.pid, os.WNOHANG)
                if pid:
                    session.status = os.waitstatus_to_exitcode(status)
                    while select.select([session.master], [], [], 0.01)[0]:
                        session.pump(0.001)  # what it wrote before it ended
                    return exit_status(session.status), "\n".join(session.screen.display), hung_up
                display = session.screen.display
                if not typed:
                    if any("Your choice:" in line for line in display):
                        os.write(session.master, self.keys)
                        typed = True
                    continue
                if not settle or hung_up:
                    continue
                now = (list(display), os.path.getsize(trace) if trace and os.path.exists(trace) else 0)
                if now != seen:
                    seen, still_since = now, time.monotonic()
                elif time.monotonic() - still_since > 1:
                    if "Your choice:" in display[session.screen.cursor.y] and quits < 3:
                        os.write(session.master, b"q")
                        quits += 1
                    else:
                        os.kill(session.pid, signal.SIGHUP)
                        hung_up = True
                    still_since = time.monotonic()
            raise AssertionError(f"{self.name}: the program did not end: {chr(10).join(session.screen.display)}")
        finally:
            session.close()


def exit_status(code):
    """As a shell shows it: 128 + the signal for a killed process."""
    return code if code >= 0 else 128 - code


def usage_tree(records, spare=False, dead_lock=False):
    """A board: duvor.cfg, an old report, the usage file of `records` (none
    when None); beside it the lock's spare directory, or a lock whose holder
    has ended."""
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
        if spare:
            os.mkdir(os.path.join(counter, ".DUVOR.LCK.spare"))
        if dead_lock:
            os.mkdir(os.path.join(counter, "DUVOR.LCK"))
            with open(os.path.join(counter, "DUVOR.LCK", "HOLDER"), "wb") as f:
                f.write(dead_node_line())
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
    # The lock made from the spare a run before kept, and given back to it.
    Scenario("counting run, beside the lock's spare", usage_tree([record("MOTH", 3)], spare=True), {1, 2, 3},
             arguments=["ARENA"]),
    # Looked at, found a dead node's, taken over, then made and released.
    Scenario("counting run, on a dead node's lock",
             usage_tree([record("MOTH", 3), record("ARENA", 7)], dead_lock=True), {1, 2, 3},
             arguments=["ARENA"]),
    Scenario("R", usage_tree(THREE), {4}, keys=b"r xq", in_place=("counter/duvor.dat",)),
    Scenario("S", usage_tree(THREE), {4}, keys=b"snyyq", in_place=("counter/duvor.dat",)),
    Scenario("K", usage_tree(THREE), {1, 4}, keys=b"kynyq"),
    # The field emptied before the name goes in: a failed read of the old
    # name offers another.
    Scenario("D", usage_tree(None), {5}, keys=b"d" + b"\x7f" * 80 + b"report.new\rq"),
    # The blank ends a summary. The lines a batch file gets name this
    # directory and this program, as far as the program can tell them.
    Scenario("V", host_tree, {6}, keys=b"v\r\ryny q",
             whole=lambda old, content: old is not None and re.fullmatch(
                 rb"@CD [^\r\n]+\r\n@[^\r\n]+\r\n" + re.escape(old), content, re.DOTALL) is not None),
]


def arena_count(usage):
    return dict(records(usage)).get("ARENA")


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
        program's directory into the batch files), and its files."""
        root = os.path.join(self.base, "tree")
        shutil.rmtree(root, True)
        os.makedirs(root)
        scenario.setup(root)
        return root, snapshot(root)

    def expect_old_or_new(self, scenario, k, old, new, after, temp_allowed):
        for path in set(old) | set(new) | set(after):
            if of_the_lock(path):
                continue  # judged as the lock: expect_no_hold_up
            name = os.path.basename(path)
            if path not in old and path not in new:
                self.assertTrue(temp_allowed and TEMP_FILE.match(name),
                                f"{scenario.name}, call {k}: stray file {path}")
                continue
            content = after.get(path)
            if content in (old.get(path), new.get(path)) or (content is not None and scenario.whole(old.get(path), content)):
                continue
            if path in scenario.in_place and path in old and path in new and content is not None:
                old_records, new_records = raw_records(old[path]), raw_records(new[path])
                self.assertEqual(len(content), len(old[path]), f"{scenario.name}, call {k}: {path} resized")
                for i, rec in enumerate(raw_records(content)):
                    self.assertIn(rec, (old_records[i], new_records[i]),
                                  f"{scenario.name}, call {k}: record {i} of {path} is a mix")
                continue
            self.fail(f"{scenario.name}, call {k}: {path} is neither old nor new: {content!r}")

    @staticmethod
    def temporaries(old, new, after):
        return [p for p in after if p not in old and p not in new and not of_the_lock(p)]

    def expect_removed_by_next_run(self, where, scenario, root):
        """The scenario run again to its end replaces what the stopped one was
        replacing, and leaves no temporary file."""
        status, shown, _ = scenario.run(root, {})
        self.assertEqual(status, 0, f"{where}, run again: {shown}")
        left = [p for p in snapshot(root) if TEMP_FILE.match(os.path.basename(p))]
        self.assertEqual(left, [], f"{where}: left after a run that completed")

    def pauses_of_next_run(self, root, where):
        """The pauses of the lock in a counting run of duvor_faulty on a copy
        of the board as it is (no fault, the fast clock)."""
        with tempfile.TemporaryDirectory(dir=self.base) as copy:
            shutil.copytree(os.path.join(root, "counter"), os.path.join(copy, "counter"), symlinks=True)
            trace = os.path.join(copy, "trace")
            done = subprocess.run([FAULTY, "ARENA"], cwd=os.path.join(copy, "counter"),
                                  env=dict(os.environ, DUVOR_FAULT_TRACE=trace, **FAST_CLOCK),
                                  capture_output=True, stdin=subprocess.DEVNULL, timeout=HANG_GUARD)
            self.assertEqual(done.returncode, 0, f"{where}: the next run on a copy: {done.stdout!r}")
            with open(trace) as calls:
                return sum(1 for line in calls if line.split()[1] == "nanosleep")

    def expect_no_hold_up(self, where, root):
        """What is left of the lock holds the next run up for no more than a
        moment: none, or a lock with a line of a process that has ended (taken
        over at once), the same line under CLAIMED (a takeover that died half
        way: judged by that line), or an empty lock (removed after a second), and any
        directories of ended processes beside it. The next counting run on a
        copy goes in without a pause, or after the one pause of a takeover;
        the shipped program's counting run then goes in and counts. Gives
        what was left of the lock."""
        left = lock_left(root)
        self.assertIn(left, (None, "line", "claimed line", "empty"),
                      f"{where}: a lock {left} is left, which the next run waits the 30 seconds for")
        for name, content in kept_beside(root).items():
            self.assertTrue(PREPARED.match(name) and content is not None and set(content) <= {"HOLDER"},
                            f"{where}: {name} beside the lock holds {content}")
        if left != "empty":  # the one second of an empty lock is waited out by pauses
            self.assertLessEqual(self.pauses_of_next_run(root, where), 1,
                                 f"{where}: the next run waited, with {left or 'no lock'} left")
        usage = os.path.join(root, "counter", "duvor.dat")
        before = open(usage, "rb").read() if os.path.exists(usage) else b""
        done = subprocess.run([PLAIN, "ARENA"], cwd=os.path.join(root, "counter"), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=HANG_GUARD)
        self.assertEqual(done.returncode, 0, f"{where}: the next run: {done.stdout!r}")
        self.assertIsNone(lock_left(root), f"{where}: the next run left the lock")
        after = open(usage, "rb").read()
        self.assertEqual(arena_count(after), (arena_count(before) or 0) + 1, where)
        self.assertEqual(len(after), len(before) + (0 if arena_count(before) is not None else RECORD_SIZE), where)
        return left

    def fresh_trace(self):
        """The trace of the next run: beside the tree (an entry more in a
        directory that the program lists would be calls more), and empty."""
        trace = os.path.join(self.base, "trace")
        if os.path.exists(trace):
            os.unlink(trace)
        return trace

    def run_at(self, scenario, root, k, calls, settings):
        """The scenario with the fault point k set as `settings` say; the
        calls up to k must be the clean run's, so that the sweep reaches
        every call of it, each once."""
        trace = self.fresh_trace()
        result = scenario.run(root, dict(settings, DUVOR_FAULT_AT=str(k), DUVOR_FAULT_TRACE=trace),
                              settle="DUVOR_FAULT_ERRNO" in settings)
        with open(trace) as passed:
            names = [line.split()[1] for line in passed.read().split("\n")[:k]]
        self.assertEqual(names, calls[:k], f"{scenario.name}, call {k}: not the calls of the clean run")
        return result

    def clean_run(self, scenario):
        root, old = self.fresh(scenario)
        trace = self.fresh_trace()
        status, shown, hung_up = scenario.run(root, {"DUVOR_FAULT_TRACE": trace})
        self.assertEqual((status, hung_up), (0, False), f"{scenario.name}: {shown}")
        self.assertIsNone(lock_left(root), f"{scenario.name}: the lock was left")
        with open(trace) as calls_file:
            calls = [line.split()[1] for line in calls_file.read().split("\n")[:-1]]
        os.unlink(trace)
        return snapshot(root), calls

    def sweep(self, scenario, calls, at):
        """`at(k)` for every call k of the clean run, each a subtest, so that
        a failure names every point that fails. Gives what to tell of the
        points that failed."""
        failed = []
        for k in range(1, len(calls) + 1):
            with self.subTest(scenario.name, call=k):
                failed.append(k)
                at(k)
                failed.pop()
        return f" ({len(failed)} of them failed the test: {failed})" if failed else ""

    def test_every_failed_call_leaves_old_or_new_files(self):
        for scenario in SCENARIOS:
            with self.subTest(scenario.name):
                new, calls = self.clean_run(scenario)
                figures = {"stops": 0, "lost": 0, "taken for": 0, "left behind": 0, "hung up": 0}
                passed = self.sweep(scenario, calls, lambda k: self.fail_call(scenario, k, calls, new, figures))
                FIGURES.append(f"{scenario.name}: {len(calls)} calls failed one by one{passed}, {figures['stops']} "
                               f"fatal stops ({figures['lost']} of them a lock given up, {figures['taken for']} "
                               f"a failed look taken for a missing or refused name), every file old or new; "
                               f"{figures['left behind']} temporary files left by runs that went on, all "
                               f"removed by the next run; {figures['hung up']} dialogues changed by the failure, "
                               f"hung up on")

    def fail_call(self, scenario, k, calls, new, figures):
        where = f"{scenario.name}, call {k} ({calls[k - 1]})"
        root, old = self.fresh(scenario)
        status, shown, hung_up = self.run_at(scenario, root, k, calls, {"DUVOR_FAULT_ERRNO": str(EIO)})
        # A run that goes on past a failed removal of a temporary file may
        # leave it; a fatal stop leaves none.
        after = snapshot(root)
        self.expect_old_or_new(scenario, k, old, new, after, temp_allowed=status == 0)
        temps = self.temporaries(old, new, after)
        # A holder that cannot read its line back gives the lock up as one
        # taken over, and leaves it: its line is there.
        left = lock_left(root)
        self.assertIn(left, (None, "line"), f"{where}: the lock was left")
        if left is not None or any(name != ".DUVOR.LCK.spare" for name in kept_beside(root)):
            self.expect_no_hold_up(where, root)
        if temps:
            figures["left behind"] += len(temps)
            self.expect_removed_by_next_run(where, scenario, root)
        if hung_up:
            # The failure changed the dialogue, and the sysop hung up on it.
            self.assertEqual(status, 255, where)
            figures["hung up"] += 1
            return
        if status == 0:
            return  # a probe that fails quietly, or a fallback that worked
        figures["stops"] += 1
        figures["lost"] += status == 206
        # The code of the failure; 206 for a lock given up. A failed look is
        # taken for what the program cannot tell it from: a name that is not
        # there (2, 3), or one it may not follow or use (5).
        self.assertIn(status, (100, 162, 206) + ((2, 3, 5) if calls[k - 1] in LOOKS else ()), where)
        figures["taken for"] += status in (2, 3, 5)
        found = re.search(r"Runtime error (\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\.", shown)
        self.assertIsNotNone(found, f"{where}: no message in {shown!r}")
        self.assertEqual(int(found.group(1)), status)
        module, place = int(found.group(2), 16), int(found.group(3), 16)
        self.assertIn(module, scenario.modules, where)
        self.assertIn((module, place), self.places, where)

    def test_every_hard_stop_leaves_old_or_new_files(self):
        for scenario in SCENARIOS:
            with self.subTest(scenario.name):
                new, calls = self.clean_run(scenario)
                figures = {"temporary": 0, "line": 0, "claimed line": 0, "empty": 0}
                passed = self.sweep(scenario, calls, lambda k: self.stop_at(scenario, k, calls, new, figures))
                FIGURES.append(f"{scenario.name}: {len(calls)} hard stops{passed}, every file old or new, "
                               f"{figures['temporary']} leftover temporary files, none read, all removed by the "
                               f"next run; {figures['line']} locks left with their line, taken over at once, "
                               f"{figures['claimed line']} with it under CLAIMED, likewise, "
                               f"{figures['empty']} without, removed after their second")

    def stop_at(self, scenario, k, calls, new, figures):
        where = f"{scenario.name}, call {k} ({calls[k - 1]})"
        root, old = self.fresh(scenario)
        status, _, _ = self.run_at(scenario, root, k, calls, {"DUVOR_FAULT_STOP": "1"})
        self.assertEqual(status, 137, f"{where}: not killed")
        after = snapshot(root)
        self.expect_old_or_new(scenario, k, old, new, after, temp_allowed=True)
        temps = self.temporaries(old, new, after)
        figures["temporary"] += len(temps)
        # The next counting run works from what is there and never reads a
        # leftover temporary file; what the killed process left of the lock
        # holds it up for a moment at most.
        left = self.expect_no_hold_up(where, root)
        if left is not None:
            figures[left] += 1
        if temps:
            self.expect_removed_by_next_run(where, scenario, root)

    def test_every_hangup_of_the_sysop_leaves_old_or_new_files_and_no_temporary_file(self):
        """A hangup (SIGHUP) just before each call of a sysop command: the
        program ends with 255, every file is old or new, and the signal's
        handler has removed the temporary file it was writing. Before the
        program has its terminal (and the handler), the hangup ends it as
        it ends any program: 129, and only then."""
        for scenario in SCENARIOS:
            if scenario.keys is None:
                continue  # a counting run has no handler: SIGHUP ends it as SIGKILL would
            with self.subTest(scenario.name):
                new, calls = self.clean_run(scenario)
                statuses = {}
                figures = {"line": 0}
                passed = self.sweep(scenario, calls,
                                    lambda k: self.hang_up_at(scenario, k, calls, new, statuses, figures))
                order = [statuses[k] for k in sorted(statuses)]
                unhandled = order.count(129)
                self.assertEqual(order, [129] * unhandled + [255] * (len(order) - unhandled), scenario.name)
                self.assertLess(unhandled, len(order), scenario.name)
                FIGURES.append(f"{scenario.name}: {len(calls)} hangups{passed} ({unhandled} before the "
                               f"handler), every file old or new, no temporary file; {figures['line']} locks "
                               f"left with their line, taken over at once")

    def hang_up_at(self, scenario, k, calls, new, statuses, figures):
        where = f"{scenario.name}, call {k} ({calls[k - 1]})"
        root, old = self.fresh(scenario)
        status, _, _ = self.run_at(scenario, root, k, calls, {"DUVOR_FAULT_SIGNAL": "1"})
        statuses[k] = status
        self.assertIn(status, (129, 255), where)
        self.expect_old_or_new(scenario, k, old, new, snapshot(root), temp_allowed=False)
        # The handler removes the lock while the process holds it; one caught
        # on its way out stays, with its line.
        left = lock_left(root)
        self.assertIn(left, (None, "line"), f"{where}: the lock was left")
        if left is not None:
            figures["line"] += 1
            self.expect_no_hold_up(where, root)


if __name__ == "__main__":
    FAULTY = os.path.abspath(sys.argv.pop(1))
    PLACES_TOOL = sys.argv.pop(1)
    PLAIN = os.path.join(os.path.dirname(FAULTY), "duvor")
    result = unittest.main(verbosity=2, exit=False).result
    print("\n".join(FIGURES))
    sys.exit(0 if result.wasSuccessful() else 1)
