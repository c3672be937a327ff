#!/usr/bin/python3
"""A board whose nodes sit on several machines and share its data directory
over the network. A server on 127.0.0.1 serves a temporary directory, the
board's drive C:, and a FUSE client mounts it; then, all at once:

- Linux nodes count doors through the mount,
- Linux nodes count on the server's own directory,
- DOSBox nodes (DUVOR.EXE) count with the mount as their drive C:,

all in the one data directory C:\\BBS\\COUNTER, over two doors that are in
the usage file already and two that are counted first now. Afterwards: every
start that ended with status 0 is counted in duvor.dat (and none more than
were started), no start ended otherwise, nothing is left beside duvor.dat
or the report (no DUVOR.LCK, no file of a replacement under way; only the
Linux build's empty .DUVOR.LCK.spare), and the report is the one the Linux
build writes for the final records.

Two shares, with their clients' default caching, as users mount them:
- SMB: Samba's smbd, its own configuration and state in a temporary
  directory, the share mounted through smbnetfs;
- SFTP: sshd on a port of its own with its own keys, and an sshfs view.

Every server and mount the test starts is stopped again, also when it
fails or is interrupted. Root is needed (smbd, sshd) and /dev/fuse.

    share_nodes_test.py LINUX_DUVOR [DUVOR.EXE]

Without DUVOR.EXE the DOSBox nodes are left out, and the test says so.
"""

import collections
import os
import random
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from usage_records import RECORD_SIZE, decode, records, usage_file, with_uses  # noqa: E402

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LINUX = None
DOS = None

KNOWN = {"ARENA": 5, "GALAXY": 7}  # in the usage file before the nodes start
DOORS = ["ARENA", "GALAXY", "ORBIT", "HARBOR"]
WORKERS_ON_VIEW = 8
WORKERS_ON_SERVER = 8
# Each Linux worker makes at least this many starts, and goes on while a
# DOSBox node still counts, up to the most.
LEAST_STARTS = 60
MOST_STARTS = 240
DOS_NODES = 3
DOS_STARTS = 30
# A start still running after this long is taken for hung and killed: far
# above the lock's 30 seconds for a dead node's lock.
HUNG_SECONDS = 120
# A DOSBox node still running after this long is stopped, and that fails
# the test: ten times what its starts take where no start is held up, so
# that nodes held up at every start cannot keep the test running for long.
DOS_NODE_SECONDS = 300
SLOW_SECONDS = 5  # only told in the summary
# The report's path, relative to the data directory: every node finds it
# alike (a link named C: beside the data cannot be made or seen through SMB).
REPORT_LINE = b"..\\DOORFREQ.TXT\r\n"


def find_tool(name):
    """The path of a program, looked for in the system directories too."""
    path = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    return shutil.which(name, path=path)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def mounted(path):
    """Whether a file system is mounted at `path` (also one whose FUSE
    server has died, which stat cannot tell)."""
    with open("/proc/self/mounts") as mounts:
        return any(line.split()[1] == path for line in mounts)


def mounts_under(path):
    with open("/proc/self/mounts") as mounts:
        return [line.split()[1] for line in mounts if line.split()[1].startswith(path + "/")]


def entry(directory, name):
    """The entry of `directory` named `name` in any letter case, or None."""
    found = [e for e in os.listdir(directory) if e.lower() == name.lower()]
    assert len(found) <= 1, f"{name} stored twice in {directory}: {found}"
    return os.path.join(directory, found[0]) if found else None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def tail(path, lines=20):
    try:
        with open(path, "rb") as f:
            return b"\n".join(f.read().splitlines()[-lines:]).decode(errors="replace")
    except OSError:
        return "(no log)"


class Services:
    """The servers and FUSE clients a test starts, each in a process group of
    its own; the test's cleanup stops them in reverse order."""

    def __init__(self, test, work):
        self.test, self.work = test, work

    def start(self, name, argv, env=None):
        log_path = os.path.join(self.work, f"{name}.log")
        with open(log_path, "wb") as log:
            process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                       env=env, start_new_session=True)
        process.log_path = log_path
        self.test.addCleanup(self.stop, name, process)
        return process

    def stop(self, name, process):
        """SIGTERM to the whole group, SIGKILL to what is left after 10 s;
        fails when a process of the group would not end."""
        for sig, wait in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                pass
            deadline = time.monotonic() + wait
            while time.monotonic() < deadline:
                process.poll()
                try:
                    os.killpg(process.pid, 0)
                except ProcessLookupError:
                    return
                time.sleep(0.05)
        raise AssertionError(f"{name}: a process of its group would not end")

    def wait_until(self, ready, seconds, what, process):
        deadline = time.monotonic() + seconds
        while not ready():
            if process.poll() is not None:
                raise AssertionError(f"{what}: ended with {process.returncode}\n{tail(process.log_path)}")
            if time.monotonic() > deadline:
                raise AssertionError(f"{what}: not ready after {seconds} s\n{tail(process.log_path)}")
            time.sleep(0.1)

    def server(self, name, argv, port, env=None):
        process = self.start(name, argv, env)
        self.wait_until(lambda: accepts(port), 60, f"{name} on port {port}", process)
        return process

    def mount(self, name, argv, mount_point, ready_path, env=None):
        """A FUSE client kept in the foreground (-f), so that its process is
        the test's own; ready once `ready_path` is a directory through it."""
        os.makedirs(mount_point, exist_ok=True)
        process = self.start(name, argv + ["-f"], env)
        self.test.addCleanup(self.unmount, mount_point)
        self.wait_until(lambda: mounted(mount_point) and os.path.isdir(ready_path), 60,
                        f"{name} at {mount_point}", process)
        return process

    def unmount(self, mount_point):
        # A mount still busy from a node's last file may need a moment: tried
        # for up to 10 s, then detached lazily, which fails the test.
        deadline = time.monotonic() + 10
        while mounted(mount_point):
            done = subprocess.run(["fusermount", "-u", mount_point], capture_output=True)
            if done.returncode == 0:
                return
            if time.monotonic() > deadline:
                subprocess.run(["fusermount", "-u", "-z", mount_point], capture_output=True)
                raise AssertionError(f"fusermount -u {mount_point}: {done.stderr.decode(errors='replace')}")
            time.sleep(0.2)


class Start:
    """One Linux counting run and how it ended."""

    def __init__(self, place, door, status, said, seconds, with_dos):
        self.place, self.door, self.status, self.said = place, door, status, said
        self.seconds, self.with_dos = seconds, with_dos


class ShareNodesTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("smbd and sshd are run as root")
        if not os.path.exists("/dev/fuse"):
            self.skipTest("no /dev/fuse: no FUSE file system can be mounted here")
        self.work = tempfile.mkdtemp(prefix="duvor-share-")
        self.addCleanup(self.remove_work)
        self.services = Services(self, self.work)

    def remove_work(self):
        # Never through a mount that is still there (it would empty the share).
        if not mounts_under(self.work):
            shutil.rmtree(self.work, ignore_errors=True)

    def tool(self, name, package):
        path = find_tool(name)
        if path is None:
            self.fail(f"{name} not found: the {package} package has it (scripts/share_test.sh installs it)")
        return path

    def served_directory(self):
        """The server's directory: the board's drive C:, with the data
        directory BBS\\COUNTER (duvor.cfg, duvor.dat, DUVOR.EXE)."""
        served = os.path.join(self.work, "served")
        counter = os.path.join(served, "BBS", "COUNTER")
        os.makedirs(counter)
        write(os.path.join(counter, "duvor.cfg"), REPORT_LINE)
        write(os.path.join(counter, "duvor.dat"), usage_file(KNOWN.items()))
        if DOS is not None:
            shutil.copy(DOS, os.path.join(counter, "DUVOR.EXE"))
        return served

    # The shares.

    def smb_share(self):
        """smbd serving the directory as //127.0.0.1/board on a port of its
        own, to root with a password in its own user database; smbnetfs
        mounts it (the port is given in the path: host:port)."""
        smbd = self.tool("smbd", "samba")
        smbpasswd = self.tool("smbpasswd", "samba-common-bin")
        smbnetfs = self.tool("smbnetfs", "smbnetfs")
        self.tool("fusermount", "fuse3")
        served = self.served_directory()
        samba = os.path.join(self.work, "samba")
        for state in ("lock", "state", "cache", "pid", "private", "ncalrpc", "binddns", "log"):
            os.makedirs(os.path.join(samba, state))
        port = free_port()
        conf = os.path.join(samba, "smb.conf")
        write(conf, f"""[global]
  server role = standalone server
  smb ports = {port}
  interfaces = 127.0.0.1
  bind interfaces only = yes
  disable netbios = yes
  lock directory = {samba}/lock
  state directory = {samba}/state
  cache directory = {samba}/cache
  pid directory = {samba}/pid
  private dir = {samba}/private
  ncalrpc dir = {samba}/ncalrpc
  binddns dir = {samba}/binddns
  passdb backend = tdbsam:{samba}/private/passdb.tdb
  log file = {samba}/log/smbd.log
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[board]
  path = {served}
  read only = no
""".encode())
        password = secrets.token_hex(12)
        subprocess.run([smbpasswd, "-c", conf, "-s", "-a", "root"], input=f"{password}\n{password}\n".encode(),
                       check=True, capture_output=True)
        self.services.server("smbd", [smbd, "--foreground", "--no-process-group", "-s", conf], port)

        # smbnetfs and its Samba library read their settings from $HOME/.smb:
        # a home of their own, so that nothing of the machine's is taken.
        home = os.path.join(self.work, "home")
        os.makedirs(os.path.join(home, ".smb"))
        write(os.path.join(home, ".smb", "smb.conf"), b"[global]\n")
        client_conf = os.path.join(home, ".smb", "smbnetfs.conf")
        # No browsing of the network for hosts; the password for every host.
        write(client_conf, f'smb_query_browsers "false"\nauth "root" "{password}"\n'.encode(), 0o600)
        mount_point = os.path.join(self.work, "smb")
        view = os.path.join(mount_point, f"127.0.0.1:{port}", "board")
        self.services.mount("smbnetfs", [smbnetfs, mount_point, "-o", f"config={client_conf},use_libsecret=false"],
                            mount_point, os.path.join(view, "BBS", "COUNTER"), env=dict(os.environ, HOME=home))
        return served, view

    def sftp_share(self):
        """sshd on 127.0.0.1 with its own port, host key and authorized key,
        root logging in by key; sshfs shows the directory."""
        sshd = self.tool("sshd", "openssh-server")
        keygen = self.tool("ssh-keygen", "openssh-client")
        sshfs = self.tool("sshfs", "sshfs")
        self.tool("fusermount", "fuse3")
        served = self.served_directory()
        ssh = os.path.join(self.work, "ssh")
        os.makedirs(ssh)
        for key in ("host_key", "client_key"):
            subprocess.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f", os.path.join(ssh, key)], check=True)
        shutil.copy(os.path.join(ssh, "client_key.pub"), os.path.join(ssh, "authorized_keys"))
        port = free_port()
        conf = os.path.join(ssh, "sshd_config")
        write(conf, f"""Port {port}
ListenAddress 127.0.0.1
HostKey {ssh}/host_key
PidFile {ssh}/sshd.pid
AuthorizedKeysFile {ssh}/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
""".encode())
        # sshd will not start without its privilege separation directory,
        # which the service manager makes where there is one.
        privsep = "/run/sshd"
        if not os.path.isdir(privsep):
            os.makedirs(privsep, 0o755)
            self.addCleanup(os.rmdir, privsep)
        self.services.server("sshd", [sshd, "-D", "-f", conf, "-E", os.path.join(ssh, "sshd.log")], port)

        host_key = read(os.path.join(ssh, "host_key.pub")).split()
        write(os.path.join(ssh, "known_hosts"), b"[127.0.0.1]:%d %s %s\n" % (port, host_key[0], host_key[1]))
        client_conf = os.path.join(ssh, "ssh_config")
        write(client_conf, f"""Host *
  Port {port}
  User root
  IdentityFile {ssh}/client_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking yes
  UserKnownHostsFile {ssh}/known_hosts
  GlobalKnownHostsFile /dev/null
""".encode())
        view = os.path.join(self.work, "sftp")
        self.services.mount("sshfs", [sshfs, f"127.0.0.1:{served}", view, "-F", client_conf],
                            view, os.path.join(view, "BBS", "COUNTER"))
        return served, view

    # The nodes.

    def start_dos_node(self, number, drive, served):
        """A DOSBox whose C: is `drive`, running C:\\NODEn.BAT: DOS_STARTS
        starts over the doors, each written to C:\\BEGUNn.TXT before it
        starts, its output added to C:\\OUTn.TXT, and a line in C:\\ERRn.TXT
        when it ended with ERRORLEVEL 1 or more."""
        lines = [b"@echo off", b"C:", b"CD \\BBS\\COUNTER"]
        for k in range(DOS_STARTS):
            door = DOORS[(number + k) % len(DOORS)]
            lines += [f"echo {k} {door} >> C:\\BEGUN{number}.TXT".encode(),
                      f"C:\\BBS\\COUNTER\\DUVOR.EXE {door} >> C:\\OUT{number}.TXT".encode(),
                      f"if errorlevel 1 echo {k} >> C:\\ERR{number}.TXT".encode()]
        write(os.path.join(served, f"NODE{number}.BAT"), b"".join(line + b"\r\n" for line in lines))
        conf = os.path.join(self.work, f"dosbox{number}.conf")
        subprocess.run(["bash", "-c", f". '{SOURCE}/scripts/dosbox_conf.sh'; write_dosbox_conf \"$@\"", "conf",
                        conf, drive, "max"], check=True)
        with open(conf) as f:
            text = f.read().replace("call C:\\RUN.BAT", f"call C:\\NODE{number}.BAT")
        with open(conf, "w") as f:
            f.write(text)
        return self.services.start(f"dosbox{number}", ["dosbox", "-conf", conf, "-exit"],
                                   env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))

    def dos_results(self, served, number, ended):
        """What node `number` wrote: the doors of the starts it began, of those
        that ended with ERRORLEVEL 0 (of a node that had to be stopped, its
        last start is not known to have ended), and the lines its runs said."""
        def lines(name):
            path = entry(served, name)
            return [line.split() for line in read(path).splitlines() if line.strip()] if path else []

        begun = [(int(k), door.decode()) for k, door in lines(f"BEGUN{number}.TXT")]
        failed = {int(k) for k, in lines(f"ERR{number}.TXT")}
        known = begun if ended else begun[:-1]
        path = entry(served, f"OUT{number}.TXT")
        said = read(path).splitlines() if path else []
        return ([door for _, door in begun], [door for k, door in known if k not in failed],
                [(k, door) for k, door in begun if k in failed], said)

    def spare(self, data, name):
        """The empty directory that the Linux build keeps beside its lock
        for renaming into place (its manual tells it)."""
        path = os.path.join(data, name)
        return name == ".DUVOR.LCK.spare" and os.path.isdir(path) and not os.listdir(path)

    def expected_report(self, content):
        """The report the Linux build writes for these records: the first
        door one use less, then counted once by the Linux build."""
        scratch = os.path.join(self.work, "expected")
        os.makedirs(scratch)
        write(os.path.join(scratch, "duvor.dat"), with_uses(content, decode(content).uses - 1) + content[RECORD_SIZE:])
        write(os.path.join(scratch, "duvor.cfg"), b"report.txt\r\n")
        subprocess.run([LINUX, records(content)[0][0]], cwd=scratch, check=True, stdin=subprocess.DEVNULL)
        self.assertEqual(read(os.path.join(scratch, "duvor.dat")), content)
        return read(os.path.join(scratch, "report.txt"))

    def count_at_once(self, share, served, view):
        data = os.path.join(served, "BBS", "COUNTER")
        began = time.monotonic()
        dos_nodes = []
        if DOS is None:
            print(f"\n{share}: no DUVOR.EXE given, so no DOSBox nodes; Linux nodes only")
        else:
            self.tool("dosbox", "dosbox")
            dos_nodes = [self.start_dos_node(number, view, served) for number in range(DOS_NODES)]
        dos_counting = threading.Event()
        if dos_nodes:
            dos_counting.set()

        starts, lock, stop = [], threading.Lock(), threading.Event()

        def worker(place, cwd, seed):
            chooser = random.Random(seed)
            made = 0
            while not stop.is_set() and made < MOST_STARTS and (made < LEAST_STARTS or dos_counting.is_set()):
                door = chooser.choice(DOORS)
                with_dos = dos_counting.is_set()
                started = time.monotonic()
                try:
                    done = subprocess.run([LINUX, door], cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, timeout=HUNG_SECONDS)
                    status, said = done.returncode, done.stdout
                except subprocess.TimeoutExpired:
                    status, said = None, f"still running after {HUNG_SECONDS} s, killed".encode()
                except OSError as error:  # not started at all: told like any other failure
                    status, said = None, str(error).encode()
                with lock:
                    starts.append(Start(place, door, status, said, time.monotonic() - started, with_dos))
                made += 1
                time.sleep(chooser.uniform(0.005, 0.05))

        places = ([("view", os.path.join(view, "BBS", "COUNTER"))] * WORKERS_ON_VIEW
                  + [("server", data)] * WORKERS_ON_SERVER)
        workers = [threading.Thread(target=worker, args=(place, cwd, seed))
                   for seed, (place, cwd) in enumerate(places)]

        def stop_workers():  # when the test ends early
            stop.set()
            for thread in workers:
                thread.join()

        self.addCleanup(stop_workers)
        for thread in workers:
            thread.start()
        stopped = []
        for number, node in enumerate(dos_nodes):
            try:
                node.wait(timeout=max(1, DOS_NODE_SECONDS - (time.monotonic() - began)))
            except subprocess.TimeoutExpired:
                stopped.append(number)
                self.services.stop(f"dosbox{number}", node)
        dos_seconds = time.monotonic() - began
        dos_counting.clear()
        for thread in workers:
            thread.join()
        seconds = time.monotonic() - began

        # What the nodes did, door by door: started, and ended with 0; and
        # every other end, told once with how often it came.
        tried, ok = collections.Counter(), collections.Counter()
        refused = collections.Counter()
        for start in starts:
            tried[start.door] += 1
            if start.status == 0 and start.said == b"":
                ok[start.door] += 1
            else:
                refused[f"Linux on the {start.place}: status {start.status}, {start.said!r}"] += 1
        dos_statuses, dos_starts = [], 0
        for number, node in enumerate(dos_nodes):
            begun, ended_with_0, failed, said = self.dos_results(served, number, number not in stopped)
            dos_statuses.append(node.returncode)
            dos_starts += len(begun)
            tried.update(begun)
            ok.update(ended_with_0)
            refused[f"DOSBox {number}: ERRORLEVEL 1 or more"] += len(failed)
            for line in said:
                refused[f"DOSBox {number}: {line!r}"] += 1
            if number in stopped:
                refused[f"DOSBox {number}: still counting after {DOS_NODE_SECONDS} s, {len(begun)} of "
                        f"{DOS_STARTS} starts begun"] += 1
            elif len(begun) != DOS_STARTS:
                refused[f"DOSBox {number}: ended after {len(begun)} of {DOS_STARTS} starts"] += 1
        refused = sorted((what, times) for what, times in refused.items() if times)

        content = read(os.path.join(data, "duvor.dat"))
        counted = dict(records(content))
        data_left = sorted(e for e in os.listdir(data)
                           if e.lower() not in ("duvor.cfg", "duvor.dat", "duvor.exe") and not self.spare(data, e))
        report_dir = os.path.dirname(data)
        report_left = sorted(e for e in os.listdir(report_dir) if e.lower() not in ("counter", "doorfreq.txt"))

        slow = sorted((s for s in starts if s.seconds > SLOW_SECONDS), key=lambda s: -s.seconds)
        by_place = collections.Counter(s.place for s in starts)
        slow_by_place = collections.Counter(s.place for s in slow)
        print(f"\n{share}: {by_place['view']} Linux starts through the view and {by_place['server']} on the "
              f"server's directory ({sum(s.with_dos for s in starts)} of them while DOSBox nodes counted), "
              f"{dos_starts} DOS starts in {len(dos_nodes)} DOSBox nodes ({dos_seconds:.1f} s); "
              f"{seconds:.1f} s in all")
        print(f"  Linux starts over {SLOW_SECONDS} s: {len(slow)} ({slow_by_place['view']} through the view, "
              f"{slow_by_place['server']} on the server's directory); the slowest "
              + ", ".join(f"{s.seconds:.1f} s" for s in slow[:5]) if slow else
              f"  no Linux start took over {SLOW_SECONDS} s; the slowest "
              f"{max(s.seconds for s in starts):.1f} s")
        print(f"  ended otherwise than with 0 and silent: {sum(times for _, times in refused)}")
        for what, times in refused:
            print(f"    {times} x {what}")
        print(f"  counted: {counted}; ended with 0: {dict(ok)}; left beside the files: {data_left + report_left}")

        with self.subTest("every start that ended with 0 is counted, and no more than were started"):
            self.assertEqual(len(content) % RECORD_SIZE, 0)
            self.assertEqual(sorted(name for name, _ in records(content)), sorted(DOORS))
            for door in DOORS:
                gained = counted.get(door, 0) - KNOWN.get(door, 0)
                told = f"{door}: {gained} counted, {ok[door]} ended with 0 of {tried[door]} started"
                self.assertGreaterEqual(gained, ok[door], told)
                self.assertLessEqual(gained, tried[door], told)
        with self.subTest("no start refused"):
            self.assertEqual(refused, [])
            self.assertEqual(dos_statuses, [0] * len(dos_nodes), "DOSBox's own status")
        with self.subTest("nothing left beside the usage file or the report"):
            self.assertEqual(data_left + report_left, [])
        with self.subTest("the report is whole: the one for the final records"):
            report = entry(report_dir, "doorfreq.txt")
            self.assertIsNotNone(report)
            self.assertEqual(read(report), self.expected_report(content))
        if dos_nodes:
            with self.subTest("the Linux nodes counted while the DOSBox nodes did"):
                self.assertGreater(sum(s.with_dos for s in starts), 0)

    def test_smb_share_through_smbnetfs(self):
        self.count_at_once("SMB (smbd, smbnetfs)", *self.smb_share())

    def test_sftp_view_through_sshfs(self):
        self.count_at_once("SFTP (sshd, sshfs)", *self.sftp_share())


class Stopped(Exception):
    """The test was interrupted: raised in place of KeyboardInterrupt or the
    end by SIGTERM, so that unittest still runs the cleanups that stop the
    servers and unmount the shares."""


def stop_by_signal(number, frame):
    raise Stopped(signal.Signals(number).name)


if __name__ == "__main__":
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, stop_by_signal)
    LINUX = os.path.abspath(sys.argv.pop(1))
    if len(sys.argv) > 1 and os.path.isfile(sys.argv[1]):  # else a test's name, or an option
        DOS = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
