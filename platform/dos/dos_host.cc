#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/dos_lock_port.h"
#include "platform/dos/dos_terminal.h"
#include "platform/host.h"

namespace duvor {
namespace {

// The date from INT 21h 2Ah: CX year, DH month, DL day.
class DosClock : public Clock {
 public:
  CalendarDate Today() override {
    dos::Registers r;
    r.ax = 0x2A00;
    dos::Int21(r);
    return CalendarDate{r.cx, r.dx >> 8, r.dx & 0xFF};
  }
};

}  // namespace

FileSystem& HostFileSystem() {
  static DosFileSystem file_system;
  return file_system;
}

LockPort& HostLockPort() {
  static DosLockPort lock_port;
  return lock_port;
}

Clock& HostClock() {
  static DosClock clock;
  return clock;
}

BatchDialect HostBatchDialect() { return BatchDialect::kDos; }

// The PC's text screen and keyboard, which every DOS machine has.
std::unique_ptr<Terminal> OpenHostTerminal(int* error_code) {
  *error_code = 0;
  return std::make_unique<dos::DosTerminal>();
}

}  // namespace duvor
