#!/usr/bin/python3
"""The real program in sysop mode on a pseudo-terminal: the bytes of its first
full menu, and the processor time it uses while it waits for a key.

    console_wait.py /path/to/duvor [seconds]
"""

import fcntl
import os
import select
import signal
import struct
import sys
import tempfile
import termios
import time

duvor = os.path.abspath(sys.argv[1])
seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
ticks = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return int(fields[11]), int(fields[12])  # utime, stime


def read_for(master, duration):
    data = b""
    deadline = time.time() + duration
    while time.time() < deadline:
        ready, _, _ = select.select([master], [], [], 0.02)
        if ready:
            data += os.read(master, 65536)
    return data


master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
directory = tempfile.mkdtemp()
pid = os.fork()
if pid == 0:
    os.chdir(directory)
    os.setsid()
    fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
    for fd in (0, 1, 2):
        os.dup2(slave, fd)
    os.execv(duvor, [duvor])

menu = read_for(master, 0.5)
print(f"first full menu from the real program: {len(menu)} bytes (aim: at most 1500)")
before = cpu_ticks(pid)
idle = read_for(master, seconds)
after = cpu_ticks(pid)
used = (after[0] - before[0]) + (after[1] - before[1])
print(f"waiting {seconds:.0f} s for a key: {used} clock ticks of processor time "
      f"({used * 1000 / ticks:.0f} ms; user {after[0] - before[0]}, system {after[1] - before[1]}), "
      f"{len(idle)} bytes written (aim: 0 ticks)")
os.write(master, b"q")
read_for(master, 0.3)
os.waitpid(pid, 0)
os.rmdir(directory)
