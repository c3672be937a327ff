"""The real program on a fresh pseudo-terminal, its screen read through pyte
(an independent terminal emulator)."""

import fcntl
import os
import select
import signal
import struct
import termios
import time

import pyte


class Session:
    """duvor started on a fresh pseudo-terminal as its controlling terminal."""

    def __init__(self, program, directory, columns=80, rows=25):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.mode_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.status = None
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.chdir(directory)
                os.setsid()
                fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                for fd in (0, 1, 2):
                    os.dup2(self.slave, fd)
                os.execv(program, [program])
            finally:
                os._exit(127)

    def pump(self, seconds=0.3):
        """Reads what the program writes for a while."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.02)
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    return
                self.raw += data
                self.stream.feed(data)

    def wait_for(self, text, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.pump(0.05)
            if any(text in line for line in self.screen.display):
                return
        raise AssertionError(f"{text!r} never showed:\n" + "\n".join(self.screen.display))

    def type(self, keys):
        os.write(self.master, keys)
        self.pump()

    def wait_exit(self, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            self.pump(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.pump(0.1)
                return self.status
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("the program did not end")

    def row(self, number):
        return self.screen.display[number - 1].rstrip()

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except OSError:
                pass
        os.close(self.master)
        os.close(self.slave)
