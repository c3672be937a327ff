#pragma once
// The machine the program runs on: its file system, clock and terminal. One
// implementation per operating system, chosen at build time.

#include <memory>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/lock_port.h"
#include "platform/terminal.h"
#include "text/batch_dialect.h"

namespace duvor {

FileSystem& HostFileSystem();
LockPort& HostLockPort();
Clock& HostClock();
BatchDialect HostBatchDialect();
/// Takes the console for sysop mode; nullptr when that fails. *error_code is
/// then 0 when the process has no terminal, or the error code of the failure
/// (4: no handle left). The terminal's Output says how the screen reaches it:
/// escape sequences on Linux, cells on Windows.
std::unique_ptr<Terminal> OpenHostTerminal(int* error_code);

}  // namespace duvor
