#include "commands/quick_install.h"

#include <array>
#include <optional>
#include <string>

#include "commands/batch_text.h"
#include "console/line_editor.h"
#include "platform/dos_path.h"
#include "platform/error_codes.h"
#include "usage/door_name.h"

namespace duvor {
namespace {

struct DoorListSites {
  Site open;  // doors.cfg, opened for reading and writing
  Site size;
  Site read;  // a 74-byte record
  Site close;
};
struct BatchReadSites {
  Site open;
  Site size;
  Site read;
  Site close;
};
constexpr DoorListSites kDoorList{{0x0006, 0x0001}, {0x0006, 0x0002}, {0x0006, 0x0003}, {0x0006, 0x0004}};
constexpr BatchReadSites kBatchRead{{0x0006, 0x0005}, {0x0006, 0x0006}, {0x0006, 0x0007}, {0x0006, 0x0008}};
constexpr ReplaceSites kBatchReplace = ReplaceSitesFrom({0x0006, 0x0010});

constexpr FailurePlace kPlaces[] = {
    {kDoorList.open, kDoorList.close,
     "V: `doors.cfg` (open for reading and writing, length, read a 74-byte record, close)"},
    {kBatchRead.open, kBatchRead.close, "V: reading a door's batch file (open, length, read, close)"},
    {kBatchReplace.prepare, kBatchReplace.rename, "V: replacing a door's batch file"},
};

std::string ReadWholeFile(Files& files, const std::string& path) {
  const Files::Handle handle = files.Open(path, OpenMode::kRead, kBatchRead.open);
  std::string content(static_cast<size_t>(files.Size(handle, kBatchRead.size)), '\0');
  content.resize(files.ReadSome(handle, 0, content.data(), content.size(), kBatchRead.read));
  files.Close(handle, kBatchRead.close);
  return content;
}

// One confirmed door: its batch file gets the two lines unless it counts a
// door already.
void Install(Console& console, Files& files, BatchDialect dialect, const std::string& batch_path,
             const std::string& door_name, const std::string& program_directory,
             const std::string& program_path) {
  switch (DoorNameFitsBatchLine(door_name, dialect)) {
    case DoorNameFit::kFits:
      break;
    case DoorNameFit::kNoWord:
      console.ColourPrintLine(
          "`4Not installed: the name holds no word, so the line would start the sysop menu.`7");
      return;
    case DoorNameFit::kRefusedByte:
      console.ColourPrintLine(
          "`4Not installed: the door's name holds a byte that would change the batch line.`7");
      return;
  }
  if (!files.Exists(batch_path)) return;
  const std::string old_content = ReadWholeFile(files, batch_path);
  // A second pair would count every start twice, or for two doors.
  if (const std::optional<std::string> counted =
          CountedDoor(old_content, program_directory, program_path)) {
    if (!EqualIgnoringCase(*counted, BuildDoorName(SplitWords({door_name})))) {
      console.ColourPrintLine("`4Not installed: this batch file counts " + *counted + " already.`7");
    }
    return;
  }
  files.Replace(batch_path,
                InstallLines(program_directory, program_path, door_name) + CopyTextLines(old_content),
                /*durable=*/true, kBatchReplace);
}

}  // namespace

void QuickInstall(Console& console, Files& files, BatchDialect dialect) {
  console.ColourPrint("`3Main VADV path:`7 ");
  const std::string host_directory = EditLine(console, "C:\\VADV\\", 4, 60);
  console.LineBreak();
  const std::string host_list =
      host_directory + (host_directory.back() == '\\' ? "" : "\\") + "doors.cfg";
  if (!files.Exists(host_list)) {
    console.ColourPrint("`4Can't find doors.cfg!");
    console.ReadKey();
    return;
  }

  // A path or directory that the interpreter would read otherwise would make
  // every installed line fail: said once, before any door is asked.
  const std::string program_path = files.ProgramPath();
  if (!FitsBatchLine(program_path, BatchPlace::kProgram, dialect)) {
    console.ColourPrint("`4This program's path would change the batch line: " + program_path);
    console.ReadKey();
    return;
  }
  console.ColourPrint("`3Path to this program:`7 ");
  std::string program_directory = EditLine(console, files.CurrentDirectory(), 4, 50);
  console.LineBreak();
  if (program_directory.back() == '\\') program_directory.pop_back();
  if (!FitsBatchLine(program_directory, BatchPlace::kDirectory, dialect)) {
    console.ColourPrint("`4This directory would change the batch line: " + program_directory);
    console.ReadKey();
    return;
  }

  console.ColourPrintLine(
      "`0This will find out what doors you have installed and place the following");
  console.ColourPrintLine("`0two lines at the top of each batch file.");
  console.ColourPrintLine("`9@CD " + program_directory);
  console.ColourPrintLine("`9@" + program_path + " <Name of the door here>`7");

  const Files::Handle list = files.Open(host_list, OpenMode::kReadWrite, kDoorList.open);
  const int64_t size = files.Size(list, kDoorList.size);
  const auto record_size = static_cast<int64_t>(kHostRecordSize);
  for (int64_t at = 0; at < size; at += record_size) {
    std::array<char, kHostRecordSize> record;
    files.ReadRecord(list, at, record.data(), record.size(), kDoorList.read);
    const std::string_view bytes(record.data(), record.size());
    const std::string door_name = HostDoorName(bytes);
    const std::optional<std::string> batch_path = HostBatchPath(bytes);
    if (!batch_path) {
      console.ColourPrintLine("`4No .BAT in the command of " + door_name + "; skipped.`7");
      continue;
    }
    console.ColourPrint("`2Add to " + *batch_path + "  `0[`2Y`0/`2N`0]`2:`7 ");
    const char answer = console.AskYesNo();
    console.LineBreak();
    if (answer == 'Y') {
      Install(console, files, dialect, *batch_path, door_name, program_directory, program_path);
    }
  }
  files.Close(list, kDoorList.close);
}

std::span<const FailurePlace> QuickInstallPlaces() { return kPlaces; }

}  // namespace duvor
