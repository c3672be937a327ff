#pragma once
// The records themselves put into the report's order, for tests and fuzz
// targets that compare whole tables.

#include <span>

#include "usage/door_record.h"

namespace duvor::testing {

/// Sorts the records in place into ExchangeSortOrder's order.
void SortByUses(std::span<DoorRecord> records);

}  // namespace duvor::testing
