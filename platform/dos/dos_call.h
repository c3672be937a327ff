#pragma once
// Calls into DOS and the BIOS from 16-bit real mode: the registers of one
// software interrupt, and copies between our data segment and another.
// DS = ES = SS is our data segment everywhere outside these calls.

#include <cstddef>
#include <cstdint>

namespace duvor::dos {

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
};

/// Runs INT 21h with `r` and puts back what DOS returned; true when the carry
/// flag came back clear (success), else r.ax holds DOS's error number.
inline bool Int21(Registers& r) {
  bool carry;
  asm volatile("int $0x21"
               : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx), "+S"(r.si), "+D"(r.di),
                 "=@ccc"(carry)
               :
               : "memory");
  return !carry;
}

/// The offset of an object in our data segment, for DS:DX and the like.
inline uint16_t Offset(const void* p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

/// Our data segment.
inline uint16_t DataSegment() {
  uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

/// Our code segment.
inline uint16_t CodeSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

/// Copies `count` bytes from from_segment:from_offset to
/// to_segment:to_offset; FS is free for such reads outside these calls.
inline void CopyFar(uint16_t from_segment, uint16_t from_offset, uint16_t to_segment,
                    uint16_t to_offset, uint16_t count) {
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[from_segment], %%fs\n\t"
      "movw %w[to_segment], %%es\n\t"
      "cld\n\t"
      "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
      "popw %%es"
      : "+S"(from_offset), "+D"(to_offset), "+c"(count)
      : [from_segment] "r"(from_segment), [to_segment] "r"(to_segment)
      : "memory");
}

/// Copies `count` bytes from segment:offset into our data segment.
inline void CopyFromFar(uint16_t segment, uint16_t offset, void* to, uint16_t count) {
  CopyFar(segment, offset, DataSegment(), Offset(to), count);
}

/// Copies `count` bytes from our data segment to segment:offset.
inline void CopyToFar(const void* from, uint16_t segment, uint16_t offset, uint16_t count) {
  CopyFar(DataSegment(), Offset(from), segment, offset, count);
}

/// One byte at segment:offset.
inline uint8_t FarByte(uint16_t segment, uint16_t offset) {
  uint8_t byte;
  asm volatile(
      "movw %w[seg], %%fs\n\t"
      "movb %%fs:(%w[off]), %[byte]"
      : [byte] "=q"(byte)
      : [seg] "r"(segment), [off] "b"(offset));
  return byte;
}

/// The timer's ticks since midnight (18.2 a second), from the BIOS data
/// area; read twice, as the timer may change the count between its words.
inline uint32_t BiosTicks() {
  auto word = [](uint16_t offset) {
    return static_cast<uint16_t>(FarByte(0x40, offset) | FarByte(0x40, offset + 1) << 8);
  };
  for (;;) {
    const uint16_t low = word(0x6C);
    const uint16_t high = word(0x6E);
    if (low == word(0x6C)) return uint32_t{high} << 16 | low;
  }
}

/// The ticks of one day, after which the count starts again at 0.
inline constexpr uint32_t kTicksPerDay = 0x1800B0;

/// The segment of our program segment prefix, kept by the start-up code.
uint16_t ProgramSegmentPrefix();

}  // namespace duvor::dos
