#pragma once
// The one way the sysop types a value: a line that starts with a default fed
// in as if typed, edited by Backspace from the end, within a minimum and a
// maximum length, ended by Enter.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"

namespace duvor {

/// Returns the line once Enter is pressed with at least `min_length` bytes.
/// Bytes other than 8, 10 and 13 are taken as they come while there is room
/// (a key without a character adds its 0 and scan code); 8 erases the last
/// byte; 10 adds five spaces (cut at the maximum). A default longer than the
/// maximum keeps its first `max_length` bytes.
std::string EditLine(Console& console, std::string_view initial, size_t min_length,
                     size_t max_length);

}  // namespace duvor
