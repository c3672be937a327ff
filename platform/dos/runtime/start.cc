// The DOS program's start and its runtime's fatal stop: the start-up code
// (segments, stack, static data), the program's path and the command line as
// words for main, and the end through dos::ReturnToDos. The image is a
// small-model .EXE: code in one segment, data, heap and stack in another
// (DS = ES = SS), as platform/dos/dos.ld lays it out.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/dos/dos_call.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/runtime.h"
#include "platform/dos/runtime/heap.h"
#include "platform/process.h"

int main(int argc, char** argv);

// The entry: DOS left DS = ES = the PSP and SS:SP in the data segment, above
// the least room the .EXE header asks for. First, in 8086 instructions only, the
// checks for an 80386 and DOS 3.30: on an 8086 or 8088 (and 80186) bits 12-15
// of FLAGS cannot be cleared, on an 80286 in real mode they cannot be set; a
// 386 lets IOPL and NT change. A failed check writes one line and ends with
// 204 (the processor) or 205 (DOS); DOS 1, which has no 4Ch, returns from
// it, and ends through the INT 20h at PSP:0 (ES still holds the PSP's
// segment). scripts/check_start_8086.py reads the
// code up to duvor_start_checked. The symbols duvor_start_flags_stuck,
// duvor_start_flags_free and duvor_start_dos_less (0, 0x7000 and 0 unless a
// test image links others, platform/dos/dos.ld) let a test make a check fail.
// Then the stack moves to the top of the memory DOS gave (PSP:0002 is the
// paragraph behind it), at most the data segment's 64 KB: a host that
// leaves less memory still lets a small board count, and a larger one ends
// with 203 when the heap has no room, never silently. The data segment's
// word is kept in the code segment too, for the interrupt handlers, which
// start with any DS. Static data is cleared four bytes a step (the last
// step's spare bytes fall in the heap, laid out after).
asm(R"(
  .section .text.start,"ax",@progbits
  .globl _start
_start:
  pushfw
  popw %cx
  movw %cx, %ax
  andw $0x0FFF, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  orw $duvor_start_flags_stuck, %ax
  andw $0xF000, %ax
  cmpw $0xF000, %ax
  je 1f
  movw %cx, %ax
  orw $0x7000, %ax
  pushw %ax
  popfw
  pushfw
  popw %ax
  pushw %cx
  popfw
  andw $duvor_start_flags_free, %ax
  jz 1f
  movb $0x30, %ah
  int $0x21
  xchgb %al, %ah
  subw $duvor_start_dos_less, %ax
  cmpw $0x031E, %ax
  jae 3f
  movw $duvor_start_needs_dos, %dx
  movb $205, %bl
  jmp 2f
1:
  movw $duvor_start_needs_386, %dx
  movb $204, %bl
2:
  pushw %cs
  popw %ds
  movb $0x09, %ah
  int $0x21
  movb %bl, %al
  movb $0x4C, %ah
  int $0x21
  pushw %es
  xorw %ax, %ax
  pushw %ax
  lretw
3:
  .globl duvor_start_checked
duvor_start_checked:
  movw %ds, %bx
  movw %ss, %ax
  movw 2, %dx
  subw %ax, %dx
  movw $0xFFF0, %si
  cmpw $0x1000, %dx
  jae 4f
  shlw $4, %dx
  subw $16, %dx
  movw %dx, %si
4:
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %cs:duvor_data_segment
  movzwl %si, %esp
  xorl %ebp, %ebp
  cld
  movw $__bss_start, %di
  movw $__bss_end + 3, %cx
  subw %di, %cx
  shrw $2, %cx
  xorl %eax, %eax
  rep stosl
  movw %bx, duvor_psp_segment
  movw %si, duvor_stack_top
  calll duvor_dos_start
  .globl duvor_data_segment
duvor_data_segment:
  .word 0
duvor_start_needs_386:
  .ascii "DUVOR needs an 80386 or better.\r\n$"
duvor_start_needs_dos:
  .ascii "DUVOR needs DOS 3.3 or later.\r\n$"
  .text
)");

extern "C" {
uint16_t duvor_psp_segment;
uint16_t duvor_stack_top;
extern void (*__init_array_start[])();
extern void (*__init_array_end[])();
}

namespace duvor::dos {
namespace {

constexpr size_t kMostWords = 64;
char g_command_line[128];
char* g_words[kMostWords + 2];
char g_program_path[128];

// argv[0]: the program's full path, behind the environment's strings (a
// zero byte ends each, an empty one ends them all, then a count word). The
// two zero bytes are found by string instructions, the path copied in one.
void ReadProgramPath() {
  const uint16_t environment = static_cast<uint16_t>(FarByte(duvor_psp_segment, 0x2C) |
                                                     FarByte(duvor_psp_segment, 0x2D) << 8);
  // The first zero byte that another follows, below 0x7FF0.
  uint16_t at = 0;
  uint16_t left = 0x7FF0;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "xorb %%al, %%al\n\t"
      "1:\n\t"
      "jcxz 2f\n\t"
      "repne scasb\n\t"
      "jne 3f\n\t"
      "cmpb %%al, %%es:(%%di)\n\t"
      "jne 1b\n\t"
      "decw %%di\n\t"
      "jmp 2f\n\t"
      "3:\n\t"
      "movw $0x7FF0, %%di\n\t"
      "2:\n\t"
      "popw %%es"
      : "+D"(at), "+c"(left)
      : [segment] "r"(environment)
      : "ax", "cc", "memory");
  at += 4;  // the two zero bytes and the count word
  CopyFromFar(environment, at, g_program_path, sizeof g_program_path - 1);
  size_t length = 0;
  while (length + 1 < sizeof g_program_path && g_program_path[length] != 0) ++length;
  g_program_path[length] = 0;
}

// The command line's words: runs of bytes above 0x20, as DOS gives them at
// PSP:80h (a length byte, then the bytes).
int SplitCommandLine() {
  CopyFromFar(duvor_psp_segment, 0x80, g_command_line, sizeof g_command_line);
  size_t length = static_cast<uint8_t>(g_command_line[0]);
  if (length > 126) length = 126;
  char* text = g_command_line + 1;
  text[length] = 0;
  int count = 0;
  g_words[count++] = g_program_path;
  for (size_t i = 0; i < length && count <= static_cast<int>(kMostWords);) {
    while (i < length && static_cast<uint8_t>(text[i]) <= 0x20) text[i++] = 0;
    if (i == length) break;
    g_words[count++] = text + i;
    while (i<length&& static_cast<uint8_t>(text[i])> 0x20) ++i;
  }
  g_words[count] = nullptr;
  return count;
}

}  // namespace

uint16_t ProgramSegmentPrefix() { return duvor_psp_segment; }

uint16_t StackTop() { return duvor_stack_top; }

const char* ProgramPath() { return g_program_path; }

// The program's own stop: the lock of the nodes first, then the message
// (made without the heap, which may be what failed) and the end.
void RuntimeStop(int code, uint16_t place) { StopProgram(code, kRuntimeModule, place); }

}  // namespace duvor::dos

extern "C" {

[[noreturn]] void duvor_dos_start() {
  duvor::dos::InitHeap();
  // A child gets the first 20 of its parent's handles, and a host keeps its
  // files open while it runs a door: a table of 41 of its own leaves this
  // program room for its files (an odd count: the first DOS 3.30 takes
  // 64 KB for an even one). Where DOS has no memory for it, the 20 stay.
  duvor::dos::Registers handles;
  handles.ax = 0x6700;
  handles.bx = 41;
  duvor::dos::Int21(handles);
  for (auto** constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
    (*constructor)();
  }
  duvor::dos::InstallInterruptHandlers();
  duvor::dos::ReadProgramPath();
  const int argc = duvor::dos::SplitCommandLine();
  const int status = main(argc, duvor::dos::g_words);
  // A stack that ran into the heap is not a clean end, even when nothing
  // was allocated after it.
  duvor::dos::CheckStack();
  duvor::dos::ReturnToDos(status);
}

}  // extern "C"
