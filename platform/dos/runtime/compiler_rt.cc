// The 64-bit shifts and divisions that the compiler calls on a 32-bit
// machine; a division by zero is the runtime's fatal stop.

#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime.h"

using duvor::dos::RuntimeStop;

extern "C" {

void* memcpy(void* to, const void* from, size_t count);  // libc.cc

// 64-bit shifts and division for the compiler's calls, from 32-bit halves.
namespace {
// The field order follows x86 memory, low half first, so Join and Split are plain byte copies;
// swapping the fields would exchange the halves in every function here.
struct Halves {
  uint32_t low, high;
};
uint64_t Join(Halves h) {
  uint64_t value;
  memcpy(&value, &h, sizeof value);
  return value;
}
Halves Split(uint64_t value) {
  Halves h;
  memcpy(&h, &value, sizeof h);
  return h;
}
}  // namespace

uint64_t __ashldi3(uint64_t value, int shift) {
  const Halves h = Split(value);
  // Zero returns early because the last line would otherwise shift by 32 - 0 = 32, which C++
  // leaves undefined for a 32-bit word. From 32 up only one half matters: 1 << 36 gives low 0,
  // high 1 << 4. The count must be 0 to 63.
  if (shift == 0) return value;
  if (shift >= 32) return Join({0, h.low << (shift - 32)});
  return Join({h.low << shift, h.high << shift | h.low >> (32 - shift)});
}

uint64_t __lshrdi3(uint64_t value, int shift) {
  const Halves h = Split(value);
  if (shift == 0) return value;
  if (shift >= 32) return Join({h.high >> (shift - 32), 0});
  return Join({h.low >> shift | h.high << (32 - shift), h.high >> shift});
}

int64_t __ashrdi3(int64_t value, int shift) {
  const Halves h = Split(static_cast<uint64_t>(value));
  // The signed high half carries the sign down; high >> 31 is then 0 or all ones and fills the
  // upper word.
  const auto high = static_cast<int32_t>(h.high);
  if (shift == 0) return value;
  if (shift >= 32) {
    return static_cast<int64_t>(
        Join({static_cast<uint32_t>(high >> (shift - 32)), static_cast<uint32_t>(high >> 31)}));
  }
  return static_cast<int64_t>(
      Join({h.low >> shift | h.high << (32 - shift), static_cast<uint32_t>(high >> shift)}));
}

// A divisor of 32 bits (every division the program makes: lengths by a
// record's size, counts by a total) takes the 386's 64-by-32-bit division
// twice: the high half, then the remainder joined to the low half. A wider
// divisor is shifted and subtracted, a bit at a time.
uint64_t duvor_divide(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  if (divisor == 0) RuntimeStop(duvor::dos::kDivisionByZeroCode, 3);
  const Halves n = Split(dividend);
  const Halves d = Split(divisor);
  if (d.high == 0) {
    const uint32_t high = n.high / d.low;
    uint32_t low;
    uint32_t rest;
    asm("divl %[by]" : "=a"(low), "=d"(rest) : "a"(n.low), "d"(n.high % d.low), [by] "rm"(d.low));
    if (remainder != nullptr) *remainder = rest;
    return Join({low, high});
  }
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = rest << 1 | (dividend >> bit & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) { return duvor_divide(a, b, nullptr); }

uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t rest;
  duvor_divide(a, b, &rest);
  return rest;
}

int64_t __divdi3(int64_t a, int64_t b) {
  // Magnitudes are taken in unsigned arithmetic, so the lowest int64_t becomes 2^63 without signed
  // overflow. The quotient is cut toward zero: -7 / 2 gives -3.
  const uint64_t q =
      duvor_divide(a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a),
                   b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b), nullptr);
  return static_cast<int64_t>((a < 0) != (b < 0) ? 0 - q : q);
}

int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t rest;
  duvor_divide(a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a),
               b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b), &rest);
  // The remainder takes the dividend's sign alone: -7 % 2 is -1, 7 % -2 is 1.
  return static_cast<int64_t>(a < 0 ? 0 - rest : rest);
}

}  // extern "C"
