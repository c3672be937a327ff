#pragma once
// The counting run: one start of a door, counted and reported.

#include <string>
#include <vector>

#include "files/files.h"
#include "platform/clock.h"

namespace duvor {

/// Exit status when the door cannot be counted because the usage file holds
/// 500 doors already (or more than 500); nothing is changed then.
inline constexpr int kTableFullStatus = 8;

/// Adds one use to the door named by `words` (creating its record on its
/// first start), stores that record and rewrites the report. The usage file
/// stays locked from loading to the end of the report. Returns the exit
/// status: 0, or kTableFullStatus after a one-line message on standard output.
int CountingRun(Files& files, Clock& clock, const std::vector<std::string>& words);

}  // namespace duvor
