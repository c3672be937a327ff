// The report's order against the record-by-record exchange sort it stands
// for: up to 600 counts from the input, most of them from a small range (so
// that ties abound), some from the ends of the 32-bit range.

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "tests/support/sort_by_uses.h"
#include "usage/exchange_order.h"

using namespace duvor;  // NOLINT: a fuzz target of one function

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<DoorRecord> records;
  for (size_t at = 0; at + 1 < size && records.size() < 600; at += 2) {
    DoorRecord& record = records.emplace_back();
    record.name[0] = static_cast<char>(records.size());
    record.name[1] = static_cast<char>(records.size() >> 8);
    record.nameLength = 2;
    const uint8_t low = data[at + 1];
    switch (data[at] >> 6) {
      case 0: record.uses = low & 7; break;
      case 1: record.uses = low; break;
      case 2: record.uses = std::numeric_limits<int32_t>::max() - (low & 3); break;
      default: record.uses = std::numeric_limits<int32_t>::min() + (low & 3); break;
    }
  }
  std::vector<DoorRecord> expected = records;
  for (size_t i = 0; i + 1 < expected.size(); ++i) {
    for (size_t j = i + 1; j < expected.size(); ++j) {
      if (expected[j].uses > expected[i].uses) std::swap(expected[i], expected[j]);
    }
  }
  testing::SortByUses(records);
  if (records != expected) std::abort();
  return 0;
}
