#include "commands/reset_commands.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/fail_sites.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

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
  const RecordBytes bytes = EncodeRecord(record);
  return std::string(bytes.data() + 15, 33);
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

// The whole records of the open usage file in file order, and whether a
// partial record follows them. A file of more than 500 records is not read:
// nothing is held in proportion to a file that no table can take.
struct UsageRecords {
  std::vector<DoorRecord> records;
  bool too_many = false;
  bool partial = false;
};

UsageRecords ReadUsageRecords(Files& files, Files::Handle handle, Site size_site, Site read_site) {
  UsageRecords usage;
  const int64_t size = files.Size(handle, size_site);
  const auto record_size = static_cast<int64_t>(kRecordSize);
  if (size / record_size > kTableSlots) {
    usage.too_many = true;
    return usage;
  }
  const auto whole = static_cast<size_t>(size / record_size);
  std::string bytes(whole * kRecordSize, '\0');
  files.ReadRecord(handle, 0, bytes.data(), bytes.size(), read_site);
  usage.records.reserve(whole);
  for (size_t at = 0; at < bytes.size(); at += kRecordSize) {
    usage.records.push_back(DecodeRecord(bytes.data() + at));
  }
  usage.partial = size % record_size != 0;
  return usage;
}

// Shown once the usage file is closed, with a key wait so that the sysop
// reads it before the menu clears the window.
void RefuseTooManyDoors(Console& console) {
  console.ColourPrintLine(kTooManyDoors);
  console.ReadKey();
}

// The doors to ask about: the usage file read under its lock, which is then
// released, so that counting runs go on while the sysop answers.
UsageRecords ReadDoorList(Files& files, Site first_site) {
  const Files::Handle handle = files.OpenLocked(kUsageFileName, /*create=*/false, first_site);
  UsageRecords list = ReadUsageRecords(files, handle, first_site.Plus(1), first_site.Plus(2));
  files.Close(handle, first_site.Plus(3));
  return list;
}

}  // namespace

void ResetAllDoors(Console& console, Files& files, Clock& clock) {
  if (files.Exists(kUsageFileName)) {
    const CalendarDate today = clock.Today();
    const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kResetAllOpen);
    UsageRecords usage =
        ReadUsageRecords(files, handle, sites::kResetAllSize, sites::kResetAllRead);
    if (usage.too_many) {
      files.Close(handle, sites::kResetAllClose);
      RefuseTooManyDoors(console);
      return;
    }
    for (size_t i = 0; i < usage.records.size(); ++i) {
      DoorRecord& record = usage.records[i];
      ResetRecord(record, today);
      const RecordBytes bytes = EncodeRecord(record);
      files.WriteAt(handle, static_cast<int64_t>(i * kRecordSize),
                    std::string_view(bytes.data(), bytes.size()), sites::kResetAllWrite);
    }
    files.Close(handle, sites::kResetAllClose);
    // Shown after the lock is released: a terminal that stops reading holds
    // up no counting run on another node.
    for (const DoorRecord& record : usage.records) {
      console.ColourPrintLine("`5Resetting`0 " + std::string(record.Name()));
    }
    // The partial record after the whole ones is where reading fails.
    if (usage.partial) FatalStop(error_code::kDiskRead, sites::kResetAllRead);
  }
  console.Write("Done...");
  console.ReadKey();
}

void ResetDoorByDoor(Console& console, Files& files, Clock& clock) {
  if (!files.Exists(kUsageFileName)) return;
  const UsageRecords list = ReadDoorList(files, sites::kSpecificListOpen);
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
      const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kSpecificOpen);
      UsageRecords current =
          ReadUsageRecords(files, handle, sites::kSpecificSize, sites::kSpecificRead);
      if (current.too_many) {
        files.Close(handle, sites::kSpecificClose);
        RefuseTooManyDoors(console);
        return;
      }
      const std::vector<DoorIdentity> now = IdentitiesOf(current.records);
      const auto found = std::find(now.begin(), now.end(), identities[i]);
      const DoorRecord* reset = nullptr;
      if (found != now.end()) {
        const auto index = static_cast<size_t>(found - now.begin());
        DoorRecord& record = current.records[index];
        ResetRecord(record, clock.Today());
        const RecordBytes bytes = EncodeRecord(record);
        files.WriteAt(handle, static_cast<int64_t>(index * kRecordSize),
                      std::string_view(bytes.data(), bytes.size()), sites::kSpecificWrite);
        reset = &record;
      }
      files.Close(handle, sites::kSpecificClose);
      if (reset != nullptr) {
        console.Write("Resetting " + std::string(reset->Name()));
      } else {
        console.ColourPrint("`4Gone from the usage file meanwhile; nothing reset.`7");
      }
    }
    console.LineBreak();
  }
  // The partial record after the whole ones is where reading fails.
  if (list.partial) FatalStop(error_code::kDiskRead, sites::kSpecificListRead);
}

void KillDoors(Console& console, Files& files) {
  if (!files.Exists(kUsageFileName)) return;
  const UsageRecords list = ReadDoorList(files, sites::kKillListOpen);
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
  if (list.partial) FatalStop(error_code::kDiskRead, sites::kKillListRead);

  // Applied under the lock to the file as it is now: what another node
  // counted or added while the sysop answered stays.
  const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kKillOpen);
  const UsageRecords current = ReadUsageRecords(files, handle, sites::kKillSize, sites::kKillRead);
  if (current.too_many) {
    files.Close(handle, sites::kKillClose);
    RefuseTooManyDoors(console);
    return;
  }
  if (current.partial) FatalStop(error_code::kDiskRead, sites::kKillRead);
  const std::vector<DoorIdentity> now = IdentitiesOf(current.records);
  std::vector<DoorRecord> kept;
  for (size_t i = 0; i < current.records.size(); ++i) {
    if (removed.count(now[i]) == 0) kept.push_back(current.records[i]);
  }
  RewriteTable(files, kept);
  files.Close(handle, sites::kKillClose);
}

}  // namespace duvor
