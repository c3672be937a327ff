#pragma once
// The report's order: the records by count, largest first, with the order
// among equal counts that the report's exchange sort gives them. That sort
// is quadratic and its swaps follow the data; this computes the same order
// in O(n log n) with no vector unit, for a 386 as much as for today's
// machines.

#include <cstddef>
#include <cstdint>
#include <span>

#include "usage/door_record.h"

namespace duvor {

/// The order of this exchange sort as record numbers: for i = 0 .. n-2, for
/// j = i+1 .. n-1, swap records i and j when the count of j is greater
/// (signed). Equal counts are never swapped, but their order still moves as
/// others pass them; the report shows that order. order[k] is the record
/// that ends at place k; `order` holds as many entries as `records`, at
/// most kMostSorted (a usage file holds 500).
inline constexpr size_t kMostSorted = 0xFFFF;
void ExchangeSortOrder(std::span<const DoorRecord> records, std::span<uint32_t> order);

/// The bytes of heap that ExchangeSortOrder takes for `n` records, in one
/// piece, beside the order.
size_t ExchangeSortRoom(size_t n);

}  // namespace duvor
