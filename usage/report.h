#pragma once
// The usage report: a display file for the host, every door ranked by its
// count, framed with line-drawing bytes and coloured with the host's colour
// codes (0x03 and a character).

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "usage/door_record.h"

namespace duvor {

/// The sum of uses over slots 1..n, in 64 bits so that it cannot overflow.
int64_t TotalUses(const DoorTable& table, int n);

/// The share of `uses` in `total` in whole percent, truncated: exactly
/// floor(100 * uses / total), except that a ratio of exactly 53/100 gives 52
/// and one of 59/100 gives 58, as the report always showed (the 80-bit
/// quotient lies just below them). 0 when total is 0 or less; kept within
/// 0-100 for files that hold negative counts.
int Percent(int64_t uses, int64_t total);

/// Sorts slots 1..n by uses, largest first, with an exchange sort: slot j is
/// swapped with slot i (i < j) when its count is greater. Equal counts are
/// never swapped, but the order among them still moves; the report's order
/// depends on it.
void SortByUses(DoorTable& table, int n);

/// The report's bytes for slots 1..n as they stand: 264 + 92 n bytes.
std::string BuildReport(const DoorTable& table, int n);

/// The name of the report file: the report path's first 79 bytes, up to a
/// zero byte. Empty means standard output.
std::string ReportFileName(const std::string& report_path);

/// Sorts slots 1..n and writes the report to `report_path` (replacing the
/// file as a whole) or, when the name is empty, to standard output.
void WriteReport(Files& files, DoorTable& table, int n, const std::string& report_path);

}  // namespace duvor
