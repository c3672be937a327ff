#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_lock_port.h"
#include "platform/posix/write_all.h"
#include "platform/process.h"

namespace duvor {
namespace {

// Shared with the signal handlers, so plain globals of signal-safe types.
int g_tty = -1;
struct termios g_original;
struct termios g_raw_mode;
volatile sig_atomic_t g_held = 0;  // the program wants raw mode (Open to the end)
volatile sig_atomic_t g_raw = 0;   // the terminal is in raw mode, set by us
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_repaint = 0;
int g_wake[2] = {-1, -1};  // a byte here wakes a waiting Read

// The handlers of the signals that end the process run here, so that a
// SIGSEGV from an overflowed stack still gives the terminal back.
alignas(16) char g_signal_stack[64 * 1024];

constexpr char kResetColours[] = "\x1b[0m";

// Signals that end the process by default, the terminal given back first.
// SIGINT, SIGTERM and SIGHUP have their own handler (status 255), SIGQUIT is
// the break key; SIGPIPE and SIGXFSZ are left to the process start-up.
constexpr int kEndingSignals[] = {
    SIGABRT,   SIGALRM, SIGBUS,  SIGFPE,  SIGILL,    SIGSEGV, SIGSYS,
    SIGTRAP,   SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// Writes what fits without waiting: a terminal whose output is blocked (a
// frozen link, a reader that stopped) never holds up a signal handler.
void WriteWithoutWaiting(int fd, const char* data, size_t size) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  WriteAllTo(fd, std::string_view(data, size));
  fcntl(fd, F_SETFL, flags);
}

// The terminal's mode belongs to the foreground process group; a program in
// the background leaves it alone.
bool InForeground() { return tcgetpgrp(g_tty) == getpgrp(); }

// Signal-safe, never waits: the colour reset as far as it fits, the mode
// given back at once.
void RestoreNow() {
  if (!g_raw) return;
  g_raw = 0;
  if (!InForeground()) return;
  WriteWithoutWaiting(g_tty, kResetColours, sizeof kResetColours - 1);
  tcsetattr(g_tty, TCSANOW, &g_original);
}

// The end of the program: the colour reset and the mode after the output
// that is still on its way. A signal while this waits restores at once.
void RestoreAtEnd() {
  g_held = 0;
  if (!g_raw) return;
  if (InForeground()) {
    WriteAllTo(g_tty, std::string_view(kResetColours, sizeof kResetColours - 1));
    tcsetattr(g_tty, TCSADRAIN, &g_original);
  }
  g_raw = 0;
}

void Wake() {
  const int saved = errno;
  const char byte = 0;
  if (write(g_wake[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is pending already.
  }
  errno = saved;
}

// Signal-safe: raw mode again after a stop, and a full repaint, since the
// shell wrote on the screen meanwhile.
void TakeRawAgain() {
  if (!g_held) return;
  if (!InForeground()) {
    g_raw = 0;  // continued in the background: the mode is the shell's
    return;
  }
  g_raw = 1;
  tcsetattr(g_tty, TCSANOW, &g_raw_mode);
  g_repaint = 1;
  Wake();
}

void OnBreakKey(int) {
  g_break = 1;
  Wake();
}

void OnResize(int) {
  g_repaint = 1;
  Wake();
}

// A break reported by the operating system: status 255, no "^C".
void OnTerminate(int) {
  g_held = 0;
  RestoreNow();
  RemovePendingTemporary();
  RemoveHeldLock();
  _exit(255);
}

void SetDefault(int signal_number) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

void Unblock(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// The terminal back, then the signal again with its default action, so that
// the process ends as it would have (a core dump included).
void OnEndingSignal(int signal_number) {
  g_held = 0;
  RestoreNow();
  RemovePendingTemporary();
  RemoveHeldLock();
  SetDefault(signal_number);
  Unblock(signal_number);
  raise(signal_number);
  _exit(128 + signal_number);  // only if the signal did not end the process
}

void OnStop(int signal_number);

void Install(int signal_number, void (*handler)(int), bool ending = false) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a waiting read wakes up. A handler that ends the process
  // is not interrupted by another (a stop would take raw mode back after it).
  action.sa_flags = 0;
  if (ending) {
    sigfillset(&action.sa_mask);
    action.sa_flags |= SA_ONSTACK;
  }
  sigaction(signal_number, &action, nullptr);
}

// A signal that a parent set to be ignored stays ignored.
void InstallUnlessIgnored(int signal_number, void (*handler)(int), bool ending = false) {
  struct sigaction current = {};
  if (sigaction(signal_number, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) return;
  Install(signal_number, handler, ending);
}

// The terminal back, then the stop the signal asked for. The process goes on
// here after SIGCONT (whose handler takes raw mode again) or at once when the
// stop is refused (a process group that no shell controls).
void OnStop(int signal_number) {
  const int saved = errno;
  RestoreNow();
  SetDefault(signal_number);
  Unblock(signal_number);
  raise(signal_number);
  Install(signal_number, OnStop);
  if (!g_raw) TakeRawAgain();
  errno = saved;
}

void OnContinue(int) {
  const int saved = errno;
  TakeRawAgain();
  errno = saved;
}

void InstallHandlers() {
  stack_t stack = {};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  sigaltstack(&stack, nullptr);

  Install(SIGQUIT, OnBreakKey);
  Install(SIGWINCH, OnResize);
  Install(SIGINT, OnTerminate, true);
  Install(SIGTERM, OnTerminate, true);
  Install(SIGHUP, OnTerminate, true);
  for (const int signal_number : kEndingSignals) {
    InstallUnlessIgnored(signal_number, OnEndingSignal, true);
  }
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    InstallUnlessIgnored(signal_number, OnEndingSignal, true);
  }
  for (const int signal_number : kStopSignals) InstallUnlessIgnored(signal_number, OnStop);
  Install(SIGCONT, OnContinue);
}

// No terminal at all, as opposed to a failure to open the one there is.
bool MeansNoTerminal(int error) { return error == ENXIO || error == ENOENT; }

}  // namespace

std::unique_ptr<PosixTerminal> PosixTerminal::Open(int* error_code) {
  *error_code = 0;
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (!MeansNoTerminal(errno)) *error_code = ErrorCodeOf(errno, "/dev/tty");
    return nullptr;
  }
  struct termios original;
  if (!isatty(fd) || tcgetattr(fd, &original) != 0) {
    close(fd);
    return nullptr;
  }
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    *error_code = ErrorCodeOf(errno, "");
    close(fd);
    return nullptr;
  }
  g_tty = fd;
  g_original = original;

  // Raw mode: no echo, no line editing, no flow control, CR stays CR. Signals
  // stay on for the quit key only, which becomes the break key; Ctrl-C and
  // Ctrl-Z arrive as the bytes 3 and 26.
  struct termios raw = original;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = 0x1C;  // Ctrl-\ .
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  g_raw_mode = raw;

  // Armed before the first change, so that every way out gives it back.
  std::atexit(RestoreAtEnd);
  SetExitHook(RestoreAtEnd);
  InstallHandlers();
  g_held = 1;
  int set;
  do {  // started in the background, the change is tried again after `fg`
    g_raw = 1;
    set = tcsetattr(fd, TCSADRAIN, &raw);
  } while (set != 0 && errno == EINTR);
  if (set != 0) {
    RestoreAtEnd();
    return nullptr;
  }
  return std::unique_ptr<PosixTerminal>(new PosixTerminal());
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() { RestoreAtEnd(); }

void PosixTerminal::Write(std::string_view bytes) { WriteAllTo(g_tty, bytes); }

ReadStatus PosixTerminal::Read(int timeout_ms, std::string* bytes) {
  struct pollfd waits[2] = {{g_tty, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
  const int ready = poll(waits, 2, timeout_ms);
  if (ready < 0) return errno == EINTR ? ReadStatus::kEvent : ReadStatus::kClosed;
  if (ready == 0) return ReadStatus::kTimeout;
  if (waits[1].revents != 0) {
    char drain[64];
    while (read(g_wake[0], drain, sizeof drain) > 0) {
    }
    return ReadStatus::kEvent;
  }
  char buffer[256];
  const ssize_t got = read(g_tty, buffer, sizeof buffer);
  if (got > 0) {
    bytes->append(buffer, static_cast<size_t>(got));
    return ReadStatus::kData;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return ReadStatus::kEvent;
  return ReadStatus::kClosed;
}

TerminalSize PosixTerminal::Size() {
  struct winsize size = {};
  if (ioctl(g_tty, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return TerminalSize{};
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

bool PosixTerminal::TakeBreak() {
  if (!g_break) return false;
  g_break = 0;
  return true;
}

bool PosixTerminal::TakeResize() {
  if (!g_repaint) return false;
  g_repaint = 0;
  return true;
}

void PosixTerminal::DiscardInput() { tcflush(g_tty, TCIFLUSH); }

}  // namespace duvor
