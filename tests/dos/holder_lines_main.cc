// LINES.EXE, the nodes test's look at the holders' lines: takes the lock of
// the nodes in the current directory COUNT times in turn, through the lock's
// rule on the host's own DOS lock port as DUVOR.EXE takes it, and writes
// the line each lock held (DUVOR.LCK\HOLDER, read back while it is held),
// one to a line, to FILE; ERRORLEVEL 1 when a lock could not be had, held
// or released, with a line "! what CODE" for each such failure.
// tests/dos/nodes_dos_test.py starts it in several DOSBox nodes at once.
//   LINES.EXE FILE COUNT

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lock/node_lock.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/host.h"

int main(int argc, char** argv) {
  using namespace duvor;
  if (argc != 3) return 2;
  LockPort& port = HostLockPort();
  std::string lines;
  int failed = 0;
  const auto fail = [&](const char* what, int code) {
    char said[32];
    std::snprintf(said, sizeof said, "! %s %d\r\n", what, code);
    lines += said;
    failed = 1;
  };
  for (int i = std::atoi(argv[2]); i > 0; --i) {
    NodeLock lock(port);
    if (const int code = lock.Take(); code != 0) {
      fail("take", code);
      continue;
    }
    if (!lock.StillHeld()) {
      fail("held", 0);
      continue;
    }
    Bytes line;
    if (const int code = port.ReadSmallFile(kLockHolderName, 128, &line); code != 0) {
      fail("read", code);
    }
    lines += line;
    if (const int code = lock.Release(); code != 0) fail("release", code);
  }
  dos::Registers r;
  r.ax = 0x3C00;
  r.dx = dos::Offset(argv[1]);
  if (!dos::Int21(r)) return 1;
  const uint16_t handle = r.ax;
  if (dos::WriteHandle(handle, lines) != 0) failed = 1;
  r = {};
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
  return failed;
}
