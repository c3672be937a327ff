#include "platform/posix/posix_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/process.h"

namespace duvor {
namespace {

// Shared with the signal handlers, so plain globals of signal-safe types.
int g_tty = -1;
struct termios g_original;
volatile sig_atomic_t g_raw = 0;
volatile sig_atomic_t g_break = 0;
volatile sig_atomic_t g_resize = 0;
int g_wake[2] = {-1, -1};  // a byte here wakes a waiting Read

constexpr char kResetColours[] = "\x1b[0m";

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t wrote = write(fd, data, size);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
}

// Signal-safe: only write and tcsetattr.
void RestoreTerminal() {
  if (!g_raw) return;
  g_raw = 0;
  WriteAll(g_tty, kResetColours, sizeof kResetColours - 1);
  tcsetattr(g_tty, TCSADRAIN, &g_original);
}

void Wake() {
  const int saved = errno;
  const char byte = 0;
  if (write(g_wake[1], &byte, 1) < 0) {
    // The pipe is full: a wake-up is pending already.
  }
  errno = saved;
}

void OnBreakKey(int) {
  g_break = 1;
  Wake();
}

void OnResize(int) {
  g_resize = 1;
  Wake();
}

// A break reported by the operating system: status 255, no "^C".
void OnTerminate(int) {
  RestoreTerminal();
  _exit(255);
}

void Install(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read wakes up
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

std::unique_ptr<PosixTerminal> PosixTerminal::Open() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct termios original;
  if (!isatty(fd) || tcgetattr(fd, &original) != 0 || pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  g_tty = fd;
  g_original = original;

  // Raw mode: no echo, no line editing, no flow control, CR stays CR. Signals
  // stay on for the quit key only, which becomes the break key; Ctrl-C and
  // Ctrl-Z arrive as the bytes 3 and 26.
  struct termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = 0x1C;  // Ctrl-\ .
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  // Armed before the first change, so that every way out gives it back.
  std::atexit(RestoreTerminal);
  SetExitHook(RestoreTerminal);
  Install(SIGQUIT, OnBreakKey);
  Install(SIGWINCH, OnResize);
  Install(SIGINT, OnTerminate);
  Install(SIGTERM, OnTerminate);
  Install(SIGHUP, OnTerminate);
  g_raw = 1;
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) {
    RestoreTerminal();
    return nullptr;
  }
  return std::unique_ptr<PosixTerminal>(new PosixTerminal());
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() { RestoreTerminal(); }

void PosixTerminal::Write(std::string_view bytes) { WriteAll(g_tty, bytes.data(), bytes.size()); }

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
  if (!g_resize) return false;
  g_resize = 0;
  return true;
}

void PosixTerminal::DiscardInput() { tcflush(g_tty, TCIFLUSH); }

}  // namespace duvor
