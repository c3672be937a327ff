#include "usage/counting_run.h"

#include <cstdint>
#include <limits>

#include "platform/fail_sites.h"
#include "usage/door_name.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr char kTooManyMessage[] =
    "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n";
constexpr char kTableFullMessage[] =
    "duvor: duvor.dat holds 500 doors already; the new door was not counted.\r\n";

int Refuse(Files& files, Files::Handle handle, const char* message) {
  CloseUsageFile(files, handle);
  files.WriteStandardOutput(message, sites::kRefusalMessage);
  return kTableFullStatus;
}

}  // namespace

int CountingRun(Files& files, Clock& clock, const std::vector<std::string>& words) {
  DoorTable table;
  Files::Handle usage = -1;
  if (LoadTable(files, table, &usage) == LoadResult::kTooManyRecords) {
    return Refuse(files, usage, kTooManyMessage);
  }
  const std::string report_path = ReadReportPath(files, sites::kConfigOpen);
  const std::string door_name = BuildDoorName(words);

  int current = 0;
  for (int slot = 1; slot <= table.count; ++slot) {
    if (NameMatches(door_name, table.Slot(slot).Name())) {
      current = slot;
      break;
    }
  }
  int n = table.count;
  if (current != 0) {
    int32_t& uses = table.Slot(current).uses;
    if (uses < std::numeric_limits<int32_t>::max()) ++uses;
  } else {
    if (table.count == kTableSlots) return Refuse(files, usage, kTableFullMessage);
    current = n = table.count + 1;
    DoorRecord& record = table.Slot(current);
    record = DoorRecord{};
    record.SetName(door_name);
    record.uses = 1;
    StampToday(record, clock.Today());
  }
  WriteRecordAt(files, usage, table, current);
  WriteReport(files, table, n, report_path);
  CloseUsageFile(files, usage);
  return 0;
}

}  // namespace duvor
