#include "app/run_main.h"

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/host.h"
#include "platform/process.h"

namespace duvor {

int RunMain(int argc, char** argv) {
  PrepareProcess();
  const std::vector<std::string> arguments = CommandWords(argc, argv);
  const Platform platform{HostFileSystem(), HostLockPort(),     HostStandardOutput(), HostClock(),
                          OpenHostTerminal, WriteStandardError, HostBatchDialect()};
  return RunProgram(arguments, platform);
}

}  // namespace duvor
