"""The real program on a fresh pseudo-terminal, its screen read through pyte
(an independent terminal emulator)."""

import fcntl
import os
import resource
import select
import signal
import struct
import termios
import time

import pyte


class Session:
    """duvor started on a fresh pseudo-terminal as its controlling terminal.

    limits: {resource.RLIMIT_...: (soft, hard)} set in the program's process.
    controlling: False starts it in a session without a controlling terminal.
    job_control: True starts it the way a shell with job control does: a
    stand-in shell leads the session and runs the program in a foreground
    process group of its own, so that stop signals really stop it (the kernel
    refuses them to a group that no shell controls). `pid` is the program's,
    and bg()/fg() hand the terminal over as a shell does.
    """

    def __init__(self, program, directory, columns=80, rows=25, limits=None,
                 controlling=True, job_control=False):
        self.master, self.slave = os.openpty()
        fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.mode_before = termios.tcgetattr(self.slave)
        self.screen = pyte.Screen(columns, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.raw = b""
        self.status = None
        self._program = program
        self._limits = limits or {}
        self._shell = None
        if job_control:
            self._start_under_shell(directory)
            return
        self.pid = os.fork()
        self._child = self.pid
        if self.pid == 0:
            try:
                os.chdir(directory)
                os.setsid()
                if controlling:
                    fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
                self._exec()
            finally:
                os._exit(127)

    def _exec(self):
        for limit, values in self._limits.items():
            resource.setrlimit(limit, values)
        for fd in (0, 1, 2):
            os.dup2(self.slave, fd)
        os.execv(self._program, [self._program])

    def _start_under_shell(self, directory):
        report_r, report_w = os.pipe()
        command_r, command_w = os.pipe()
        done_r, done_w = os.pipe()
        self._child = os.fork()
        if self._child == 0:
            try:
                os.chdir(directory)
                self._stand_in_shell(report_w, command_r, done_w)
            finally:
                os._exit(127)
        self.pid = struct.unpack("i", os.read(report_r, 4))[0]
        self._shell = (command_w, done_r)
        for fd in (report_r, report_w, command_r, done_w):
            os.close(fd)

    def _stand_in_shell(self, report_w, command_r, done_w):
        os.setsid()
        fcntl.ioctl(self.slave, termios.TIOCSCTTY, 0)
        # A shell hands the terminal over from the background.
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        go_r, go_w = os.pipe()
        program = os.fork()
        if program == 0:
            os.setpgid(0, 0)
            os.read(go_r, 1)  # the terminal is ours
            signal.signal(signal.SIGTTOU, signal.SIG_DFL)
            self._exec()
        os.setpgid(program, program)
        os.tcsetpgrp(self.slave, program)
        os.write(go_w, b"g")
        os.write(report_w, struct.pack("i", program))
        while True:
            ready, _, _ = select.select([command_r], [], [], 0.01)
            if ready:
                command = os.read(command_r, 1)
                if command == b"b":  # the shell takes the terminal back
                    os.tcsetpgrp(self.slave, os.getpgrp())
                elif command == b"f":  # fg: the terminal to the job, then SIGCONT
                    os.tcsetpgrp(self.slave, program)
                    os.killpg(program, signal.SIGCONT)
                os.write(done_w, b"d")
            pid, status = os.waitpid(program, os.WNOHANG)
            if pid:
                break
        if os.WIFSIGNALED(status):  # end as the program ended
            number = os.WTERMSIG(status)
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            signal.signal(number, signal.SIG_DFL)
            os.kill(os.getpid(), number)
            os._exit(128 + number)
        os._exit(os.waitstatus_to_exitcode(status))

    def _tell_shell(self, command):
        command_w, done_r = self._shell
        os.write(command_w, command)
        ready, _, _ = select.select([done_r], [], [], 5)
        if not ready:
            raise AssertionError("the stand-in shell did not answer")
        os.read(done_r, 1)

    def bg(self):
        """As a shell after a stop: the terminal back to the shell."""
        self._tell_shell(b"b")

    def fg(self):
        """As a shell's fg: the terminal to the program, then SIGCONT."""
        self._tell_shell(b"f")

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

    def wait_exit(self, seconds=5, read=True):
        """The exit status (minus the signal's number after a signal);
        read=False waits without reading the terminal."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            if read:
                self.pump(0.05)
            else:
                time.sleep(0.02)
            pid, status = os.waitpid(self._child, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.pump(0.1)
                return self.status
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("the program did not end")

    def state(self):
        """The program's process state: "S" waiting, "T" stopped, ..."""
        with open(f"/proc/{self.pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0]

    def wait_state(self, states, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if self.state() in states:
                return
            self.pump(0.02)
        raise AssertionError(f"the program never reached {states!r}, it is {self.state()!r}")

    def mode(self):
        return termios.tcgetattr(self.slave)

    def row(self, number):
        return self.screen.display[number - 1].rstrip()

    def close(self):
        if self.status is None:
            for pid in {self.pid, self._child}:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
            try:
                os.waitpid(self._child, 0)
            except OSError:
                pass
        if self._shell:
            for fd in self._shell:
                os.close(fd)
        os.close(self.master)
        os.close(self.slave)
