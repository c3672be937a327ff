// duvor: counts the starts of a bulletin-board host's doors and publishes a
// ranked usage report; without arguments, the sysop's menu.

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix/local_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_terminal.h"
#include "platform/process.h"

namespace {
std::unique_ptr<duvor::Terminal> OpenTerminal() { return duvor::PosixTerminal::Open(); }
}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  duvor::PosixFileSystem file_system;
  duvor::LocalClock clock;
  const duvor::Platform platform{file_system, clock, OpenTerminal, duvor::WriteStandardError};
  return duvor::RunProgram(arguments, platform);
}
