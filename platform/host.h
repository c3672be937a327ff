#pragma once
// The machine the program runs on: its file system, clock and terminal. One
// implementation per operating system, chosen at build time.

#include <memory>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/terminal.h"

namespace duvor {

FileSystem& HostFileSystem();
Clock& HostClock();
/// Takes the console for sysop mode; nullptr when the process has none.
std::unique_ptr<Terminal> OpenHostTerminal();

}  // namespace duvor
