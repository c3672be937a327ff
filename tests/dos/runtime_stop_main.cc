// RSTOP.EXE: ends through one of the runtime's own stops, a failed check of
// the C++ library (abort), with a fatal-stop cleanup, an exit hook and a
// fatal-stop handler in place. tests/dos/dos_test.py wants the cleanup's line,
// then the hook's, then "Runtime error 201 at 0008:0002." and ERRORLEVEL
// 201; the handler, with which a test takes a stop over, is not asked.

#include <cstdlib>

#include "platform/dos/dos_file_system.h"
#include "platform/process.h"
#include "stop/fatal_stop.h"

namespace {
void Cleanup() { duvor::dos::WriteHandle(1, "cleanup\r\n"); }
void Hook() { duvor::dos::WriteHandle(1, "exit hook\r\n"); }
void Handler(int, duvor::Place) { duvor::dos::WriteHandle(1, "handler\r\n"); }
}  // namespace

int main(int, char**) {
  duvor::SetFatalStopCleanup(Cleanup);
  duvor::SetExitHook(Hook);
  duvor::SetFatalStopHandler(Handler);
  std::abort();
}
