#include "tests/dos/exec.h"

#include "platform/dos/dos_call.h"

namespace duvor::dos::testing {
namespace {

// INT 21h 4B00h: DS:DX the program's name, ES:BX the parameter block. Older
// DOS versions keep neither SS nor SP across it: both are saved in the code
// segment.
struct ExecBlock {
  uint16_t environment;  // 0: ours
  uint16_t tail_offset, tail_segment;
  uint16_t fcb1_offset, fcb1_segment;
  uint16_t fcb2_offset, fcb2_segment;
};

}  // namespace

bool Execute(const char* program, const char* tail) {
  static char fcb[16] = {};
  const uint16_t ds = duvor::dos::DataSegment();
  static ExecBlock block;
  block = ExecBlock{0,  duvor::dos::Offset(tail), ds, duvor::dos::Offset(fcb),
                    ds, duvor::dos::Offset(fcb),  ds};
  uint16_t ax = 0x4B00;
  uint8_t failed;
  asm volatile(
      "pushal\n\t"
      "pushw %%ds\n\t"
      "pushw %%es\n\t"
      "movw %%ss, %%cs:1f\n\t"
      "movw %%sp, %%cs:2f\n\t"
      "int $0x21\n\t"
      "cli\n\t"
      "movw %%cs:1f, %%ss\n\t"
      "movw %%cs:2f, %%sp\n\t"
      "sti\n\t"
      "setc %%cs:3f\n\t"
      "popw %%es\n\t"
      "popw %%ds\n\t"
      "popal\n\t"
      "movb %%cs:3f, %b[failed]\n\t"
      "jmp 4f\n"
      "1: .word 0\n"
      "2: .word 0\n"
      "3: .byte 0\n"
      "4:"
      : [failed] "=q"(failed), "+a"(ax)
      : "d"(duvor::dos::Offset(program)), "b"(duvor::dos::Offset(&block))
      : "memory", "cc");
  return failed == 0;
}

int ChildStatus() {
  Registers r;
  r.ax = 0x4D00;
  Int21(r);
  return r.ax & 0xFF;
}

}  // namespace duvor::dos::testing
