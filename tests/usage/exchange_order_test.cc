#include "usage/exchange_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/support/sort_by_uses.h"

namespace duvor {
namespace {

using Records = std::vector<DoorRecord>;

Records RecordsOf(const std::vector<int32_t>& counts) {
  Records records(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    records[i].SetName(std::to_string(i));
    records[i].uses = counts[i];
  }
  return records;
}

std::string NamesInOrder(const Records& records) {
  std::string names;
  for (const DoorRecord& record : records) names += std::string(record.Name()) + " ";
  return names;
}

// The exchange sort exactly as the report defines it, on whole records.
void ReferenceExchangeSort(Records& records) {
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    for (size_t j = i + 1; j < records.size(); ++j) {
      if (records[j].uses > records[i].uses) std::swap(records[i], records[j]);
    }
  }
}

// The same sort on each record's count and file place only: its compares
// see nothing else, and it needs a sixth of the memory, which lets large
// tables be checked in a 64 KB data segment.
struct Placed {
  int32_t uses;
  uint32_t place;
};
std::vector<Placed> ReferenceExchangeOrder(const std::vector<int32_t>& counts) {
  std::vector<Placed> order;
  for (size_t i = 0; i < counts.size(); ++i) order.push_back({counts[i], static_cast<uint32_t>(i)});
  for (size_t i = 0; i + 1 < order.size(); ++i) {
    for (size_t j = i + 1; j < order.size(); ++j) {
      if (order[j].uses > order[i].uses) std::swap(order[i], order[j]);
    }
  }
  return order;
}

// Where `records` (made by RecordsOf) first differ from the reference order,
// or -1: each record must be the whole record from its file place.
int FirstDifference(const Records& records, const std::vector<Placed>& order) {
  for (size_t k = 0; k < order.size(); ++k) {
    DoorRecord expected;
    expected.SetName(std::to_string(order[k].place));
    expected.uses = order[k].uses;
    if (!(records[k] == expected)) return static_cast<int>(k);
  }
  return records.size() == order.size() ? -1 : static_cast<int>(order.size());
}

TEST(ExchangeOrder, PutsLargestFirstWithItsOwnTieOrder) {
  const struct {
    std::vector<int32_t> counts;
    std::string order;
  } cases[] = {
      {{2, 5, 5}, "1 2 0 "}, {{1, 1, 2}, "2 1 0 "},  // equal counts do not keep file order
      {{1, 1, 1}, "0 1 2 "}, {{1, 3}, "1 0 "},      {{0, -1, 4}, "2 0 1 "}, {{7}, "0 "}, {{}, ""},
  };
  for (const auto& c : cases) {
    Records records = RecordsOf(c.counts);
    testing::SortByUses(records);
    EXPECT_EQ(NamesInOrder(records), c.order);
  }
}

// Every shape of table against the record-by-record sort: sizes 1 to 500,
// few and many distinct counts, runs, extremes of the 32-bit range.
TEST(ExchangeOrder, EqualsTheRecordByRecordExchangeSortOnEveryShape) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  std::mt19937 random(20261222);
  auto below = [&](uint32_t bound) { return static_cast<int32_t>(random() % bound); };
  const struct {
    const char* what;
    std::function<int32_t(int i, int n)> count;
  } shapes[] = {
      {"all different", [&](int, int) { return below(1u << 30); }},
      {"few counts", [&](int, int) { return below(3); }},
      {"some ties", [&](int, int) { return below(400); }},
      {"a board: distinct at the top, ties at the bottom",
       [&](int i, int n) { return i % 3 == 0  ? below(5000) + 10
                                  : i < n / 2 ? 1
                                              : 0; }},
      {"ascending", [](int i, int) { return i; }},
      {"descending", [](int i, int n) { return n - i; }},
      {"ascending in pairs", [](int i, int) { return i / 2; }},
      {"all equal", [](int, int) { return 5; }},
      {"near the top of the range", [&](int, int) { return kMax - below(4); }},
      {"near the bottom of the range", [&](int, int) { return kMin + below(4); }},
      {"both ends", [&](int, int) { return below(2) ? kMax - below(2) : kMin + below(2); }},
  };
  for (const auto& shape : shapes) {
    for (int round = 0; round < 40; ++round) {
      const int n = round < 12 ? round + 1 : 1 + below(500);
      std::vector<int32_t> counts;
      for (int i = 0; i < n; ++i) counts.push_back(shape.count(i, n));
      Records records = RecordsOf(counts);
      testing::SortByUses(records);
      ASSERT_EQ(FirstDifference(records, ReferenceExchangeOrder(counts)), -1)
          << shape.what << ", " << n << " records";
    }
  }
}

TEST(ExchangeOrder, TheOrderNamesEachRecordOnce) {
  const Records records = RecordsOf({3, 1, 3, 2, 1, 3});
  std::vector<uint32_t> order(records.size());
  ExchangeSortOrder(records, order);
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 2, 5, 3, 4, 1}));
  Records sorted = records;
  ReferenceExchangeSort(sorted);
  for (size_t k = 0; k < order.size(); ++k) EXPECT_EQ(records[order[k]], sorted[k]) << k;
}

TEST(ExchangeOrder, TablesLargerThanTheUsageFileHoldsSortAsWell) {
  std::vector<int32_t> counts;
  for (int i = 0; i < 520; ++i) counts.push_back((i * 7919) % 13);
  Records records = RecordsOf(counts);
  testing::SortByUses(records);
  EXPECT_EQ(FirstDifference(records, ReferenceExchangeOrder(counts)), -1);
}

}  // namespace
}  // namespace duvor
