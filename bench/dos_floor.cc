// FLOOR.EXE, for bench/dos_counting.sh: the floor of a DOS counting run. It
// makes only the DOS calls that a counting run cannot do without, on the
// board in the current directory, and none of the program's own work or
// checks: the lock directory made and its holder's line written in it,
// duvor.dat opened, region-locked (an invalid function without SHARE) and
// read, the first line of duvor.cfg read, one record written back, a report
// of as many bytes as the program's written to a work file in as many
// writes as the program makes, renamed, the old report deleted and the new
// one renamed into place, duvor.dat closed and the lock removed. Its start
// is the program's own runtime. It checks nothing it reads: the benchmark
// checks the program's runs.
//   FLOOR.EXE   (in a board's directory)

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos_call.h"

namespace {

using duvor::dos::Int21;
using duvor::dos::Offset;
using duvor::dos::Registers;

// The records, and then the report's bytes, as the program holds them: the
// report goes out in pieces of this size. On the heap, as the program's: the
// start-up clears static data.
constexpr size_t kBuffer = 24 * 1024;

uint16_t Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, const void* dx = nullptr,
              const void* di = nullptr) {
  Registers r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = Offset(dx);
  r.di = Offset(di);
  Int21(r);
  return r.ax;
}

}  // namespace

int main(int, char**) {
  char* const buffer = new char[kBuffer];
  constexpr char kLine[] = "dos 1/1/2027 1 1 1\r\n";
  Call(0x3900, 0, 0, "DUVOR.LCK");
  const uint16_t holder = Call(0x5B00, 0, 0, "DUVOR.LCK\\HOLDER");
  Call(0x4000, holder, sizeof kLine - 1, kLine);
  Call(0x4202, holder);
  Call(0x3E00, holder);

  const uint16_t usage = Call(0x3D42, 0, 0, "duvor.dat");
  Registers lock;
  lock.ax = 0x5C00;
  lock.bx = usage;
  lock.si = 0xFFFF;
  lock.di = 0xFFFF;
  Int21(lock);
  Registers end;
  end.ax = 0x4202;
  end.bx = usage;
  Int21(end);
  const size_t size = end.ax;
  const size_t doors = size / 48;
  Call(0x4200, usage);
  Call(0x3F00, usage, static_cast<uint16_t>(size < kBuffer ? size : kBuffer), buffer);

  char name[256] = {};
  const uint16_t config = Call(0x3D40, 0, 0, "duvor.cfg");
  Call(0x3F00, config, sizeof name - 1, name);
  Call(0x3E00, config);
  size_t length = 0;
  while (name[length] != 0 && name[length] != '\r' && name[length] != 0x1A) ++length;
  name[length] = 0;

  Call(0x4200, usage);
  Call(0x4000, usage, 48, buffer);
  Call(0x4202, usage);

  const uint16_t work = Call(0x3C00, 0, 0, "FLOOR.DVW");
  for (size_t left = 264 + 92 * doors; left > 0;) {
    const size_t piece = left < kBuffer ? left : kBuffer;
    Call(0x4000, work, static_cast<uint16_t>(piece), buffer);
    left -= piece;
  }
  Call(0x3E00, work);
  Call(0x5600, 0, 0, "FLOOR.DVW", "FLOOR.DVR");
  Call(0x4100, 0, 0, name);
  Call(0x5600, 0, 0, "FLOOR.DVR", name);

  Call(0x3E00, usage);
  Call(0x4100, 0, 0, "DUVOR.LCK\\HOLDER");
  Call(0x3A00, 0, 0, "DUVOR.LCK");
  return 0;
}
