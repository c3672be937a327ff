// The DOS runtime's own arithmetic and heap, as the compiled program uses
// them: 64-bit division and shifts come from the runtime, not the CPU.

#include "platform/dos/runtime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace duvor {
namespace {

TEST(DosRuntime, SixtyFourBitDivisionAndShifts) {
  struct Case {
    int64_t a, b, quotient, remainder;
  };
  const Case cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {100LL * 2147483647, 100, 2147483647, 0},
      {INT64_MAX, 3, 3074457345618258602LL, 1},
      {0x123456789ALL, 0x10000, 0x123456, 0x789A},
  };
  for (const Case& c : cases) {
    volatile int64_t a = c.a;
    volatile int64_t b = c.b;
    EXPECT_EQ(a / b, c.quotient);
    EXPECT_EQ(a % b, c.remainder);
  }
  volatile uint64_t big = 0xFEDCBA9876543210ULL;
  volatile int shift = 36;
  EXPECT_EQ(big >> shift, 0xFEDCBA9ULL);
  EXPECT_EQ(big << shift, 0x6543210000000000ULL);
  volatile int64_t negative = -0x100000000LL;
  EXPECT_EQ(negative >> shift, -1);
  shift = 4;
  EXPECT_EQ(big >> shift, 0x0FEDCBA987654321ULL);
  EXPECT_EQ(negative >> shift, -0x10000000LL);
}

TEST(DosRuntime, HeapGivesBackWhatIsFreedAsOneBlock) {
  const dos::HeapFigures before = dos::HeapUse();
  ASSERT_GT(before.size, 30000u);
  // A table of 500 records, freed, then two halves, freed, then the whole
  // again: freed neighbours join.
  for (int round = 0; round < 3; ++round) {
    std::vector<char> table(24000, 'x');
    EXPECT_EQ(table[23999], 'x');
  }
  {
    std::vector<char> first(12000);
    std::vector<char> second(12000);
    EXPECT_NE(first.data(), second.data());
  }
  std::vector<char> again(24000);
  EXPECT_EQ(again.size(), 24000u);
  std::string text = "Runtime";
  text += std::string(100, '.');
  EXPECT_EQ(text.size(), 107u);
}

}  // namespace
}  // namespace duvor
