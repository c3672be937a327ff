#include "usage/report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/report_three.h"  // tests/data/report_three.bin
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"
#include "tests/support/sort_by_uses.h"

namespace duvor {
namespace {

using Records = std::vector<DoorRecord>;

Records RecordsOf(const std::vector<std::pair<std::string, int32_t>>& doors) {
  Records records;
  for (const auto& [name, uses] : doors) {
    DoorRecord& record = records.emplace_back();
    record.SetName(name);
    record.uses = uses;
  }
  return records;
}

// Record k on line k: the report of the records as they stand.
std::vector<uint32_t> AsTheyStand(size_t count) {
  std::vector<uint32_t> order(count);
  for (size_t k = 0; k < count; ++k) order[k] = static_cast<uint32_t>(k);
  return order;
}

// The report of the records as they stand, in one string.
std::string WholeReport(const Records& records) {
  const std::vector<uint32_t> order = AsTheyStand(records.size());
  ReportContent content(records, order);
  std::string report;
  char buffer[Content::kLeastRoom];
  for (std::string_view piece; !(piece = content.Next(buffer, sizeof buffer)).empty();) {
    report += piece;
  }
  return report;
}

std::string NamesInOrder(const Records& records) {
  std::string names;
  for (const DoorRecord& record : records) names += record.Name();
  return names;
}

TEST(ReportPercent, TruncatesTheShareAsTheExtendedPrecisionQuotientGivesIt) {
  const struct {
    int64_t uses, total;
    int percent;
  } cases[] = {
      {1, 1, 100},
      {3, 4, 75},
      {1, 4, 25},
      {1, 3, 33},
      {2, 3, 66},
      {53, 100, 52},
      {59, 100, 58},
      {106, 200, 52},
      {118, 200, 58},  // just below
      {29, 100, 29},
      {57, 100, 57},
      {58, 100, 58},  // where double precision errs
      {0, 5, 0},
      {2147483647, 2147483647, 100},
      {1, 2147483647, 0},
      // Totals past 32 bits, which the 64-bit sum allows.
      {2147483647, 4294967294, 50},
      {53LL << 32, 100LL << 32, 52},
      // Damaged files: nothing outside 0-100, nothing from a total of 0 or less.
      {5, 0, 0},
      {1, -2, 0},
      {-3, 5, 0},
      {7, 5, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Percent(c.uses, c.total), c.percent) << c.uses << "/" << c.total;
    if (c.uses >= std::numeric_limits<int32_t>::min() &&
        c.uses <= std::numeric_limits<int32_t>::max()) {
      EXPECT_EQ(PercentOfTotal(c.total).Of(static_cast<int32_t>(c.uses)), c.percent)
          << c.uses << "/" << c.total;
    }
  }
}

// The report's percentage is defined in 80-bit floating point: the
// quotient first, then times 100, truncated. The integer form must give the
// same figure wherever 0 <= uses <= total < 2^31.
int ExtendedPrecisionPercent(int32_t uses, int32_t total) {
  volatile long double quotient = static_cast<long double>(uses) / static_cast<long double>(total);
  volatile long double scaled = quotient * 100.0L;
  return static_cast<uint8_t>(static_cast<int64_t>(scaled));
}

TEST(ReportPercent, EqualsTheExtendedPrecisionResult) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the x87 80-bit format here";
  }
  // An emulated FPU may keep the format but compute in double precision
  // (DOSBox's does): then the reference itself is wrong.
  volatile long double one = 1.0L;
  volatile long double least = std::numeric_limits<long double>::epsilon();
  if (one + least == one) GTEST_SKIP() << "this FPU does not compute in 80 bits";
  for (int32_t total = 1; total <= 400; ++total) {
    for (int32_t uses = 0; uses <= total; ++uses) {
      ASSERT_EQ(Percent(uses, total), ExtendedPrecisionPercent(uses, total))
          << uses << "/" << total;
      ASSERT_EQ(PercentOfTotal(total).Of(uses), ExtendedPrecisionPercent(uses, total))
          << uses << "/" << total;
    }
  }
  std::mt19937 random(20261222);
  std::uniform_int_distribution<int32_t> any_total(1, std::numeric_limits<int32_t>::max());
  std::uniform_int_distribution<int32_t> any_hundredth(1,
                                                       std::numeric_limits<int32_t>::max() / 100);
  for (int i = 0; i < 200000; ++i) {
    int32_t uses = 0;
    int32_t total = 0;
    if (i % 2 == 0) {  // exact hundredths, where the two forms could part
      const int32_t unit = any_hundredth(random);
      total = 100 * unit;
      uses = (i / 2 % 101) * unit;
    } else {
      total = any_total(random);
      uses = std::uniform_int_distribution<int32_t>(0, total)(random);
    }
    ASSERT_EQ(Percent(uses, total), ExtendedPrecisionPercent(uses, total)) << uses << "/" << total;
    ASSERT_EQ(PercentOfTotal(total).Of(uses), ExtendedPrecisionPercent(uses, total))
        << uses << "/" << total;
  }
  for (int32_t k = 0; k <= 100; ++k) {
    const int32_t scale = 21474836;  // the largest multiple keeping the total below 2^31
    ASSERT_EQ(Percent(k * scale, 100 * scale), ExtendedPrecisionPercent(k * scale, 100 * scale))
        << k;
    ASSERT_EQ(PercentOfTotal(100 * scale).Of(k * scale),
              ExtendedPrecisionPercent(k * scale, 100 * scale))
        << k;
  }
}

TEST(ReportBytes, MatchTheHandBuiltGoldenFile) {
  Records records;
  const struct {
    const char* name;
    int32_t uses;
    const char* since;
  } doors[] = {
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 47, "12/31/1999"},
      {"Arena", 0, "3/1/2024"},
      {"MOTH", 53, "7/4/1996"},
  };
  for (const auto& door : doors) {
    DoorRecord& record = records.emplace_back();
    record.SetName(door.name);
    record.uses = door.uses;
    record.SetSince(door.since);
  }
  testing::SortByUses(records);
  const std::string report = WholeReport(records);
  EXPECT_EQ(report.size(), 264u + 92u * 3u);
  EXPECT_EQ(report, kReportThreeGolden);
}

TEST(ReportBytes, FieldsAreCutAndPaddedToTheirWidths) {
  Records records = RecordsOf({{"X", std::numeric_limits<int32_t>::max()}, {"Y", -2147483647 - 1}});
  records[0].SetSince("1/1/2000");
  const std::string report = WholeReport(records);
  ASSERT_EQ(report.size(), 264u + 92u * 2u);
  // The first record line follows the 40 + 48 + 100 bytes of the heading.
  const std::string first = report.substr(188, 92);
  EXPECT_EQ(first.substr(43, 13),
            "\x03"
            "72147483647 ");  // ten digits fill the field
  EXPECT_EQ(first.substr(60, 13),
            "\x03"
            "91/1/2000   ");
  EXPECT_EQ(first.substr(87, 5),
            "\x03"
            "5\xB3\r\n");
  const std::string second = report.substr(188 + 92, 92);
  EXPECT_EQ(second.substr(43, 13),
            "\x03"
            "7-214748364 ");  // cut to ten bytes
}

// Every count in its field as printf would write it, cut to ten bytes and
// padded with blanks, across each step of the digits' lengths.
TEST(ReportBytes, EveryCountIsItsDecimalText) {
  const int32_t counts[] = {0,           1,
                            9,           10,
                            42,          99,
                            100,         101,
                            999,         1000,
                            5000,        9999,
                            10000,       10001,
                            99999,       100000,
                            123456789,   999999999,
                            1000000000,  std::numeric_limits<int32_t>::max(),
                            -1,          -9999,
                            -10000,      -999999999,
                            -1000000000, std::numeric_limits<int32_t>::min()};
  for (const int32_t count : counts) {
    const Records records = RecordsOf({{"D", count}});
    const std::string report = WholeReport(records);
    std::string expected = std::to_string(count).substr(0, 10);
    expected.resize(10, ' ');
    EXPECT_EQ(report.substr(188 + 45, 10), expected) << count;
  }
}

TEST(ReportFileName, First79BytesUpToAZeroByte) {
  EXPECT_EQ(ReportFileName("C:\\VA\\TXT\\DOORFREQ.TXT"), "C:\\VA\\TXT\\DOORFREQ.TXT");
  EXPECT_EQ(ReportFileName(std::string(100, 'p')), std::string(79, 'p'));
  EXPECT_EQ(ReportFileName(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(ReportFileName(std::string("\0cd", 3)), "");
}

TEST(WriteReport, GoesToTheFileOrToStandardOutput) {
  testing::MemoryFileSystem fs;
  testing::MemoryLockPort lock;
  Files files(fs, lock, fs);
  Records records = RecordsOf({{"A", 1}, {"B", 3}});
  WriteReport(files, records, "OUT.TXT");
  EXPECT_EQ(NamesInOrder(records), "AB");  // read where they are
  Records sorted = records;
  testing::SortByUses(sorted);
  EXPECT_EQ(fs.files["OUT.TXT"].content, WholeReport(sorted));
  EXPECT_TRUE(fs.standard_output.empty());

  WriteReport(files, records, "");
  EXPECT_EQ(fs.standard_output, WholeReport(sorted));
  WriteReport(files, records, std::string("\0OUT.TXT", 8));
  EXPECT_EQ(fs.standard_output.size(), 2 * (264u + 92u * 2u));
}

TEST(WriteReport, AMissingDirectoryStopsAtTheReportsCreate) {
  testing::MemoryFileSystem fs;
  testing::MemoryLockPort lock;
  Files files(fs, lock, fs);
  Records records = RecordsOf({{"A", 1}});
  EXPECT_EQ(testing::Outcome([&] { WriteReport(files, records, "NODIR\\OUT.TXT"); }),
            "Runtime error 003 at 0003:0011.\r\n");
}

// The report made piece by piece, in any room from the least a content is
// given to more than the whole, is the same bytes; so is the report sent to
// standard output.
TEST(ReportContent, EveryRoomGivesTheSameBytes) {
  Records records;
  for (int i = 0; i < 37; ++i) {
    DoorRecord& record = records.emplace_back();
    record.SetName("Door " + std::to_string(i));
    record.uses = (i * 13) % 7;
    record.SetSince("1/2/2003");
  }
  const std::string whole = WholeReport(records);
  ASSERT_EQ(whole.size(), ReportSize(records.size()));
  // The whole report is 3,668 bytes: the last two rooms take it exactly and
  // with room to spare.
  for (const size_t room :
       {Content::kLeastRoom, size_t{300}, size_t{92 * 5}, whole.size(), size_t{4096}}) {
    const std::vector<uint32_t> order = AsTheyStand(records.size());
    ReportContent content(records, order);
    std::vector<char> buffer(room);
    std::string joined;
    for (std::string_view piece; !(piece = content.Next(buffer.data(), room)).empty();) {
      ASSERT_LE(piece.size(), std::max<size_t>(room, 188)) << room;  // the heading is one piece
      joined += piece;
    }
    EXPECT_EQ(joined, whole) << room;
  }
  testing::MemoryFileSystem fs;
  testing::MemoryLockPort lock;
  Files files(fs, lock, fs);
  WriteReport(files, records, "");
  Records sorted = records;
  testing::SortByUses(sorted);
  EXPECT_EQ(fs.standard_output, WholeReport(sorted));
}

}  // namespace
}  // namespace duvor
