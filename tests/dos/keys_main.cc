// KEYS.EXE, the DOS test's driver of the real program: puts keystrokes in
// the BIOS keyboard buffer (INT 16h 05h), runs DUVOR.EXE from the current
// directory without arguments (INT 21h 4B00h), and when it has ended writes
// the screen as text memory holds it (4000 bytes from B800h:0000) and a line
// of what it left behind to a file, then the depth its stack reached, read
// from its memory after its end, and the largest free block of memory DOS
// had for it:
//   exit=N cursor=ROW,COLUMN vectors=same|changed breakcheck=same|changed
//   stack=BYTES
//   free=BYTES
//   KEYS.EXE SCREEN.BIN [B<ticks>] KEY...
// Each KEY is a BIOS key word in hex (scan code, then character: 1E61 is a,
// 4800 Up, 0000 what the BIOS stores for Ctrl-Break), KEY*N that key N
// times. The BIOS buffer holds 15 keys: the rest go in from the timer's
// hook (INT 1Ch) as the program takes them, so a script may answer 500
// questions. B<ticks> raises INT 1Bh, as the keyboard does for Ctrl-Break,
// that many timer ticks after the start.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dos/dos_call.h"
#include "platform/dos/runtime.h"
#include "platform/host.h"
#include "tests/dos/exec.h"

extern "C" {
uint16_t duvor_keys_ticks_left;   // INT 1Ch counts it down, then raises INT 1Bh
extern char duvor_keys_old_1c[];  // in the code segment: the hook it chains to
// The keys still to go into the BIOS buffer: script[next .. count).
constexpr uint16_t kMostKeys = 2000;
uint16_t duvor_keys_script[kMostKeys];
uint16_t duvor_keys_next;
uint16_t duvor_keys_count;
}

// The timer's hook (INT 1Ch): the break countdown, then as many of the
// script's keys as the BIOS buffer takes (INT 16h 05h says when it is full);
// it chains to the hook before it.
asm(R"(
  .text
  .globl duvor_keys_int1c
duvor_keys_int1c:
  pushw %ds
  movw %cs:duvor_data_segment, %ds
  cmpw $0, duvor_keys_ticks_left
  je 2f
  decw duvor_keys_ticks_left
  jne 2f
  int $0x1b
2:
  pushw %ax
  pushw %cx
  pushw %si
3:
  movw duvor_keys_next, %si
  cmpw duvor_keys_count, %si
  jae 4f
  shlw $1, %si
  movw duvor_keys_script(%si), %cx
  movb $0x05, %ah
  int $0x16
  testb %al, %al
  jnz 4f
  incw duvor_keys_next
  jmp 3b
4:
  popw %si
  popw %cx
  popw %ax
  popw %ds
  ljmpw *%cs:duvor_keys_old_1c
  .globl duvor_keys_old_1c
duvor_keys_old_1c:
  .word 0, 0
)");

namespace {

using duvor::dos::Registers;

struct Vector {
  uint16_t offset, segment;
  bool operator==(const Vector&) const = default;
};

Vector GetVector(uint8_t number) {
  uint16_t ax = static_cast<uint16_t>(0x3500 | number);
  uint16_t bx;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%ax\n\tpopw %%es"
               : "+a"(ax), "=b"(bx)
               :
               : "memory");
  return Vector{bx, ax};
}

void SetVector(uint8_t number, Vector vector) {
  uint16_t ax = static_cast<uint16_t>(0x2500 | number);
  asm volatile("pushw %%ds\n\tmovw %w[seg], %%ds\n\tint $0x21\n\tpopw %%ds"
               : "+a"(ax)
               : "d"(vector.offset), [seg] "b"(vector.segment)
               : "memory");
}

uint8_t BreakCheck() {
  Registers r;
  r.ax = 0x3300;
  duvor::dos::Int21(r);
  return static_cast<uint8_t>(r.dx);
}

uint16_t FarWord(uint16_t segment, uint16_t offset) {
  return static_cast<uint16_t>(duvor::dos::FarByte(segment, offset) |
                               duvor::dos::FarByte(segment, static_cast<uint16_t>(offset + 1))
                                   << 8);
}

// The program block of the child that has just ended: freed, but not yet
// written over. DOS joined its memory (its environment's copy, then the
// PSP and the program) into a free block of the chain that INT 21h 52h
// leads to; inside that block the PSP is the paragraph that starts with
// INT 20h, has this program as its parent and follows an old control block.
uint16_t EndedChildPsp() {
  uint16_t ax = 0x5200, bx;
  asm volatile("pushw %%es\n\tint $0x21\n\tmovw %%es, %%ax\n\tpopw %%es"
               : "+a"(ax), "=b"(bx)
               :
               : "memory");
  const uint16_t own = duvor::dos::ProgramSegmentPrefix();
  for (uint16_t mcb = FarWord(ax, static_cast<uint16_t>(bx - 2));;) {
    const uint8_t kind = duvor::dos::FarByte(mcb, 0);
    if (kind != 'M' && kind != 'Z') return 0;
    const uint16_t size = FarWord(mcb, 3);
    if (FarWord(mcb, 1) == 0) {  // free
      for (uint16_t block = static_cast<uint16_t>(mcb + 2);
           block - mcb <= size && block - mcb < 0x800; ++block) {
        const uint8_t before = duvor::dos::FarByte(static_cast<uint16_t>(block - 1), 0);
        if ((before == 'M' || before == 'Z') && FarWord(block, 0) == 0x20CD &&
            FarWord(block, 0x16) == own) {
          return block;
        }
      }
    }
    if (kind == 'Z') return 0;
    mcb = static_cast<uint16_t>(mcb + 1 + size);
  }
}

// How deep the ended child's stack went: the first byte of its stack's
// reserve that is no longer painted. The stack segment is the .EXE header's
// (relative to the load segment, 10h paragraphs after the PSP), or, for a
// program with a second image behind the first (sysop mode, which the first
// loads in its own place), the second header's.
int ChildStackDepth(const char* program) {
  const uint16_t psp = EndedChildPsp();
  if (psp == 0) return -1;
  duvor::FileSystem& files = duvor::HostFileSystem();
  duvor::FileSystem::Handle handle;
  if (files.Open(program, duvor::OpenMode::kRead, &handle) != 0) return -1;
  auto header_word = [](const unsigned char* header, int at) {
    return static_cast<uint16_t>(header[at] | header[at + 1] << 8);
  };
  unsigned char header[0x20] = {};
  unsigned char second[0x20] = {};
  size_t got = 0;
  size_t second_got = 0;
  files.ReadAt(handle, 0, reinterpret_cast<char*>(header), sizeof header, &got);
  const auto image_bytes = [&](const unsigned char* h) {
    const uint16_t last = header_word(h, 2);
    return static_cast<int64_t>(header_word(h, 4)) * 512 - (last ? 512 - last : 0);
  };
  if (got == sizeof header) {
    files.ReadAt(handle, image_bytes(header), reinterpret_cast<char*>(second), sizeof second,
                 &second_got);
  }
  files.Close(handle);
  if (got != sizeof header) return -1;
  auto stack_segment = static_cast<uint16_t>(psp + 0x10 + header_word(header, 0x0E));
  if (second_got == sizeof second && header_word(second, 0) == 0x5A4D) {
    stack_segment = static_cast<uint16_t>(psp + 0x10 + header_word(second, 0x0E));
  }
  uint16_t at = duvor::dos::kStackTop - duvor::dos::kStackReserve;
  while (at < duvor::dos::kStackTop &&
         duvor::dos::FarByte(stack_segment, at) == duvor::dos::kStackPaint)
    ++at;
  return duvor::dos::kStackTop - at;
}

}  // namespace

extern "C" void duvor_keys_int1c();

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int first_key = 2;
  if (argc > 2 && argv[2][0] == 'B') {
    duvor_keys_ticks_left = static_cast<uint16_t>(std::atoi(argv[2] + 1));
    first_key = 3;
  }
  for (int i = first_key; i < argc; ++i) {
    char* rest = nullptr;
    const auto key = static_cast<uint16_t>(std::strtol(argv[i], &rest, 16));
    const int times = *rest == '*' ? std::atoi(rest + 1) : 1;
    for (int n = 0; n < times; ++n) {
      if (duvor_keys_count == kMostKeys) return 3;
      duvor_keys_script[duvor_keys_count++] = key;
    }
  }
  // Keys an earlier program left unread (one that stopped) go first.
  for (;;) {
    uint16_t ax = 0x0100;
    uint8_t none;
    asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none) : : "cc");
    if (none) break;
    ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "cc");
  }
  // What the buffer takes now; the timer's hook puts in the rest.
  while (duvor_keys_next < duvor_keys_count) {
    Registers r;
    r.ax = 0x0500;
    r.cx = duvor_keys_script[duvor_keys_next];
    asm volatile("int $0x16" : "+a"(r.ax) : "c"(r.cx) : "cc");
    if ((r.ax & 0xFF) != 0) break;  // the buffer is full
    ++duvor_keys_next;
  }
  const Vector before[] = {GetVector(0x1B), GetVector(0x23), GetVector(0x24)};
  const uint8_t check_before = BreakCheck();
  const Vector old_1c = GetVector(0x1C);
  if (duvor_keys_ticks_left != 0 || duvor_keys_next < duvor_keys_count) {
    const uint16_t cs = duvor::dos::CodeSegment();
    duvor::dos::CopyToFar(&old_1c, cs, duvor::dos::Offset(duvor_keys_old_1c), sizeof old_1c);
    SetVector(0x1C, {duvor::dos::Offset(reinterpret_cast<const void*>(&duvor_keys_int1c)), cs});
  }
  static char no_words[] = "\0\r";
  Registers largest;
  largest.ax = 0x4800;
  largest.bx = 0xFFFF;  // more than there is: DOS says how much there is
  duvor::dos::Int21(largest);
  const bool ran = duvor::dos::testing::Execute("DUVOR.EXE", no_words);
  SetVector(0x1C, old_1c);
  if (!ran) return 4;
  const int status = duvor::dos::testing::ChildStatus();
  const Vector after[] = {GetVector(0x1B), GetVector(0x23), GetVector(0x24)};
  bool same = true;
  for (int i = 0; i < 3; ++i) same = same && before[i] == after[i];
  const int stack = ChildStackDepth("DUVOR.EXE");
  std::string screen(4000, ' ');
  duvor::dos::CopyFromFar(0xB800, 0, screen.data(), 4000);
  char line[120];
  std::snprintf(line, sizeof line,
                "exit=%d cursor=%d,%d vectors=%s breakcheck=%s\r\nstack=%d\r\nfree=%d\r\n", status,
                duvor::dos::FarByte(0x40, 0x51), duvor::dos::FarByte(0x40, 0x50),
                same ? "same" : "changed", BreakCheck() == check_before ? "same" : "changed", stack,
                16 * largest.bx);
  duvor::HostFileSystem().Replace(argv[1], screen + line, /*durable=*/true);
  return 0;
}
