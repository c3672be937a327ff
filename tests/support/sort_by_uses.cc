#include "tests/support/sort_by_uses.h"

#include <cstdint>
#include <memory>

#include "usage/exchange_order.h"

namespace duvor::testing {

void SortByUses(std::span<DoorRecord> records) {
  const size_t n = records.size();
  const auto order_space = std::make_unique_for_overwrite<uint32_t[]>(n);
  uint32_t* order = order_space.get();
  ExchangeSortOrder(records, std::span<uint32_t>(order, n));
  // Move each record once, cycle by cycle: place k takes record order[k].
  // A place whose record has arrived is marked by order[k] == k.
  for (size_t start = 0; start < n; ++start) {
    if (order[start] == start) continue;
    const DoorRecord first = records[start];
    size_t place = start;
    while (order[place] != start) {
      const size_t from = order[place];
      records[place] = records[from];
      order[place] = static_cast<uint32_t>(place);
      place = from;
    }
    records[place] = first;
    order[place] = static_cast<uint32_t>(place);
  }
}

}  // namespace duvor::testing
