#include "usage/exchange_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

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

TEST(ExchangeOrder, PutsLargestFirstWithItsOwnTieOrder) {
  const struct {
    std::vector<int32_t> counts;
    std::string order;
  } cases[] = {
      {{2, 5, 5}, "1 2 0 "},
      {{1, 1, 2}, "2 1 0 "},  // equal counts do not keep file order
      {{1, 1, 1}, "0 1 2 "},
      {{1, 3}, "1 0 "},
      {{0, -1, 4}, "2 0 1 "},
      {{7}, "0 "},
      {{}, ""},
  };
  for (const auto& c : cases) {
    Records records = RecordsOf(c.counts);
    SortByUses(records);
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
       [&](int i, int n) { return i % 3 == 0 ? below(5000) + 10 : i < n / 2 ? 1 : 0; }},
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
      Records expected = records;
      ReferenceExchangeSort(expected);
      SortByUses(records);
      ASSERT_EQ(NamesInOrder(records), NamesInOrder(expected)) << shape.what << ", " << n << " records";
      ASSERT_TRUE(records == expected) << shape.what << ": whole records move";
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

TEST(ExchangeOrder, TablesLargerThanTheStackSpaceSortAsWell) {
  std::vector<int32_t> counts;
  for (int i = 0; i < 700; ++i) counts.push_back((i * 7919) % 13);
  Records records = RecordsOf(counts);
  Records expected = records;
  ReferenceExchangeSort(expected);
  SortByUses(records);
  EXPECT_TRUE(records == expected);
}

}  // namespace
}  // namespace duvor
