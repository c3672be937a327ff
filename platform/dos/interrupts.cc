// The interrupt vectors the program takes: INT 24h, so that a device error
// fails the DOS call at once instead of asking Abort, Retry, Fail; INT 23h,
// so that Ctrl-C ends the program through its own exit (status 255), or,
// once the console has the keyboard, only sets the pending break; INT 1Bh
// with the console, so that Ctrl-Break sets the pending break. Every way out
// passes through ReturnToDos, which gives the vectors and DOS's Ctrl-C check
// back.

#include "platform/dos/interrupts.h"

#include <cstdint>

#include "platform/dos/dos_call.h"
#include "platform/process.h"

extern "C" {
uint8_t duvor_critical_pending;
uint8_t duvor_critical_number;
uint8_t duvor_console_keys;  // the console has the keyboard
volatile uint8_t duvor_break_pending;
[[noreturn]] void duvor_on_break();
}

// Both handlers start with DOS's DS: ours is kept in the code segment.
asm(R"(
  .text
  .globl duvor_int24
duvor_int24:
  pushw %ds
  movw %cs:duvor_data_segment, %ds
  movw %di, %ax
  movb %al, duvor_critical_number
  movb $1, duvor_critical_pending
  popw %ds
  movb $3, %al
  iret
  .globl duvor_int1b
duvor_int1b:
  pushw %ds
  movw %cs:duvor_data_segment, %ds
  movb $1, duvor_break_pending
  popw %ds
  iret
  .globl duvor_int23
duvor_int23:
  pushw %ds
  movw %cs:duvor_data_segment, %ds
  cmpb $0, duvor_console_keys
  je 1f
  movb $1, duvor_break_pending
  popw %ds
  iret
1:
  movw %cs:duvor_data_segment, %ax
  movw %ax, %ds
  movw %ax, %es
  movzwl %sp, %esp
  cld
  calll duvor_on_break
)");

extern "C" void duvor_int24();
extern "C" void duvor_int23();
extern "C" void duvor_int1b();

namespace duvor::dos {
namespace {

struct Vector {
  uint16_t offset = 0;
  uint16_t segment = 0;
};

Vector g_old_23;
Vector g_old_24;
Vector g_old_1b;
bool g_taken = false;
bool g_console_taken = false;
uint8_t g_old_break_check = 0;  // DOS's Ctrl-C check, as INT 21h 3300h says
void (*g_cleanup)() = nullptr;

Vector GetVector(uint8_t number) {
  Vector vector;
  uint16_t ax = static_cast<uint16_t>(0x3500 | number);
  asm volatile(
      "pushw %%es\n\t"
      "int $0x21\n\t"
      "movw %%es, %%ax\n\t"
      "popw %%es"
      : "+a"(ax), "=b"(vector.offset)
      :
      : "memory");
  vector.segment = ax;
  return vector;
}

void SetVector(uint8_t number, Vector vector) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | number);
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[seg], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax)
      : "d"(vector.offset), [seg] "b"(vector.segment)
      : "memory");
}

}  // namespace

void InstallInterruptHandlers() {
  g_old_23 = GetVector(0x23);
  g_old_24 = GetVector(0x24);
  const uint16_t code = CodeSegment();
  SetVector(0x24, {Offset(reinterpret_cast<const void*>(&duvor_int24)), code});
  SetVector(0x23, {Offset(reinterpret_cast<const void*>(&duvor_int23)), code});
  g_taken = true;
}

void TakeConsoleKeys() {
  if (g_console_taken) return;
  Registers r;
  r.ax = 0x3300;
  Int21(r);
  g_old_break_check = static_cast<uint8_t>(r.dx);
  g_old_1b = GetVector(0x1B);
  g_console_taken = true;
  SetVector(0x1B, {Offset(reinterpret_cast<const void*>(&duvor_int1b)), CodeSegment()});
  duvor_console_keys = 1;
  r = Registers{};
  r.ax = 0x3301;  // DL = 0: DOS looks for Ctrl-C only in its character calls
  Int21(r);
}

bool BreakPending() { return duvor_break_pending != 0; }

void SetBreakPending() { duvor_break_pending = 1; }

bool TakeBreakPending() {
  if (!duvor_break_pending) return false;
  duvor_break_pending = 0;
  return true;
}

void SetReturnCleanup(void (*cleanup)()) { g_cleanup = cleanup; }

void GiveBackVectors() {
  if (g_console_taken) {
    g_console_taken = false;
    SetVector(0x1B, g_old_1b);
    Registers r;
    r.ax = 0x3301;
    r.dx = g_old_break_check;
    Int21(r);
    duvor_console_keys = 0;
  }
  if (g_taken) {
    g_taken = false;
    SetVector(0x24, g_old_24);
    SetVector(0x23, g_old_23);
  }
}

void ReturnToDos(int status) {
  if (auto cleanup = g_cleanup) {
    g_cleanup = nullptr;
    cleanup();
  }
  GiveBackVectors();
  // Standard output and error closed here, not by DOS's end of the program:
  // DOSBox-X's WebAssembly build can stop in the middle of that end when a
  // file the program wrote (a redirected output) is still open; on every
  // DOS the close is the same one.
  for (uint16_t handle = 1; handle <= 2; ++handle) {
    Registers r;
    r.ax = 0x3E00;
    r.bx = handle;
    Int21(r);
  }
  uint16_t ax = static_cast<uint16_t>(0x4C00 | (status & 0xFF));
  asm volatile("int $0x21" : : "a"(ax));
  __builtin_unreachable();
}

int TakeCriticalError() {
  if (!duvor_critical_pending) return -1;
  duvor_critical_pending = 0;
  return duvor_critical_number;
}

void ClearCriticalError() { duvor_critical_pending = 0; }

}  // namespace duvor::dos

extern "C" void duvor_on_break() { duvor::ExitProcess(255, {}); }
