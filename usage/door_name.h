#pragma once
// A door's name from the command line, and how it finds its record.

#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "usage/door_record.h"

namespace duvor {

/// The words of the command line: every argument split again as DOS splits
/// a command line (DosCommandWords), so one argument "Space   Trader" gives
/// two words.
std::vector<std::string> SplitWords(const std::vector<std::string>& arguments);

/// The words joined by single spaces; cut to 255 bytes while it grows (with
/// the leading space the join starts from), so at most 254 bytes.
std::string BuildDoorName(const std::vector<std::string>& words);

/// True when `stored_name` is the record of `door_name`: the door name as it
/// would be stored (its first 32 bytes) equals the stored name, with a-z and
/// A-Z counted as equal. Other bytes are compared exactly.
bool NameMatches(std::string_view door_name, std::string_view stored_name);

/// The place of the first record whose name matches `door_name` as
/// NameMatches has it, or records.size() when none does.
size_t FindDoor(std::span<const DoorRecord> records, std::string_view door_name);

}  // namespace duvor
