#include "commands/reset_commands.h"

#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/fail_sites.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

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
};

std::vector<DoorIdentity> IdentitiesOf(const std::vector<DoorRecord>& records) {
  std::vector<DoorIdentity> identities;
  for (const DoorRecord& record : records) {
    DoorIdentity identity{NameField(record), 0};
    for (const DoorIdentity& earlier : identities) {
      if (earlier.name_field == identity.name_field) ++identity.copy;
    }
    identities.push_back(std::move(identity));
  }
  return identities;
}

// The index of `identity` in `records`, or -1 when it is gone.
int Find(const std::vector<DoorRecord>& records, const DoorIdentity& identity) {
  int copy = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (NameField(records[i]) == identity.name_field && copy++ == identity.copy) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// The doors to ask about: the usage file read under its lock, which is then
// released, so that counting runs go on while the sysop answers.
struct DoorList {
  std::vector<DoorRecord> records;
  bool partial = false;
};

DoorList ReadDoorList(Files& files, Site first_site) {
  DoorList list;
  const Files::Handle handle = files.OpenLocked(kUsageFileName, /*create=*/false, first_site);
  list.records = ReadRecords(files, handle, first_site.Plus(1), first_site.Plus(2), &list.partial);
  files.Close(handle, first_site.Plus(3));
  return list;
}

}  // namespace

void ResetAllDoors(Console& console, Files& files, Clock& clock) {
  if (files.Exists(kUsageFileName)) {
    const CalendarDate today = clock.Today();
    const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kResetAllOpen);
    bool partial = false;
    std::vector<DoorRecord> records =
        ReadRecords(files, handle, sites::kResetAllSize, sites::kResetAllRead, &partial);
    for (size_t i = 0; i < records.size(); ++i) {
      DoorRecord& record = records[i];
      ResetRecord(record, today);
      const RecordBytes bytes = EncodeRecord(record);
      files.WriteAt(handle, static_cast<int64_t>(i * kRecordSize),
                    std::string_view(bytes.data(), bytes.size()), sites::kResetAllWrite);
    }
    files.Close(handle, sites::kResetAllClose);
    // Shown after the lock is released: a terminal that stops reading holds
    // up no counting run on another node.
    for (const DoorRecord& record : records) {
      console.ColourPrintLine("`5Resetting`0 " + std::string(record.Name()));
    }
    // The partial record after the whole ones is where reading fails.
    if (partial) FatalStop(error_code::kDiskRead, sites::kResetAllRead);
  }
  console.Write("Done...");
  console.ReadKey();
}

void ResetDoorByDoor(Console& console, Files& files, Clock& clock) {
  if (!files.Exists(kUsageFileName)) return;
  const DoorList list = ReadDoorList(files, sites::kSpecificListOpen);
  const std::vector<DoorIdentity> identities = IdentitiesOf(list.records);
  for (size_t i = 0; i < list.records.size(); ++i) {
    console.ColourPrint("`2Reset " + ShownName(list.records[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') {
      console.LineBreak();
      // Applied to the file as it is now, under the lock.
      const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kSpecificOpen);
      bool partial = false;
      std::vector<DoorRecord> current =
          ReadRecords(files, handle, sites::kSpecificSize, sites::kSpecificRead, &partial);
      const int index = Find(current, identities[i]);
      if (index >= 0) {
        DoorRecord& record = current[static_cast<size_t>(index)];
        ResetRecord(record, clock.Today());
        const RecordBytes bytes = EncodeRecord(record);
        files.WriteAt(handle, static_cast<int64_t>(index) * static_cast<int64_t>(kRecordSize),
                      std::string_view(bytes.data(), bytes.size()), sites::kSpecificWrite);
      }
      files.Close(handle, sites::kSpecificClose);
      if (index >= 0) {
        console.Write("Resetting " + std::string(current[static_cast<size_t>(index)].Name()));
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
  const DoorList list = ReadDoorList(files, sites::kKillListOpen);
  const std::vector<DoorIdentity> identities = IdentitiesOf(list.records);
  std::vector<DoorIdentity> removed;
  for (size_t i = 0; i < list.records.size(); ++i) {
    console.ColourPrint("`4Remove`2 " + ShownName(list.records[i]) + " `0[`2Y`0/`2N`0]`2:`7 ");
    if (console.AskYesNo() == 'Y') removed.push_back(identities[i]);
    console.LineBreak();
  }
  if (list.partial) FatalStop(error_code::kDiskRead, sites::kKillListRead);

  // Applied under the lock to the file as it is now: what another node
  // counted or added while the sysop answered stays.
  const Files::Handle handle = files.OpenLocked(kUsageFileName, false, sites::kKillOpen);
  bool partial = false;
  std::vector<DoorRecord> current =
      ReadRecords(files, handle, sites::kKillSize, sites::kKillRead, &partial);
  if (partial) FatalStop(error_code::kDiskRead, sites::kKillRead);
  std::vector<bool> drop(current.size(), false);
  for (const DoorIdentity& identity : removed) {
    if (const int index = Find(current, identity); index >= 0) drop[static_cast<size_t>(index)] = true;
  }
  std::vector<DoorRecord> kept;
  for (size_t i = 0; i < current.size(); ++i) {
    if (!drop[i]) kept.push_back(current[i]);
  }
  RewriteTable(files, kept);
  files.Close(handle, sites::kKillClose);
}

}  // namespace duvor
