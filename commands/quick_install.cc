#include "commands/quick_install.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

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

// What became of the doors the sysop was asked about, for the summary.
struct Tally {
  int installed = 0;
  int already = 0;
  int missing = 0;  // no batch file
  int refused = 0;
  std::vector<std::string> said;  // one line for each door not installed as asked
};

// Says in red why a door is not installed, now and again in the summary,
// where the door is named by its batch file when its name holds no word.
void Refuse(Console& console, Tally& tally, const std::string& door, const std::string& why) {
  console.ColourPrintLine("`4Not installed: " + why + "`7");
  tally.said.push_back(door + ": " + why);
  ++tally.refused;
}

// One confirmed door: its batch file gets the lines unless it counts a door
// already.
void Install(Console& console, Files& files, BatchDialect dialect, const std::string& batch_path,
             const std::string& door_name, const std::string& program_directory,
             const std::string& program_path, Tally& tally) {
  const std::string door = SplitWords({door_name}).empty() ? batch_path : door_name;
  switch (DoorNameFitsBatchLine(door_name, dialect)) {
    case DoorNameFit::kFits:
      break;
    case DoorNameFit::kNoWord:
      Refuse(console, tally, door, "the name holds no word, so the line would start the sysop menu.");
      return;
    case DoorNameFit::kRefusedByte:
      Refuse(console, tally, door, "the door's name holds a byte that would change the batch line.");
      return;
  }
  if (!files.Exists(batch_path)) {
    console.ColourPrintLine("`4Not installed: there is no " + batch_path + ".`7");
    tally.said.push_back(door + ": there is no " + batch_path + ".");
    ++tally.missing;
    return;
  }
  const std::string old_content = ReadWholeFile(files, batch_path);
  // A second set of lines would count every start twice, or for two doors.
  if (const std::optional<std::string> counted = CountedDoor(old_content, program_path)) {
    if (!EqualIgnoringCase(*counted, BuildDoorName(SplitWords({door_name})))) {
      Refuse(console, tally, door, "this batch file counts " + *counted + " already.");
    } else {
      ++tally.already;
    }
    return;
  }
  files.Replace(batch_path,
                InstallLines(program_directory, program_path, door_name) + CopyTextLines(old_content),
                /*durable=*/true, kBatchReplace);
  ++tally.installed;
}

// Said before the menu comes back, when not every door went as asked.
void ShowTally(Console& console, const Tally& tally, int skipped) {
  if (tally.said.empty() && tally.already == 0) return;
  console.LineBreak();
  for (const std::string& line : tally.said) console.ColourPrintLine("`4" + line + "`7");
  std::string counts = "`3Installed: " + std::to_string(tally.installed) +
                       "; already installed: " + std::to_string(tally.already) +
                       "; no batch file: " + std::to_string(tally.missing) +
                       "; refused: " + std::to_string(tally.refused);
  if (skipped != 0) counts += "; no .BAT: " + std::to_string(skipped);
  console.ColourPrintLine(counts + ".`7");
  console.Write("Done...");
  console.ReadKey();
}

// Said in red; a key is awaited.
void Warn(Console& console, const std::string& text) {
  console.ColourPrint("`4" + text + "`7");
  console.ReadKey();
}

}  // namespace

void QuickInstall(Console& console, Files& files, BatchDialect dialect) {
  console.ColourPrint("`3Main VADV path:`7 ");
  const std::string host_directory = EditLine(console, "C:\\VADV\\", 4, 60);
  console.LineBreak();
  const std::string host_list = HostBatchFile("doors.cfg", host_directory);
  if (!files.Exists(host_list)) {
    console.ColourPrint("`4Can't find doors.cfg!");
    console.ReadKey();
    return;
  }

  // A path or directory that the interpreter would read otherwise would make
  // every installed line fail: said once, before any door is asked.
  const std::string program_path = files.ProgramPath();
  if (!FitsBatchLine(program_path, BatchPlace::kProgram, dialect)) {
    Warn(console, "This program's path would change the batch line: " + program_path);
    return;
  }
  console.ColourPrint("`3Path to this program:`7 ");
  const std::string typed = EditLine(console, files.CurrentDirectory(), 4, 50);
  console.LineBreak();
  const std::optional<std::string> line_directory = LineDirectory(typed, files.CurrentDirectory());
  if (!line_directory) {
    Warn(console, "Not a full path: the batch file starts in the host's directory.");
    return;
  }
  const std::string& program_directory = *line_directory;
  if (!FitsBatchLine(program_directory, BatchPlace::kDirectory, dialect)) {
    Warn(console, "This directory would change the batch line: " + program_directory);
    return;
  }
  // The sysop may make it later; every start fails until then.
  if (!files.IsDirectory(program_directory)) {
    console.ColourPrintLine("`4There is no directory " + program_directory + " yet.`7");
    console.Write("Press a key...");
    console.ReadKey();
    console.LineBreak();
  }

  const std::string lines = InstallLines(program_directory, program_path, "<Name of the door here>");
  const bool three = lines.rfind("@CD", 0) != 0;
  console.ColourPrintLine(
      "`0This will find out what doors you have installed and place the following");
  console.ColourPrintLine(std::string("`0") + (three ? "three" : "two") + " lines at the top of each batch file.");
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find("\r\n", at);
    console.ColourPrintLine("`9" + lines.substr(at, end - at) + (end + 2 == lines.size() ? "`7" : ""));
    at = end + 2;
  }

  Tally tally;
  int skipped = 0;
  const Files::Handle list = files.Open(host_list, OpenMode::kReadWrite, kDoorList.open);
  const int64_t size = files.Size(list, kDoorList.size);
  const auto record_size = static_cast<int64_t>(kHostRecordSize);
  for (int64_t at = 0; at < size; at += record_size) {
    std::array<char, kHostRecordSize> record;
    files.ReadRecord(list, at, record.data(), record.size(), kDoorList.read);
    const std::string_view bytes(record.data(), record.size());
    const std::string door_name = HostDoorName(bytes);
    const std::optional<std::string> batch = HostBatchPath(bytes);
    if (!batch) {
      console.ColourPrintLine("`4No .BAT in the command of " + door_name + "; skipped.`7");
      tally.said.push_back(door_name + ": no .BAT in its command; skipped.");
      ++skipped;
      continue;
    }
    const std::string batch_path = HostBatchFile(*batch, host_directory);
    console.ColourPrint("`2Add to " + batch_path + "  `0[`2Y`0/`2N`0]`2:`7 ");
    const char answer = console.AskYesNo();
    console.LineBreak();
    if (answer == 'Y') {
      Install(console, files, dialect, batch_path, door_name, program_directory, program_path, tally);
    }
  }
  files.Close(list, kDoorList.close);
  ShowTally(console, tally, skipped);
}

std::span<const FailurePlace> QuickInstallPlaces() { return kPlaces; }

}  // namespace duvor
