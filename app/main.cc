// duvor: counts the starts of a bulletin-board host's doors and publishes a
// ranked usage report; without arguments, the sysop's menu.

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/host.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  duvor::PrepareProcess();
  const std::vector<std::string> arguments = duvor::CommandWords(argc, argv);
  const duvor::Platform platform{duvor::HostFileSystem(), duvor::HostClock(),
                                 duvor::OpenHostTerminal, duvor::WriteStandardError,
                                 duvor::HostBatchDialect()};
  return duvor::RunProgram(arguments, platform);
}
