#include "usage/counting_run.h"

#include <cstdint>
#include <limits>

#include "usage/door_name.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr UsageFileSites kUsage{{0x0001, 0x0001}, {0x0001, 0x0002}, {0x0001, 0x0003},
                                {0x0001, 0x0004}, {0x0001, 0x0005}};
constexpr Site kRefusalMessage{0x0001, 0x0006};
constexpr ConfigSites kConfig{{0x0002, 0x0001}, {0x0002, 0x0002}, {0x0002, 0x0003}};

constexpr FailurePlace kPlaces[] = {
    {kUsage.open, kUsage.open, "opening and locking `duvor.dat` (created when missing)"},
    {kUsage.size, kUsage.size, "the length of `duvor.dat`"},
    {kUsage.read, kUsage.read, "reading the records of `duvor.dat`"},
    {kUsage.write, kUsage.write, "writing the counted record back"},
    {kUsage.close, kUsage.close, "closing `duvor.dat`"},
    {kRefusalMessage, kRefusalMessage, "the \"holds 500 doors\" line on standard output"},
    {kConfig.open, kConfig.open,
     "opening `duvor.cfg`: code 2 means the report file has not been defined yet"},
    {kConfig.read, kConfig.read, "reading `duvor.cfg`"},
    {kConfig.close, kConfig.close, "closing `duvor.cfg`"},
};

constexpr char kTooManyMessage[] =
    "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n";
constexpr char kTableFullMessage[] =
    "duvor: duvor.dat holds 500 doors already; the new door was not counted.\r\n";

int Refuse(Files& files, UsageFile& usage, const char* message) {
  usage.Close();
  files.WriteStandardOutput(message, kRefusalMessage);
  return kTableFullStatus;
}

}  // namespace

int CountingRun(Files& files, Clock& clock, const std::vector<std::string>& words) {
  UsageFile usage(files, /*create=*/true, kUsage);
  if (usage.too_many()) return Refuse(files, usage, kTooManyMessage);
  usage.StopAtPartialRecord();
  const std::string report_path = ReadReportPath(files, kConfig);
  const std::string door_name = BuildDoorName(words);

  RecordTable& records = usage.records();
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
  WriteReport(files, records, report_path);
  usage.Close();
  return 0;
}

std::span<const FailurePlace> CountingRunPlaces() { return kPlaces; }

}  // namespace duvor
