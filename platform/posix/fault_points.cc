#include "platform/posix/fault_points.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/system_calls.h"

namespace duvor::fault {
namespace {

struct Settings {
  long at = 0;
  int error = EIO;
  bool stop = false;
  int signal_number = 0;
  int trace = -1;
};

const Settings& TheSettings() {
  static const Settings settings = [] {
    Settings s;
    if (const char* at = std::getenv("DUVOR_FAULT_AT")) s.at = std::strtol(at, nullptr, 10);
    if (const char* error = std::getenv("DUVOR_FAULT_ERRNO")) s.error = std::atoi(error);
    if (const char* stop = std::getenv("DUVOR_FAULT_STOP")) s.stop = std::strcmp(stop, "1") == 0;
    if (const char* signal = std::getenv("DUVOR_FAULT_SIGNAL")) s.signal_number = std::atoi(signal);
    if (const char* trace = std::getenv("DUVOR_FAULT_TRACE")) {
      s.trace = open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    return s;
  }();
  return settings;
}

long g_passed = 0;

// Called before the system call `name`: 0 to go on, or the errno value to
// fail it with. Does not return when the process is to stop.
int Point(const char* name) {
  const int saved = errno;
  const Settings& settings = TheSettings();
  ++g_passed;
  if (settings.trace >= 0) {
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%ld %s\n", g_passed, name);
    if (write(settings.trace, line, static_cast<size_t>(length)) < 0) {
      // A trace that cannot be written changes nothing.
    }
  }
  errno = saved;
  if (g_passed != settings.at) return 0;
  if (settings.stop) kill(getpid(), SIGKILL);
  if (settings.signal_number != 0) {
    // As if the signal arrived just before the call; the call goes on if
    // the process survives it.
    kill(getpid(), settings.signal_number);
    return 0;
  }
  return settings.error;
}

// The calls that were in the table before the fault points went in.
posix::SystemCalls g_next;

// A failed call as the call itself would fail: -1 and errno.
template <typename Result>
Result Failed(int error) {
  errno = error;
  return static_cast<Result>(-1);
}

int Open(const char* path, int flags, mode_t mode) {
  if (const int error = Point("open")) return Failed<int>(error);
  return g_next.open(path, flags, mode);
}
int Fstat(int fd, struct stat* status) {
  if (const int error = Point("fstat")) return Failed<int>(error);
  return g_next.fstat(fd, status);
}
int LockWait(int fd, struct flock* lock) {
  if (const int error = Point("fcntl")) return Failed<int>(error);
  return g_next.lock_wait(fd, lock);
}
ssize_t Pread(int fd, void* buffer, size_t count, off_t offset) {
  if (const int error = Point("pread")) return Failed<ssize_t>(error);
  return g_next.pread(fd, buffer, count, offset);
}
ssize_t Pwrite(int fd, const void* data, size_t count, off_t offset) {
  if (const int error = Point("pwrite")) return Failed<ssize_t>(error);
  return g_next.pwrite(fd, data, count, offset);
}
ssize_t Write(int fd, const void* data, size_t count) {
  if (const int error = Point("write")) return Failed<ssize_t>(error);
  return g_next.write(fd, data, count);
}
int Fsync(int fd) {
  if (const int error = Point("fsync")) return Failed<int>(error);
  return g_next.fsync(fd);
}
int Close(int fd) {
  if (const int error = Point("close")) {
    g_next.close(fd);  // like a failed close(2): the descriptor is gone all the same
    return Failed<int>(error);
  }
  return g_next.close(fd);
}
int Ftruncate(int fd, off_t length) {
  if (const int error = Point("ftruncate")) return Failed<int>(error);
  return g_next.ftruncate(fd, length);
}
int Fchmod(int fd, mode_t mode) {
  if (const int error = Point("fchmod")) return Failed<int>(error);
  return g_next.fchmod(fd, mode);
}
int Rename(const char* from, const char* to) {
  if (const int error = Point("rename")) return Failed<int>(error);
  return g_next.rename(from, to);
}
int Exchange(const char* from, const char* to) {
  if (const int error = Point("renameat2")) return Failed<int>(error);
  return g_next.exchange(from, to);
}

int RenameNoReplace(const char* from, const char* to) {
  if (const int error = Point("renameat2")) return Failed<int>(error);
  return g_next.rename_noreplace(from, to);
}
int Stat(const char* path, struct stat* status) {
  if (const int error = Point("stat")) return Failed<int>(error);
  return g_next.stat(path, status);
}
int Lstat(const char* path, struct stat* status) {
  if (const int error = Point("lstat")) return Failed<int>(error);
  return g_next.lstat(path, status);
}
int Mkdir(const char* path, mode_t mode) {
  if (const int error = Point("mkdir")) return Failed<int>(error);
  return g_next.mkdir(path, mode);
}
int Rmdir(const char* path) {
  if (const int error = Point("rmdir")) return Failed<int>(error);
  return g_next.rmdir(path);
}
int Unlink(const char* path) {
  if (const int error = Point("unlink")) return Failed<int>(error);
  return g_next.unlink(path);
}

}  // namespace

void InstallFaultPoints() {
  g_next = posix::calls;
  posix::calls = {
      .open = Open,
      .fstat = Fstat,
      .lock_wait = LockWait,
      .pread = Pread,
      .pwrite = Pwrite,
      .write = Write,
      .fsync = Fsync,
      .close = Close,
      .ftruncate = Ftruncate,
      .fchmod = Fchmod,
      .rename = Rename,
      .exchange = Exchange,
      .rename_noreplace = RenameNoReplace,
      .stat = Stat,
      .lstat = Lstat,
      .mkdir = Mkdir,
      .rmdir = Rmdir,
      .unlink = Unlink,
  };
}

}  // namespace duvor::fault
