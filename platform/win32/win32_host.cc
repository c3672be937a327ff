#include "platform/host.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_lock_port.h"
#include "platform/win32/win32_terminal.h"

namespace duvor {
namespace {

class Win32Clock : public Clock {
 public:
  CalendarDate Today() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return CalendarDate{now.wYear, now.wMonth, now.wDay};
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static Win32FileSystem file_system;
  return file_system;
}

LockPort& HostLockPort() {
  static Win32LockPort lock_port;
  return lock_port;
}

Clock& HostClock() {
  static Win32Clock clock;
  return clock;
}

BatchDialect HostBatchDialect() { return BatchDialect::kWindowsCmd; }

std::unique_ptr<Terminal> OpenHostTerminal(int* error_code) {
  *error_code = 0;
  return Win32Terminal::Open();
}

}  // namespace duvor
