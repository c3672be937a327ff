// HOLD.EXE, a host that keeps files open while it runs a door: opens COUNT
// files (C:\HELD00.TXT on, made afresh) in a handle table of its own, runs
// PROGRAM with the words after it, writes how it ended to RESULT
// ("exit=N", or "exit=none" when DOS could not start it), and closes the
// files again.
//   HOLD.EXE COUNT RESULT PROGRAM [WORD...]
// A child gets the first 20 handles of its parent: with 15 or more held,
// the child's own table of 20 has no room left for a file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/dos_call.h"
#include "platform/host.h"
#include "tests/dos/exec.h"

namespace {

using duvor::dos::Registers;

constexpr int kMostHeld = 40;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const int count = std::atoi(argv[1]);
  if (count < 0 || count > kMostHeld) return 2;
  Registers table;
  table.ax = 0x6700;
  table.bx = kMostHeld + 7;  // odd, and room for the standard handles
  if (!duvor::dos::Int21(table)) return 3;
  uint16_t held[kMostHeld];
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "C:\\HELD%02d.TXT", i);
    Registers r;
    r.ax = 0x3C00;
    r.cx = 0;
    r.dx = duvor::dos::Offset(name);
    if (!duvor::dos::Int21(r)) return 4;
    held[i] = r.ax;
  }
  std::string words;
  for (int i = 4; i < argc; ++i) words += std::string(" ") + argv[i];
  if (words.size() > 126) return 2;
  std::string tail(1, static_cast<char>(words.size()));
  tail += words + "\r";
  const bool ran = duvor::dos::testing::Execute(argv[3], tail.c_str());
  char line[32];
  if (ran) {
    std::snprintf(line, sizeof line, "exit=%d\r\n", duvor::dos::testing::ChildStatus());
  } else {
    std::snprintf(line, sizeof line, "exit=none\r\n");
  }
  for (int i = 0; i < count; ++i) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = held[i];
    duvor::dos::Int21(r);
  }
  duvor::HostFileSystem().Replace(argv[2], line, /*durable=*/true);
  return 0;
}
