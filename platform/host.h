#pragma once
// The machine the program runs on: its file system, clock and terminal. One
// implementation per operating system, chosen at build time.

#include <memory>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace duvor {

/// The command interpreter that runs the doors' batch files: what a batch
/// line may hold differs between them.
enum class BatchDialect {
  kDos,         // DOS's COMMAND.COM (also for a DOS host tree managed from Linux)
  kWindowsCmd,  // Windows' cmd.exe
};

FileSystem& HostFileSystem();
Clock& HostClock();
BatchDialect HostBatchDialect();
/// Takes the console for sysop mode; nullptr when that fails. *error_code is
/// then 0 when the process has no terminal, or the error code of the failure
/// (4: no handle left). The terminal's Output says how the screen reaches it:
/// escape sequences on Linux, cells on Windows.
std::unique_ptr<Terminal> OpenHostTerminal(int* error_code);

}  // namespace duvor
