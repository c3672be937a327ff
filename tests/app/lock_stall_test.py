#!/usr/bin/python3
"""The lock of the nodes against holders that stand still, get killed, or
live where a waiter cannot see them.

- A holder stopped (SIGSTOP, as a paused emulator or a suspended machine)
  at each of its steps, for longer than the waiting time, while other
  nodes count: on one directory, and through a second view of it (bindfs,
  where POSIX locks do not cross). Every start that ended 0 is counted,
  and the stopped one, resumed, writes nothing over newer counts.
- Runs killed at random moments: the next run goes in at once.
- A waiter in another pid namespace never takes a live holder's lock for a
  dead one; one in the holder's namespace does when the holder has ended.

The waiters of the stall cases run duvor_faulty with its lock clock 100
times faster, so that the 30 s rule passes in 0.3 s. "At once" is a run of
duvor_faulty with its lock clock 1000 times slower, so that the rules it
guards against (1 s for a lock without its line, 30 s for one that nobody
changes) would take hours: it must end at all, and how long it took is only
told. "Still waiting" is after 3 s (the fault it guards against lets a
waiter in within a moment; a loaded machine only makes a run slower).

    lock_stall_test.py /path/to/duvor /path/to/duvor_faulty
"""

import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import record, records  # noqa: E402

DUVOR = None
FAULTY = None
SIGSTOP = int(signal.SIGSTOP)
SLOW_CLOCK = dict(os.environ, DUVOR_FAULT_CLOCK_SLOW="1000")


def board(root, uses=100, doors=1):
    with open(os.path.join(root, "duvor.dat"), "wb") as usage:
        usage.write(record("Arena", uses))
        for i in range(1, doors):
            usage.write(record(f"Door {i}", i))
    with open(os.path.join(root, "duvor.cfg"), "wb") as config:
        config.write(b"report.txt\r\n")


def arena_uses(root):
    with open(os.path.join(root, "duvor.dat"), "rb") as usage:
        for name, uses in records(usage.read()):
            if name == "Arena":
                return uses
    return None


def leftovers(root):
    """What a run may leave that is not the board's own files, nor a
    directory a killed process prepared under its own name (which blocks
    nobody)."""
    return sorted(n for n in os.listdir(root)
                  if n not in ("duvor.dat", "duvor.cfg", "report.txt")
                  and not n.startswith(".DUVOR.LCK."))


def stopped(pid):
    with open(f"/proc/{pid}/stat") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "T"


def wait_until(condition, seconds=30):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise AssertionError("the condition never came")
        time.sleep(0.01)


def fault_names(directory):
    """The fault points of one counting run in `directory`, in order. The
    run leaves what the next one finds there (the lock's spare), so the
    next run passes the same points."""
    with tempfile.NamedTemporaryFile("r") as trace:
        subprocess.run([FAULTY, "Arena"], cwd=directory, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, DUVOR_FAULT_TRACE=trace.name))
        return [line.split()[1] for line in trace]


def steps(names):
    """The fault point to stop at, for each step of a holder."""
    waited = names.index("lock_wait")
    # The lock renamed into place: the last rename before the usage file's lock.
    taken = max(i for i in range(waited) if names[i] in ("rename", "rename_noreplace")) + 2
    read = names.index("pread", names.index("lock_wait")) + 2  # the records read
    write = names.index("pwrite")
    # Right before the look at the lock that comes right before the write:
    # between that look and the write is the gap that the manual owns to.
    check = len(names) - 1 - names[::-1].index("open", len(names) - 1 - write)
    return {"after taking the lock": taken, "after the read": read,
            "before the write": check + 1, "after the write": write + 2}


def mount_bindfs(source):
    view = tempfile.mkdtemp()
    subprocess.run(["bindfs", source, view], check=True)
    return view


class StalledHolderTest(unittest.TestCase):
    def stall(self, holder_dir, waiter_dir, root, step, point):
        holder = subprocess.Popen([FAULTY, "Arena"], cwd=holder_dir, stdout=subprocess.PIPE,
                                  env=dict(os.environ, DUVOR_FAULT_AT=str(point),
                                           DUVOR_FAULT_SIGNAL=str(SIGSTOP)))
        try:
            wait_until(lambda: stopped(holder.pid))
            # Three starts while it stands still, each a node of its own,
            # waiting by a clock that runs 100 times faster.
            waiters = [subprocess.Popen([FAULTY, "arena"], cwd=waiter_dir, stdout=subprocess.PIPE,
                                        env=dict(os.environ, DUVOR_FAULT_CLOCK_SCALE="100"))
                       for _ in range(3)]
            # On one directory the POSIX lock of the stopped holder keeps
            # them waiting; through a second view it does not.
            if holder_dir != waiter_dir:
                for waiter in waiters:
                    waiter.wait(timeout=60)
            os.kill(holder.pid, signal.SIGCONT)
            messages = [process.communicate(timeout=60)[0] for process in [holder] + waiters]
            statuses = [process.returncode for process in [holder] + waiters]
        finally:
            if holder.poll() is None:
                holder.kill()
        counted = sum(1 for status in statuses if status == 0)
        self.assertEqual(arena_uses(root), 100 + counted, (step, statuses, messages))
        self.assertEqual(statuses[1:], [0, 0, 0], (step, messages))
        if statuses[0] != 0:
            self.assertEqual(statuses[0], 206, (step, messages[0]))
            self.assertEqual(messages[0], b"Runtime error 206 at 0001:0009.\r\n")
        self.assertEqual(leftovers(root), [], step)

    def test_a_holder_stopped_at_any_step_writes_nothing_over_newer_counts(self):
        # bindfs comes with the test's set-up (scripts/deps.sh); only a
        # machine without FUSE at all leaves the second view out, and says so.
        self.assertIsNotNone(shutil.which("bindfs"), "bindfs is installed by scripts/deps.sh")
        views_here = ["one directory"]
        if os.path.exists("/dev/fuse"):
            views_here.append("two views")
        else:
            print("no /dev/fuse on this machine: the second view is left out", file=sys.stderr)
        for views in views_here:
            with tempfile.TemporaryDirectory() as root:
                view = mount_bindfs(root) if views == "two views" else root
                try:
                    for step in ("after taking the lock", "after the read", "before the write",
                                 "after the write"):
                        with self.subTest(views=views, step=step):
                            board(root)
                            point = steps(fault_names(view))[step]
                            board(root)
                            self.stall(view, root, root, step, point)
                finally:
                    if view != root:
                        subprocess.run(["fusermount", "-u", view], check=False)
                        os.rmdir(view)


class KilledRunTest(unittest.TestCase):
    def test_a_run_killed_at_any_moment_holds_the_next_one_up_for_a_moment_only(self):
        chooser = random.Random(28)
        with tempfile.TemporaryDirectory() as root:
            board(root, doors=200)
            # How long a run takes here, to kill within it.
            began = time.monotonic()
            for _ in range(5):
                subprocess.run([DUVOR, "Arena"], cwd=root, check=True)
            run_time = (time.monotonic() - began) / 5
            expected = arena_uses(root)
            slowest = 0.0
            left_behind = {}
            for round_number in range(300):
                victim = subprocess.Popen([DUVOR, "Arena"], cwd=root, stdout=subprocess.DEVNULL)
                time.sleep(chooser.uniform(0, run_time))
                victim.kill()
                victim.wait()
                if victim.returncode == 0:
                    expected += 1
                elif arena_uses(root) == expected + 1:
                    expected += 1  # killed after its count's write
                left = leftovers(root)
                for name in left:
                    left_behind[name] = left_behind.get(name, 0) + 1
                # On a lock clock 1000 times slower, any wait by the lock's
                # time rules would take hours: a follower that ends has
                # waited for none of them, however loaded the machine.
                began = time.monotonic()
                follower = subprocess.run([FAULTY, "Arena"], cwd=root, capture_output=True,
                                          timeout=120, env=SLOW_CLOCK)
                seconds = time.monotonic() - began
                slowest = max(slowest, seconds)
                self.assertEqual(follower.returncode, 0, (round_number, left, follower.stdout))
                expected += 1
                self.assertEqual(arena_uses(root), expected, round_number)
                self.assertEqual(leftovers(root), [], round_number)
            print(f"300 kills; left behind: {left_behind}; slowest next run {slowest:.3f} s",
                  file=sys.stderr)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("unshare"),
                     "a pid namespace needs root and unshare")
class NamespaceTest(unittest.TestCase):
    def test_only_a_waiter_that_can_see_the_holder_calls_it_ended(self):
        with tempfile.TemporaryDirectory() as root:
            board(root)
            point = steps(fault_names(root))["before the write"]
            board(root)
            holder = subprocess.Popen([FAULTY, "Arena"], cwd=root, stdout=subprocess.DEVNULL,
                                      env=dict(os.environ, DUVOR_FAULT_AT=str(point),
                                               DUVOR_FAULT_SIGNAL=str(SIGSTOP)))
            wait_until(lambda: stopped(holder.pid))
            inside = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc", DUVOR, "Arena"]
            # The holder lives: no waiter goes in, in its namespace or not.
            for command in (inside, [DUVOR, "Arena"]):
                waiter = subprocess.Popen(command, cwd=root)
                with self.assertRaises(subprocess.TimeoutExpired, msg=command[0]):
                    waiter.wait(timeout=3)
                waiter.kill()
                waiter.wait()
                self.assertEqual(arena_uses(root), 100)
            # The holder ends with its lock. A waiter of another namespace
            # cannot tell, and waits; one of its own goes in at once.
            holder.kill()
            holder.wait()
            waiter = subprocess.Popen(inside, cwd=root)
            with self.assertRaises(subprocess.TimeoutExpired):
                waiter.wait(timeout=3)
            waiter.kill()
            waiter.wait()
            subprocess.run([FAULTY, "Arena"], cwd=root, check=True, timeout=120, env=SLOW_CLOCK)
            self.assertEqual(arena_uses(root), 101)
            self.assertEqual(leftovers(root), [])


if __name__ == "__main__":
    DUVOR, FAULTY = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main()
