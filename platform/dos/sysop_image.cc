// Sysop mode on DOS. DUVOR.EXE holds two images: the one DOS loads, which
// counts and has none of the console's or the commands' code (so that a
// counting run needs half the memory), and behind it the whole program
// (DUVORSYS), which this one loads from its own file and starts, as DOS's
// EXEC would, in the same process: DS = ES = the PSP, CS:IP and SS:SP from
// its header. The counting image keeps its code and static data (this
// loader runs there), gives the rest of its memory back and asks DOS for a
// block of the image's size plus the memory its header asks for; PSP:0002
// then names that block's end, where the image's start-up puts its stack.
// The image's size and sum come from the build (scripts/dos_images.py):
// one that is missing, short or not the one built with this program ends
// with 11 (invalid format) before it runs.

#include <cstdint>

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
extern char __bss_end[];
}

namespace duvor::dos {
namespace {

// The places of the runtime's stops here (module 0008).
constexpr uint16_t kOpenPlace = 5;    // opening the program's own file
constexpr uint16_t kReadPlace = 6;    // reading the image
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
constexpr uint16_t kChunk = 0x8000;  // bytes a read takes, a whole number of paragraphs

// What the load needs once it runs on its own stack: static, like the stack
// itself, since everything above the static data is given back to DOS.
ImageHeader g_header;
uint16_t g_file = 0;
alignas(16) char g_loader_stack[1024];

uint16_t SymbolValue(const char* symbol) { return Offset(symbol); }

uint32_t ImageSum() {
  return uint32_t{SymbolValue(duvor_sysop_image_sum_high)} << 16 | SymbolValue(duvor_sysop_image_sum_low);
}

[[noreturn]] void Fail(int code, uint16_t place) { RuntimeStop(code, place); }

[[noreturn]] void FailOfDos(uint16_t dos_error, uint16_t place) {
  Fail(ErrorCodeOfDos(dos_error, TakeCriticalError()), place);
}

// Reads `count` bytes of the file to segment:offset; true when all came.
bool ReadFar(uint16_t segment, uint16_t offset, uint16_t count) {
  uint16_t ax = 0x3F00;
  bool carry;
  asm volatile(
      "pushw %%ds\n\t"
      "movw %w[segment], %%ds\n\t"
      "int $0x21\n\t"
      "popw %%ds"
      : "+a"(ax), "=@ccc"(carry)
      : [segment] "S"(segment), "b"(g_file), "c"(count), "d"(offset)
      : "memory");
  if (carry) FailOfDos(ax, kReadPlace);
  return ax == count;
}

// The image's sum (scripts/dos_images.py) carried on over `dwords` words at
// segment:offset.
uint32_t SumFar(uint32_t sum, uint16_t segment, uint16_t offset, uint16_t dwords) {
  asm volatile(
      "movw %w[segment], %%fs\n\t"
      "1:\n\t"
      "roll $1, %[sum]\n\t"
      "addl %%fs:(%%si), %[sum]\n\t"
      "addw $4, %%si\n\t"
      "decw %%cx\n\t"
      "jnz 1b"
      : [sum] "+r"(sum), "+S"(offset), "+c"(dwords)
      : [segment] "r"(segment)
      : "cc");
  return sum;
}

// INT 21h 4Ah (resize) and 48h (allocate) take the block in ES.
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

// On the loader's stack, from here on: the memory above the static data
// goes back to DOS, and the image is read into a block of its own.
[[noreturn]] void LoadAndStart() {
  const uint16_t psp = ProgramSegmentPrefix();
  const uint16_t data = DataSegment();
  uint16_t kept = static_cast<uint16_t>(data - psp + (Offset(__bss_end) + 15) / 16);
  ResizeBlock(psp, &kept);  // a block that cannot shrink only leaves less room

  const uint16_t image = static_cast<uint16_t>(SymbolValue(duvor_sysop_image_paragraphs) - kHeaderParagraphs);
  const uint32_t image_bytes = uint32_t{image} * 16;
  const uint16_t least = static_cast<uint16_t>(image + g_header.least_paragraphs);
  Registers r;
  r.ax = 0x4800;
  r.bx = static_cast<uint16_t>(image + g_header.most_paragraphs);
  if (!Int21(r)) {
    if (r.ax != 0x08 || r.bx < least) Fail(kOutOfMemoryCode, kMemoryPlace);
    r.ax = 0x4800;  // the largest block there is, which is enough
    if (!Int21(r)) Fail(kOutOfMemoryCode, kMemoryPlace);
  }
  const uint16_t block = r.ax;
  const uint16_t block_end = static_cast<uint16_t>(block + r.bx);

  uint16_t segment = block;
  for (uint32_t left = image_bytes; left > 0;) {
    const uint16_t count = left < kChunk ? static_cast<uint16_t>(left) : kChunk;
    if (!ReadFar(segment, 0, count)) Fail(error_code::kInvalidFormat, kFormatPlace);
    left -= count;
    segment = static_cast<uint16_t>(segment + kChunk / 16);
  }
  r = Registers{};
  r.ax = 0x3E00;
  r.bx = g_file;
  Int21(r);

  uint32_t sum = SumFar(0, data, Offset(&g_header), sizeof(ImageHeader) / 4);
  segment = block;
  for (uint32_t left = image_bytes; left > 0;) {
    const uint16_t count = left < kChunk ? static_cast<uint16_t>(left) : kChunk;
    sum = SumFar(sum, segment, 0, count / 4);
    left -= count;
    segment = static_cast<uint16_t>(segment + kChunk / 16);
  }
  if (sum != ImageSum()) Fail(error_code::kInvalidFormat, kFormatPlace);

  // The image's memory ends where the block does.
  CopyToFar(&block_end, psp, 2, sizeof block_end);
  GiveBackVectors();
  const uint16_t code_segment = static_cast<uint16_t>(block + g_header.cs);
  const uint16_t stack_segment = static_cast<uint16_t>(block + g_header.ss);
  asm volatile(
      "cli\n\t"
      "movw %%dx, %%ss\n\t"
      "movzwl %%si, %%esp\n\t"
      "sti\n\t"
      "pushw %%bx\n\t"
      "pushw %%cx\n\t"
      "movw %%ax, %%ds\n\t"
      "movw %%ax, %%es\n\t"
      "lretw"
      :
      : "a"(psp), "b"(code_segment), "c"(g_header.ip), "d"(stack_segment), "S"(g_header.sp));
  __builtin_unreachable();
}

// Opens the program's file and reads the image's header, on the program's
// own stack and heap still: a failure here changes nothing.
void OpenImage() {
  Registers r;
  r.ax = 0x3D00;  // read only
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
  if (!ReadFar(DataSegment(), Offset(&g_header), sizeof g_header)) Fail(error_code::kInvalidFormat, kFormatPlace);
  const ImageHeader& h = g_header;
  const uint32_t size = uint32_t{h.pages} * 512 - (h.last_page_bytes ? 512 - h.last_page_bytes : 0);
  if (h.signature != 0x5A4D || h.relocations != 0 || h.header_paragraphs != kHeaderParagraphs ||
      h.pages == 0 || size != uint32_t{SymbolValue(duvor_sysop_image_paragraphs)} * 16 ||
      h.least_paragraphs > h.most_paragraphs) {
    Fail(error_code::kInvalidFormat, kFormatPlace);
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
