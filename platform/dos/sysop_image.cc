// Sysop mode on DOS. DUVOR.EXE holds two images: the one DOS loads, which
// counts and has none of the console's or the commands' code (so that a
// counting run needs far less memory), and behind it the whole program
// (DUVORSYS), which this one loads from its own file and starts in its
// place, as DOS's EXEC would have: at PSP:0100, in the same memory block
// (grown to what its header asks for, where DOS has it), DS = ES = the PSP,
// CS:IP and SS:SP from its header. The image's size and sum come from the
// build (scripts/dos_images.py): one that is missing, short or not the one
// built with this program ends with 11 (invalid format).

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "app/sysop_mode.h"
#include "platform/dos/dos_call.h"
#include "platform/dos/dos_file_system.h"
#include "platform/dos/interrupts.h"
#include "platform/dos/runtime.h"
#include "platform/error_codes.h"

extern "C" {
// Absolute symbols of the link, each below 64 K: their addresses are the values.
extern char duvor_file_paragraphs[];         // this image's: where the other starts
extern char duvor_sysop_image_paragraphs[];  // the other's, header included
extern char duvor_sysop_image_sum_low[];
extern char duvor_sysop_image_sum_high[];
}

namespace duvor::dos {
namespace {

// The places of the runtime's stops here (module 0008).
constexpr uint16_t kOpenPlace = 5;    // opening the program's own file
constexpr uint16_t kReadPlace = 6;    // finding and reading the image's header
constexpr uint16_t kFormatPlace = 7;  // 11: the image is missing, short or another
constexpr uint16_t kMemoryPlace = 8;  // 203: no memory for the image

// The MZ header, as platform/dos/dos.ld writes it.
struct ImageHeader {
  uint16_t signature, last_page_bytes, pages, relocations, header_paragraphs;
  uint16_t least_paragraphs, most_paragraphs, ss, sp, checksum, ip, cs;
  uint16_t relocation_table, overlay;
  uint32_t spare;
};
static_assert(sizeof(ImageHeader) == 32);
constexpr uint16_t kHeaderParagraphs = sizeof(ImageHeader) / 16;

// What the load needs once it runs on its own stack: static, like that stack,
// since the last step's place may be where the program's stack was.
ImageHeader g_header;
uint16_t g_file = 0;
alignas(16) char g_loader_stack[1024];

uint16_t SymbolValue(const char* symbol) { return Offset(symbol); }

uint32_t ImageSum() {
  return uint32_t{SymbolValue(duvor_sysop_image_sum_high)} << 16 |
         SymbolValue(duvor_sysop_image_sum_low);
}

[[noreturn]] void FailOfDos(uint16_t dos_error, uint16_t place) {
  RuntimeStop(ErrorCodeOfDos(dos_error, TakeCriticalError()), place);
}

// The image's sum (scripts/dos_images.py) of its header; the last step
// carries it on over the rest.
uint32_t HeaderSum() {
  uint32_t words[sizeof(ImageHeader) / 4];
  std::memcpy(words, &g_header, sizeof words);
  uint32_t sum = 0;
  for (const uint32_t word : words) sum = std::rotl(sum, 1) + word;
  return sum;
}

// INT 21h 4Ah takes the block in ES; where it fails, BX is the most the
// block can take.
bool ResizeBlock(uint16_t segment, uint16_t* paragraphs) {
  uint16_t ax = 0x4A00;
  uint16_t bx = *paragraphs;
  bool carry;
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[segment], %%es\n\t"
      "int $0x21\n\t"
      "popw %%es"
      : "+a"(ax), "+b"(bx), "=@ccc"(carry)
      : [segment] "d"(segment)
      : "memory");
  *paragraphs = bx;
  return !carry;
}

// The last step, a piece of code copied behind the place of the image (into
// memory the image's own data and stack take later), since the image is
// read over this program's code and data: with DS = ES = SS = its segment,
// it reads the image to PSP:0100, checks its sum, and starts it. Its own
// INT 24h handler fails a device error at once; the vector DOS had is put
// back before the image starts. Any failure (the file changed or could not
// be read since its header was) ends with 11 at 0008:0007, its line through
// INT 21h 09h, as nothing of the program is left to say it. The parameters
// are filled in before the jump; offsets are from the piece's start.
asm(R"(
  .text
  .globl duvor_last_step, duvor_last_step_end, duvor_last_step_file
  .globl duvor_last_step_load, duvor_last_step_paragraphs, duvor_last_step_sum
  .globl duvor_last_step_want, duvor_last_step_start, duvor_last_step_psp
duvor_last_step:
  movw $0x3524, %ax
  int $0x21
  movw %bx, duvor_last_step_24 - duvor_last_step
  movw %es, duvor_last_step_24 - duvor_last_step + 2
  pushw %ds
  popw %es
  movw $duvor_last_step_fail24 - duvor_last_step, %dx
  movw $0x2524, %ax
  int $0x21
  movw duvor_last_step_load - duvor_last_step, %si
  movw duvor_last_step_paragraphs - duvor_last_step, %di
1:
  testw %di, %di
  jz 3f
  movw $0x800, %bp
  cmpw %bp, %di
  jae 2f
  movw %di, %bp
2:
  movw %bp, %cx
  shlw $4, %cx
  movw duvor_last_step_file - duvor_last_step, %bx
  xorw %dx, %dx
  movb $0x3F, %ah
  pushw %ds
  movw %si, %ds
  int $0x21
  popw %ds
  jc 9f
  cmpw %cx, %ax
  jne 9f
  addw %bp, %si
  subw %bp, %di
  jmp 1b
3:
  movw duvor_last_step_file - duvor_last_step, %bx
  movb $0x3E, %ah
  int $0x21
  movl duvor_last_step_sum - duvor_last_step, %eax
  movw duvor_last_step_load - duvor_last_step, %si
  movw duvor_last_step_paragraphs - duvor_last_step, %di
  testw %di, %di
  jz 5f
4:
  movw %si, %fs
  roll $1, %eax
  addl %fs:0, %eax
  roll $1, %eax
  addl %fs:4, %eax
  roll $1, %eax
  addl %fs:8, %eax
  roll $1, %eax
  addl %fs:12, %eax
  incw %si
  decw %di
  jnz 4b
5:
  cmpl duvor_last_step_want - duvor_last_step, %eax
  jne 9f
  callw 8f
  movw duvor_last_step_start - duvor_last_step + 4, %dx
  movw duvor_last_step_start - duvor_last_step + 6, %si
  movw duvor_last_step_start - duvor_last_step, %cx
  movw duvor_last_step_start - duvor_last_step + 2, %bx
  movw duvor_last_step_psp - duvor_last_step, %ax
  cli
  movw %dx, %ss
  movzwl %si, %esp
  sti
  pushw %bx
  pushw %cx
  movw %ax, %ds
  movw %ax, %es
  lretw
8:
  pushw %ds
  movw duvor_last_step_24 - duvor_last_step, %dx
  movw duvor_last_step_24 - duvor_last_step + 2, %ax
  movw %ax, %ds
  movw $0x2524, %ax
  int $0x21
  popw %ds
  retw
9:
  callw 8b
  movw $duvor_last_step_line - duvor_last_step, %dx
  movb $0x09, %ah
  int $0x21
  movw $1, %bx
  movb $0x3E, %ah
  int $0x21
  movw $2, %bx
  movb $0x3E, %ah
  int $0x21
  movw $0x4C0B, %ax
  int $0x21
duvor_last_step_fail24:
  movb $3, %al
  iret
  .p2align 1
duvor_last_step_file: .word 0
duvor_last_step_load: .word 0
duvor_last_step_paragraphs: .word 0
duvor_last_step_psp: .word 0
duvor_last_step_sum: .long 0
duvor_last_step_want: .long 0
duvor_last_step_start: .word 0, 0, 0, 0
duvor_last_step_24: .word 0, 0
duvor_last_step_line: .ascii "Runtime error 011 at 0008:0007.\r\n$"
  .p2align 4
duvor_last_step_end:
)");

extern "C" {
extern const char duvor_last_step[], duvor_last_step_end[];
extern const char duvor_last_step_file[], duvor_last_step_load[], duvor_last_step_paragraphs[];
extern const char duvor_last_step_psp[], duvor_last_step_sum[], duvor_last_step_want[];
extern const char duvor_last_step_start[];
}

// The last step's stack, behind its code.
constexpr uint16_t kLastStepStack = 512;

// On the loader's stack, from here on, and out of the heap: the last step
// goes above the static data.
[[noreturn]] void LoadAndStart() {
  const uint16_t psp = ProgramSegmentPrefix();
  const uint16_t image =
      static_cast<uint16_t>(SymbolValue(duvor_sysop_image_paragraphs) - kHeaderParagraphs);
  const uint16_t step_bytes = static_cast<uint16_t>(duvor_last_step_end - duvor_last_step);
  // The image where DOS would load it, behind it its least memory (which
  // holds the last step); as much as its header asks for where DOS has it.
  const uint16_t step_paragraphs = static_cast<uint16_t>((step_bytes + kLastStepStack) / 16);
  const uint16_t least =
      static_cast<uint16_t>(0x10 + image + std::max(g_header.least_paragraphs, step_paragraphs));
  const uint16_t most = static_cast<uint16_t>(0x10 + image + g_header.most_paragraphs);
  uint16_t block = most;
  bool grown = ResizeBlock(psp, &block);
  if (!grown && g_file < 20) {
    // DOS put the start-up's table of 41 handles in a block of its own,
    // likely right behind this one: back into the PSP with it (only the
    // first 20 handles are open: the inherited ones and the program's
    // file), and the image's start-up asks for its own.
    Registers r;
    r.ax = 0x6700;
    r.bx = 20;
    Int21(r);
    block = most;
    grown = ResizeBlock(psp, &block);
  }
  // A block that cannot grow so far: DOS said how far it can.
  if (!grown && (block < least || !ResizeBlock(psp, &block)))
    RuntimeStop(kOutOfMemoryCode, kMemoryPlace);
  const uint16_t step = static_cast<uint16_t>(psp + 0x10 + image);
  const uint16_t block_end = static_cast<uint16_t>(psp + block);

  // The image's memory ends where the block does.
  CopyToFar(&block_end, psp, 2, sizeof block_end);
  GiveBackVectors();
  CopyFar(CodeSegment(), Offset(duvor_last_step), step, 0, step_bytes);
  const auto put = [&](const char* field, const void* value, uint16_t size) {
    CopyToFar(value, step, static_cast<uint16_t>(field - duvor_last_step), size);
  };
  const uint16_t load = static_cast<uint16_t>(psp + 0x10);
  const uint32_t header_sum = HeaderSum();
  const uint32_t want = ImageSum();
  const uint16_t start[4] = {g_header.ip, static_cast<uint16_t>(load + g_header.cs),
                             static_cast<uint16_t>(load + g_header.ss), g_header.sp};
  put(duvor_last_step_file, &g_file, 2);
  put(duvor_last_step_load, &load, 2);
  put(duvor_last_step_paragraphs, &image, 2);
  put(duvor_last_step_psp, &psp, 2);
  put(duvor_last_step_sum, &header_sum, 4);
  put(duvor_last_step_want, &want, 4);
  put(duvor_last_step_start, start, sizeof start);
  asm volatile(
      "cli\n\t"
      "movw %%ax, %%ss\n\t"
      "movzwl %%cx, %%esp\n\t"
      "sti\n\t"
      "movw %%ax, %%ds\n\t"
      "movw %%ax, %%es\n\t"
      "pushw %%ax\n\t"
      "pushw $0\n\t"
      "lretw"
      :
      : "a"(step), "c"(static_cast<uint16_t>(step_bytes + kLastStepStack)));
  __builtin_unreachable();
}

// Opens the program's file and reads the image's header, on the program's
// own stack and heap still: a failure here changes nothing.
void OpenImage() {
  Registers r;
  // Read only, in compatibility mode, as EXEC opens a program: under SHARE,
  // nodes that start the program meanwhile are not refused.
  r.ax = 0x3D00;
  r.dx = Offset(ProgramPath());
  if (!Int21(r)) FailOfDos(r.ax, kOpenPlace);
  g_file = r.ax;
  const uint32_t at = uint32_t{SymbolValue(duvor_file_paragraphs)} * 16;
  r = Registers{};
  r.ax = 0x4200;
  r.bx = g_file;
  r.cx = static_cast<uint16_t>(at >> 16);
  r.dx = static_cast<uint16_t>(at);
  if (!Int21(r)) FailOfDos(r.ax, kReadPlace);
  r = Registers{};
  r.ax = 0x3F00;
  r.bx = g_file;
  r.cx = sizeof g_header;
  r.dx = Offset(&g_header);
  if (!Int21(r)) FailOfDos(r.ax, kReadPlace);
  if (r.ax != sizeof g_header) RuntimeStop(error_code::kInvalidFormat, kFormatPlace);
  const ImageHeader& h = g_header;
  const uint32_t size = uint32_t{h.pages} * 512 - (h.last_page_bytes ? 512 - h.last_page_bytes : 0);
  if (h.signature != 0x5A4D || h.relocations != 0 || h.header_paragraphs != kHeaderParagraphs ||
      h.pages == 0 || size != uint32_t{SymbolValue(duvor_sysop_image_paragraphs)} * 16 ||
      h.least_paragraphs > h.most_paragraphs) {
    RuntimeStop(error_code::kInvalidFormat, kFormatPlace);
  }
}

// Runs `next` on the loader's stack; never comes back.
[[noreturn]] void OnLoaderStack(void (*next)()) {
  const uint16_t top = static_cast<uint16_t>(Offset(g_loader_stack) + sizeof g_loader_stack);
  asm volatile(
      "movzwl %w[top], %%esp\n\t"
      "calll *%[next]"
      :
      : [top] "r"(top), [next] "r"(next)
      : "memory");
  __builtin_unreachable();
}

}  // namespace
}  // namespace duvor::dos

namespace duvor {

int RunSysopMode(Files&, const Platform&) {
  dos::OpenImage();
  dos::OnLoaderStack(dos::LoadAndStart);
}

}  // namespace duvor
