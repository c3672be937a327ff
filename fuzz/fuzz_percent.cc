// The report's percent for one total worked out once, against the percent
// of each count alone and, where the 80-bit x87 format computes it, against
// the extended-precision quotient that defines it: a count and a total from
// the input, often an exact hundredth of the total (where the two could
// part), sometimes from the ends of their ranges.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "usage/report.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

namespace {

// As the report defines it: the quotient first, then times 100, truncated.
int ExtendedPrecisionPercent(int64_t uses, int64_t total) {
  volatile long double quotient = static_cast<long double>(uses) / static_cast<long double>(total);
  volatile long double scaled = quotient * 100.0L;
  return static_cast<uint8_t>(static_cast<int64_t>(scaled));
}

bool ComputesIn80Bits() {
  if (std::numeric_limits<long double>::digits != 64) return false;
  volatile long double one = 1.0L;
  volatile long double least = std::numeric_limits<long double>::epsilon();
  return one + least != one;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 13) return 0;
  int32_t uses = 0;
  int64_t total = 0;
  std::memcpy(&uses, data, 4);
  std::memcpy(&total, data + 4, 8);
  // Totals are sums of at most 500 counts of 32 bits: 41 bits with the sign.
  total = static_cast<int64_t>(static_cast<uint64_t>(total) << 23) >> 23;
  switch (data[12] & 3) {
    case 0: break;  // as they came
    case 1: {       // an exact hundredth of a total within 32 bits
      const int64_t unit = 1 + (total & 0xFFFFFF);
      total = 100 * unit;
      uses = static_cast<int32_t>((static_cast<uint32_t>(uses) % 101) * unit);
      break;
    }
    case 2:  // a board's total: up to 500 counts of 31 bits
      total = total & ((int64_t{1} << 40) - 1);
      break;
    default:  // a total below 2^31 and a count within it
      total = 1 + (total & 0x7FFFFFFE);
      uses = static_cast<int32_t>(static_cast<uint32_t>(uses) % static_cast<uint32_t>(total + 1));
      break;
  }
  const int once = PercentOfTotal(total).Of(uses);
  if (once != Percent(uses, total)) std::abort();
  static const bool x87 = ComputesIn80Bits();
  if (x87 && total > 0 && uses >= 0 && uses <= total &&
      total <= std::numeric_limits<int32_t>::max() &&
      once != ExtendedPrecisionPercent(uses, total)) {
    std::abort();
  }
  return 0;
}
