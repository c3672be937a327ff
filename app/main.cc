// duvor: counts the starts of a bulletin-board host's doors and publishes a
// ranked usage report.

#include <string>
#include <vector>

#include "app/program.h"
#include "platform/posix/local_clock.h"
#include "platform/posix/posix_file_system.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  duvor::PosixFileSystem file_system;
  duvor::LocalClock clock;
  return duvor::RunProgram(arguments, file_system, clock);
}
