#include "usage/counting_run.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "usage/door_name.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using places::kCountConfig;
using places::kCountUsage;
using places::kRefusalMessage;

constexpr char kTooManyMessage[] =
    "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n";
constexpr char kTableFullMessage[] =
    "duvor: duvor.dat holds 500 doors already; the new door was not counted.\r\n";

int Refuse(Files& files, UsageFile& usage, const char* message) {
  // Closed first, so that the file is not held while the message goes out.
  usage.Close();
  files.WriteStandardOutput(message, kRefusalMessage);
  return kTableFullStatus;
}

}  // namespace

int CountingRun(Files& files, Clock& clock, const std::vector<std::string>& words) {
  UsageFile usage(files, /*create=*/true, kCountUsage);
  if (usage.too_many()) return Refuse(files, usage, kTooManyMessage);
  usage.StopAtPartialRecord();
  const std::string report_path = ReadReportPath(files, kCountConfig);
  const std::string door_name = BuildDoorName(words);

  RecordTable& records = usage.records();
  // The report's room is taken before the count is written and given back
  // for the report: a DOS node that has too little memory for this board
  // stops here (203), with nothing changed.
  auto report_room = std::make_unique_for_overwrite<char[]>(ReportRoom(records.size() + 1));
  const size_t current = FindDoor(records, door_name);
  if (current < records.size()) {
    int32_t& uses = records[current].uses;
    if (uses < std::numeric_limits<int32_t>::max()) ++uses;
    usage.Write(current);
  } else {
    if (records.size() == kMostDoors) return Refuse(files, usage, kTableFullMessage);
    DoorRecord record;
    record.SetName(door_name);
    record.uses = 1;
    StampToday(record, clock.Today());
    usage.Append(record);
  }
  // The count is made. A run that stood still after it, until another node
  // took the lock over, leaves the report to that node: its records are
  // newer, and the report's temporary name is the lock holder's.
  report_room.reset();
  if (usage.StillLocked()) WriteReport(files, records, report_path);
  usage.Close();
  return 0;
}

}  // namespace duvor
