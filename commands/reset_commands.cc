#include "commands/reset_commands.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "text/text.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using places::kKillApply;
using places::kKillList;
using places::kResetAll;
using places::kSpecificList;
using places::kSpecificReset;

// The same limit as a counting run's: the door table holds 500 records.
constexpr char kTooManyDoors[] = "`4duvor.dat holds more than 500 doors; nothing was changed.`7";

void ResetRecord(DoorRecord& record, CalendarDate today) {
  record.uses = 0;
  StampToday(record, today);
}

// A record's name field as stored (length byte and all 32 bytes): what the
// list that the questions are asked from keeps of a door, and what tells it
// from another when the file is read again after the answers. 33 bytes a
// door: on DOS the list, the console and the open file share one 64 KB
// segment.
struct StoredName {
  uint8_t length = 0;
  std::array<char, kNameMax> bytes{};

  explicit StoredName(const DoorRecord& record) : length(record.nameLength), bytes(record.name) {}
  friend bool operator==(const StoredName&, const StoredName&) = default;
};

// The name as the questions show it: without trailing spaces.
std::string ShownName(const StoredName& door) {
  DoorRecord record;
  record.nameLength = door.length;
  record.name = door.bytes;
  const std::string_view name = record.Name();
  return std::string(name.substr(0, name.find_last_not_of(' ') + 1));
}

// A key of the stored name: names with different keys differ.
uint16_t KeyOf(const StoredName& door) {
  uint16_t key = door.length;
  for (const char c : door.bytes) key = static_cast<uint16_t>(key * 31 + static_cast<uint8_t>(c));
  return key;
}

// Old files can hold copies of one name: a door is told from the others of
// its name by its copy number, the count of earlier doors of the same name
// in file order.
uint16_t CopyOf(std::span<const StoredName> doors, size_t at) {
  uint16_t copy = 0;
  for (size_t k = 0; k < at; ++k) copy += doors[k] == doors[at];
  return copy;
}

// Shown once the usage file is closed, with a key wait so that the sysop
// reads it before the menu clears the window.
void RefuseTooManyDoors(Console& console) {
  console.ColourPrintLine(kTooManyDoors);
  console.ReadKey();
}

// True, after closing the file and telling the sysop, when the usage file is
// too large to take.
bool RefusedAsTooMany(UsageFile& usage, Console& console) {
  if (!usage.too_many()) return false;
  usage.Close();
  RefuseTooManyDoors(console);
  return true;
}

// The doors to ask about: the usage file read under its lock, which is then
// released, so that counting runs go on while the sysop answers.
struct DoorList {
  std::vector<StoredName> doors;
  bool too_many = false;
  bool partial = false;
};

DoorList ReadDoorList(Files& files, const UsageFilePlaces& places) {
  UsageFile usage(files, /*create=*/false, places, UsageFile::Loading::kOnDemand);
  DoorList list;
  list.too_many = usage.too_many();
  list.partial = usage.partial();
  list.doors.reserve(usage.record_count());
  usage.Scan([&](size_t, const DoorRecord& record) {
    list.doors.emplace_back(record);
    return true;
  });
  usage.Close();
  return list;
}

// The report path from duvor.cfg, read as a counting run reads it, but a
// failure is returned as its code instead of stopping the program.
int ReadReportPathQuietly(FileSystem& fs, Bytes& path) {
  FileSystem::Handle handle = -1;
  if (const int code = fs.Open(kConfigFileName, OpenMode::kRead, &handle); code != 0) return code;
  std::array<char, kTextMax> buffer;
  size_t got = 0;
  const int read = fs.ReadAt(handle, 0, buffer.data(), buffer.size(), &got);
  const int closed = fs.Close(handle);
  if (read != 0 || closed != 0) return read != 0 ? read : closed;
  path = FirstLine(std::string_view(buffer.data(), got));
  return 0;
}

// What the sysop is told when the report was not written: a red line, made
// under the lock and shown once it is released; empty when the report was
// written or was not due.
struct ReportFailure {
  char line[128];  // room for a file name of 79 bytes
};

// The report written again for `records`, the usage file's records as they
// stand now, while `usage` still holds the lock: the bytes a counting run
// writes for them, and the report's temporary name is the lock holder's.
// The change of the usage file stands whatever becomes of it.
ReportFailure RewriteReport(Files& files, UsageFile& usage, std::span<const DoorRecord> records) {
  ReportFailure failure;
  failure.line[0] = '\0';
  // A damaged or oversized file gets no report, as a counting run refuses
  // it; a lock that another node took over meanwhile is that node's, with
  // newer records, and that node writes the report.
  if (usage.partial() || usage.too_many() || !usage.StillLocked()) return failure;
  Bytes path;
  int code = ReadReportPathQuietly(files.file_system(), path);
  const Bytes name = code != 0 ? Bytes(kConfigFileName) : ReportFileName(path);
  if (code == 0) code = TryWriteReport(files, records, path);
  // The file that failed: duvor.cfg, or the report's (at most 79 bytes).
  if (code != 0) {
    char number[12];
    const std::string text = Join(
        {"`4The report was not written: ", std::string_view(name.c_str()), " (error ",
         std::string_view(number, static_cast<size_t>(PutSignedDecimal(number, code) - number)),
         ").`7"});
    const size_t size = std::min(text.size(), sizeof failure.line - 1);
    std::copy_n(text.data(), size, failure.line);
    failure.line[size] = '\0';
  }
  return failure;
}

// A report that was not written is said in red once the lock is released,
// and then, unless the command waits for a key anyway, a key is awaited:
// the menu clears the window next.
void TellReportFailure(Console& console, const ReportFailure& failure, bool wait) {
  if (failure.line[0] == '\0') return;
  console.ColourPrintLine(failure.line);
  if (!wait) return;
  console.Write("Press a key...");
  console.ReadKey();
}

}  // namespace

void ResetAllDoors(Console& console, Files& files, Clock& clock) {
  if (files.Exists(kUsageFileName)) {
    const CalendarDate today = clock.Today();
    UsageFile usage(files, /*create=*/false, kResetAll);
    if (RefusedAsTooMany(usage, console)) return;
    RecordTable& records = usage.records();
    for (DoorRecord& record : records) ResetRecord(record, today);
    usage.WriteAll();
    const ReportFailure failure = RewriteReport(files, usage, records);
    usage.Close();
    // Shown after the lock is released: a terminal that stops reading holds
    // up no counting run on another node.
    for (const DoorRecord& record : records) {
      console.ColourPrintLine("`5Resetting`0 " + std::string(record.Name()));
    }
    usage.StopAtPartialRecord();
    TellReportFailure(console, failure, /*wait=*/false);  // "Done..." waits
  }
  console.Write("Done...");
  console.ReadKey();
}

void ResetDoorByDoor(Console& console, Files& files, Clock& clock) {
  if (!files.Exists(kUsageFileName)) return;
  DoorList list = ReadDoorList(files, kSpecificList);
  if (list.too_many) {
    RefuseTooManyDoors(console);
    return;
  }
  bool changed = false;
  for (size_t i = 0; i < list.doors.size(); ++i) {
    console.ColourPrint("`2Reset " + ShownName(list.doors[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') {
      console.LineBreak();
      // Applied to the file as it is now, under the lock: the same copy of
      // the same name, wherever it stands now.
      UsageFile usage(files, /*create=*/false, kSpecificReset, UsageFile::Loading::kOnDemand);
      if (RefusedAsTooMany(usage, console)) return;
      std::optional<DoorRecord> reset;
      const StoredName& door = list.doors[i];
      uint16_t left = CopyOf(list.doors, i);
      usage.Scan([&](size_t index, const DoorRecord& record) {
        if (StoredName(record) != door || left-- != 0) return true;
        reset = record;
        ResetRecord(*reset, clock.Today());
        usage.Write(index, *reset);
        return false;
      });
      usage.Close();
      changed |= reset.has_value();
      if (reset) {
        console.Write("Resetting " + std::string(reset->Name()));
      } else {
        console.ColourPrint("`4Gone from the usage file meanwhile; nothing reset.`7");
      }
    }
    console.LineBreak();
  }
  // The partial record after the whole ones is where reading fails.
  if (list.partial) FatalStop(error_code::kDiskRead, kSpecificList.read);
  if (!changed) return;
  // The report once, after the last answer, under the lock taken again, from
  // the file as it is then. The doors' names go first: on DOS they and a
  // whole table do not fit the heap at once.
  std::vector<StoredName>().swap(list.doors);
  UsageFile usage(files, /*create=*/false, kSpecificReset);
  const ReportFailure failure = RewriteReport(files, usage, usage.records());
  usage.Close();
  TellReportFailure(console, failure, /*wait=*/true);
}

void KillDoors(Console& console, Files& files) {
  if (!files.Exists(kUsageFileName)) return;
  DoorList list = ReadDoorList(files, kKillList);
  if (list.too_many) {
    RefuseTooManyDoors(console);
    return;
  }
  // The doors answered Y, by name and copy: all that the rewrite needs of
  // the list, made once the list is no longer asked from, in a table of
  // their number (on DOS the list, the console and a table of every door do
  // not fit the heap at once). A key of the name spares the full
  // comparison with every record of another name.
  std::vector<uint16_t> answered;
  answered.reserve(list.doors.size());
  for (size_t i = 0; i < list.doors.size(); ++i) {
    console.ColourPrint("`4Remove`2 " + ShownName(list.doors[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') answered.push_back(static_cast<uint16_t>(i));
    console.LineBreak();
  }
  if (list.partial) FatalStop(error_code::kDiskRead, kKillList.read);
  struct Removed {
    StoredName name;
    uint16_t key;
    uint16_t copy;
    uint16_t seen = 0;  // records of that name met so far in the file
  };
  std::vector<Removed> removed;
  removed.reserve(answered.size());
  for (const uint16_t i : answered) {
    removed.push_back({list.doors[i], KeyOf(list.doors[i]), CopyOf(list.doors, i)});
  }
  std::vector<uint16_t>().swap(answered);
  list = DoorList{};

  // Applied under the lock to the file as it is now: what another node
  // counted or added while the sysop answered stays. A record goes when its
  // name and its copy number are those of a door answered Y.
  UsageFile usage(files, /*create=*/false, kKillApply, UsageFile::Loading::kOnDemand);
  if (RefusedAsTooMany(usage, console)) return;
  usage.StopAtPartialRecord();
  const auto kept = [&](const DoorRecord& record) {
    const StoredName door(record);
    const uint16_t key = KeyOf(door);
    bool gone = false;
    for (Removed& r : removed) {
      if (r.key != key || r.name != door) continue;
      gone |= r.copy == r.seen++;
    }
    return !gone;
  };
  // The records kept, found in two passes (a count, then the copies) so
  // that their table is no larger than they are.
  size_t count = 0;
  usage.Scan([&](size_t, const DoorRecord& record) {
    count += kept(record);
    return true;
  });
  std::vector<DoorRecord> records;
  records.reserve(count);
  for (Removed& r : removed) r.seen = 0;
  usage.Scan([&](size_t, const DoorRecord& record) {
    if (kept(record)) records.push_back(record);
    return true;
  });
  usage.Rewrite(records);
  // With no record kept, the report of no doors: its frame and heading.
  const ReportFailure failure = RewriteReport(files, usage, records);
  usage.Close();
  TellReportFailure(console, failure, /*wait=*/true);
}

}  // namespace duvor
