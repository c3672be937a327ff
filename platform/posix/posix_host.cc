/*
 * Binds the platform interfaces to their POSIX classes: the accessors share one object each, built
 * at first use, while the terminal passes to its caller.
 */
#include "platform/host.h"
#include "platform/posix/local_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_lock_port.h"
#include "platform/posix/posix_terminal.h"

namespace duvor {

// Must stay one object: it remembers the locked file's handle, name and size between calls.
FileSystem& HostFileSystem() {
  static PosixFileSystem file_system;
  return file_system;
}

LockPort& HostLockPort() {
  static PosixLockPort lock_port;
  return lock_port;
}

Clock& HostClock() {
  static LocalClock clock;
  return clock;
}

BatchDialect HostBatchDialect() { return BatchDialect::kDos; }

std::unique_ptr<Terminal> OpenHostTerminal(int* error_code) {
  return PosixTerminal::Open(error_code);
}

}  // namespace duvor
