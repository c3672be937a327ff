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
      // A high half above the divisor: two steps of the 32-bit division.
      {0x123456789ABCDEF0LL, 0xFEDCBA98LL, 0x12492492, 0x51451440},
      {-0x123456789ABCDEF0LL, 0xFEDCBA98LL, -0x12492492, -0x51451440},
      // Divisors wider than 32 bits.
      {INT64_MAX, 0x100000001LL, 0x7FFFFFFF, 0x80000000LL},
      {0x123456789ABCDEF0LL, 0x123456789LL, 0x10000000, 0xABCDEF0},
      {5, 0x100000000LL, 0, 5},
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
  {
    std::vector<char> again(24000);
    EXPECT_EQ(again.size(), 24000u);
    EXPECT_GE(dos::HeapUse().in_use, before.in_use + 24000);
    std::string text = "Runtime";
    text += std::string(100, '.');
    EXPECT_EQ(text.size(), 107u);
  }
  // All of it given back, and the free space is one piece again.
  const dos::HeapFigures after = dos::HeapUse();
  EXPECT_EQ(after.in_use, before.in_use);
  EXPECT_GE(after.largest_free, 24000u);
  EXPECT_LE(after.largest_free + after.in_use, after.size);
}

// Small blocks that outlive two tables do not split the room the tables
// leave: a first-fit heap would leave two 20,000-byte holes here, and a
// 40,000-byte table would not fit.
TEST(DosRuntime, SmallBlocksBetweenTablesLeaveTheirRoomWhole) {
  const dos::HeapFigures before = dos::HeapUse();
  ASSERT_GE(before.largest_free, 44000u);
  char* volatile first_table = new char[20000];
  char* volatile first_small = new char[64];
  char* volatile second_table = new char[20000];
  char* volatile second_small = new char[64];
  EXPECT_GE(dos::HeapUse().in_use, before.in_use + 40128);
  delete[] first_table;
  delete[] second_table;
  EXPECT_GE(dos::HeapUse().largest_free, 40000u);
  char* volatile large = new char[40000];
  large[39999] = 'x';
  EXPECT_EQ(large[39999], 'x');
  delete[] large;
  delete[] first_small;
  delete[] second_small;
  EXPECT_EQ(dos::HeapUse().in_use, before.in_use);
  EXPECT_GE(dos::HeapUse().peak, before.in_use + 40000);
}

}  // namespace
}  // namespace duvor
