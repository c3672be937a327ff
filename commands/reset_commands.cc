#include "commands/reset_commands.h"

#include <algorithm>
#include <map>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr UsageFileSites kResetAll{{0x0004, 0x0001}, {0x0004, 0x0002}, {0x0004, 0x0003},
                                   {0x0004, 0x0004}, {0x0004, 0x0005}};
constexpr UsageFileSites kSpecificList{{0x0004, 0x0011}, {0x0004, 0x0012}, {0x0004, 0x0013}, {},
                                       {0x0004, 0x0014}};
constexpr UsageFileSites kSpecificReset{{0x0004, 0x0015}, {0x0004, 0x0016}, {0x0004, 0x0017},
                                        {0x0004, 0x0018}, {0x0004, 0x0019}};
constexpr UsageFileSites kKillList{{0x0004, 0x0021}, {0x0004, 0x0022}, {0x0004, 0x0023}, {},
                                   {0x0004, 0x0024}};
constexpr UsageFileSites kKillApply{{0x0004, 0x0025}, {0x0004, 0x0026}, {0x0004, 0x0027}, {},
                                    {0x0004, 0x0028}};

constexpr FailurePlace kPlaces[] = {
    {kResetAll.open, kResetAll.close,
     "R: open and lock, length, read a record, write it back, close `duvor.dat`"},
    {kSpecificList.open, kSpecificList.close,
     "S: reading the doors to ask about (open and lock, length, read, close)"},
    {kSpecificReset.open, kSpecificReset.close,
     "S: resetting one door (open and lock, length, read, write, close)"},
    {kKillList.open, kKillList.close,
     "K: reading the doors to ask about (open and lock, length, read, close)"},
    {kKillApply.open, kKillApply.close,
     "K: applying the answers (open and lock, length, read, close; the rewrite is 0001:0010-0015)"},
};

// The same limit as a counting run's: the door table holds 500 records.
constexpr char kTooManyDoors[] = "`4duvor.dat holds more than 500 doors; nothing was changed.`7";

void ResetRecord(DoorRecord& record, CalendarDate today) {
  record.uses = 0;
  StampToday(record, today);
}

// The name as the questions show it: without trailing spaces.
std::string ShownName(const DoorRecord& record) {
  const std::string_view name = record.Name();
  return std::string(name.substr(0, name.find_last_not_of(' ') + 1));
}

// The name field as stored (length byte and all 32 bytes): what tells a door
// from another when the file is read again after the questions.
std::string NameField(const DoorRecord& record) {
  std::string field(1, static_cast<char>(record.nameLength));
  field.append(record.name.data(), record.name.size());
  return field;
}

// A door of a list read before the questions: its name field, and how many
// records before it hold the same one (old files can hold copies of a name).
struct DoorIdentity {
  std::string name_field;
  int copy = 0;
  friend auto operator<=>(const DoorIdentity&, const DoorIdentity&) = default;
};

std::vector<DoorIdentity> IdentitiesOf(const std::vector<DoorRecord>& records) {
  std::vector<DoorIdentity> identities;
  identities.reserve(records.size());
  std::map<std::string, int> copies;
  for (const DoorRecord& record : records) {
    std::string field = NameField(record);
    const int copy = copies[field]++;
    identities.push_back({std::move(field), copy});
  }
  return identities;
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
  std::vector<DoorRecord> records;
  bool too_many = false;
  bool partial = false;
};

DoorList ReadDoorList(Files& files, const UsageFileSites& sites) {
  UsageFile usage(files, /*create=*/false, sites);
  DoorList list{std::move(usage.records()), usage.too_many(), usage.partial()};
  usage.Close();
  return list;
}

}  // namespace

void ResetAllDoors(Console& console, Files& files, Clock& clock) {
  if (files.Exists(kUsageFileName)) {
    const CalendarDate today = clock.Today();
    UsageFile usage(files, /*create=*/false, kResetAll);
    if (RefusedAsTooMany(usage, console)) return;
    std::vector<DoorRecord>& records = usage.records();
    for (size_t i = 0; i < records.size(); ++i) {
      ResetRecord(records[i], today);
      usage.Write(i);
    }
    usage.Close();
    // Shown after the lock is released: a terminal that stops reading holds
    // up no counting run on another node.
    for (const DoorRecord& record : records) {
      console.ColourPrintLine("`5Resetting`0 " + std::string(record.Name()));
    }
    usage.StopAtPartialRecord();
  }
  console.Write("Done...");
  console.ReadKey();
}

void ResetDoorByDoor(Console& console, Files& files, Clock& clock) {
  if (!files.Exists(kUsageFileName)) return;
  const DoorList list = ReadDoorList(files, kSpecificList);
  if (list.too_many) {
    RefuseTooManyDoors(console);
    return;
  }
  const std::vector<DoorIdentity> identities = IdentitiesOf(list.records);
  for (size_t i = 0; i < list.records.size(); ++i) {
    console.ColourPrint("`2Reset " + ShownName(list.records[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') {
      console.LineBreak();
      // Applied to the file as it is now, under the lock.
      UsageFile usage(files, /*create=*/false, kSpecificReset);
      if (RefusedAsTooMany(usage, console)) return;
      std::vector<DoorRecord>& current = usage.records();
      const std::vector<DoorIdentity> now = IdentitiesOf(current);
      const auto found = std::find(now.begin(), now.end(), identities[i]);
      const DoorRecord* reset = nullptr;
      if (found != now.end()) {
        const auto index = static_cast<size_t>(found - now.begin());
        ResetRecord(current[index], clock.Today());
        usage.Write(index);
        reset = &current[index];
      }
      usage.Close();
      if (reset != nullptr) {
        console.Write("Resetting " + std::string(reset->Name()));
      } else {
        console.ColourPrint("`4Gone from the usage file meanwhile; nothing reset.`7");
      }
    }
    console.LineBreak();
  }
  // The partial record after the whole ones is where reading fails.
  if (list.partial) FatalStop(error_code::kDiskRead, kSpecificList.read);
}

void KillDoors(Console& console, Files& files) {
  if (!files.Exists(kUsageFileName)) return;
  const DoorList list = ReadDoorList(files, kKillList);
  if (list.too_many) {
    RefuseTooManyDoors(console);
    return;
  }
  const std::vector<DoorIdentity> identities = IdentitiesOf(list.records);
  std::set<DoorIdentity> removed;
  for (size_t i = 0; i < list.records.size(); ++i) {
    console.ColourPrint("`4Remove`2 " + ShownName(list.records[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') removed.insert(identities[i]);
    console.LineBreak();
  }
  if (list.partial) FatalStop(error_code::kDiskRead, kKillList.read);

  // Applied under the lock to the file as it is now: what another node
  // counted or added while the sysop answered stays.
  UsageFile usage(files, /*create=*/false, kKillApply);
  if (RefusedAsTooMany(usage, console)) return;
  usage.StopAtPartialRecord();
  // The kept records close up in place: no second table.
  std::vector<DoorRecord>& records = usage.records();
  const std::vector<DoorIdentity> now = IdentitiesOf(records);
  size_t kept = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (removed.count(now[i]) == 0) records[kept++] = records[i];
  }
  records.resize(kept);
  usage.Rewrite(records);
  usage.Close();
}

std::span<const FailurePlace> ResetCommandPlaces() { return kPlaces; }

}  // namespace duvor
