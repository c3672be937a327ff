#include "commands/quick_install.h"

#include <array>
#include <optional>
#include <string>

#include "commands/batch_text.h"
#include "console/line_editor.h"
#include "platform/error_codes.h"
#include "text/letter_case.h"
#include "text/text.h"
#include "usage/door_name.h"

namespace duvor {
namespace {

using places::kBatchRead;
using places::kBatchReplace;
using places::kDoorList;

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
  int skipped = 0;   // no batch file in the command
  std::string said;  // a line for each door not installed as asked
};

// Says in red why a door is not installed, now as `now` and again in the
// summary behind the door's name.
void Say(Console& console, Tally& tally, std::string_view door, std::string_view now,
         std::string_view why) {
  console.ColourPrintLine({"`4", now, why, "`7"});
  tally.said.append(Join({"`4", door, ": ", why, "`7\r\n"}));
}

// One confirmed door: its batch file gets the lines unless it counts a door
// already. `door` names it in the summary: its batch file when its name
// holds no word.
void Install(Console& console, Files& files, BatchDialect dialect, const std::string& batch_path,
             const std::string& door_name, const std::string& program_directory,
             const std::string& program_path, Tally& tally) {
  const std::string_view door = SplitWords({door_name}).empty() ? batch_path : door_name;
  constexpr std::string_view kNot = "Not installed: ";
  switch (DoorNameFitsBatchLine(door_name, dialect)) {
    case DoorNameFit::kFits: break;
    case DoorNameFit::kNoWord:
      ++tally.refused;
      return Say(console, tally, door, kNot,
                 "the name holds no word, so the line would start the sysop menu.");
    case DoorNameFit::kHelpRequest:
      ++tally.refused;
      return Say(console, tally, door, kNot,
                 "the name asks for the help text, so no start would be counted.");
    case DoorNameFit::kRefusedByte:
      ++tally.refused;
      return Say(console, tally, door, kNot,
                 "the door's name holds a byte that would change the batch line.");
  }
  if (!files.Exists(batch_path)) {
    ++tally.missing;
    return Say(console, tally, door, kNot, Join({"there is no ", batch_path, "."}));
  }
  const std::string old_content = ReadWholeFile(files, batch_path);
  // A second set of lines would count every start twice, or for two doors.
  if (const std::optional<std::string> counted = CountedDoor(old_content, program_path)) {
    if (EqualIgnoringCase(*counted, BuildDoorName(SplitWords({door_name})))) {
      ++tally.already;
      return;
    }
    ++tally.refused;
    return Say(console, tally, door, kNot,
               Join({"this batch file counts ", *counted, " already."}));
  }
  std::string content = InstallLines(program_directory, program_path, door_name);
  content.append(CopyTextLines(old_content));
  files.Replace(batch_path, content, /*durable=*/true, kBatchReplace);
  ++tally.installed;
}

// Appends "; <what>: <count>".
void Count(std::string& line, std::string_view what, int count) {
  line.append("; ").append(what).append(": ").append(std::to_string(count));
}

// Said before the menu comes back, when not every door went as asked.
void ShowTally(Console& console, const Tally& tally) {
  if (tally.said.empty() && tally.already == 0) return;
  console.LineBreak();
  console.ColourPrint(tally.said);
  std::string counts = "`3Installed: " + std::to_string(tally.installed);
  Count(counts, "already installed", tally.already);
  Count(counts, "no batch file", tally.missing);
  Count(counts, "refused", tally.refused);
  if (tally.skipped != 0) Count(counts, "no .BAT", tally.skipped);
  console.ColourPrintLine({counts, ".`7"});
  console.Write("Done...");
  console.ReadKey();
}

// Said in red; a key is awaited in the colour the text leaves (a break shows
// its ^C so, as at every key wait), then the colour is light grey again.
void Warn(Console& console, std::string_view text, std::string_view path) {
  console.ColourPrint({"`4", text, path});
  console.ReadKey();
  console.ColourPrint("`7");
}

}  // namespace

void QuickInstall(Console& console, Files& files, BatchDialect dialect) {
  console.ColourPrint("`3Main VADV path:`7 ");
  const std::string host_directory = EditLine(console, "C:\\VADV\\", 4, 60);
  console.LineBreak();
  const std::string host_list = HostBatchFile("doors.cfg", host_directory);
  if (!files.Exists(host_list)) {
    Warn(console, "Can't find doors.cfg!", "");
    return;
  }

  // A path or directory that the interpreter would read otherwise would make
  // every installed line fail: said once, before any door is asked.
  const std::string program_path = files.ProgramPath();
  if (!FitsBatchLine(program_path, BatchPlace::kProgram, dialect)) {
    Warn(console, "This program's path would change the batch line: ", program_path);
    return;
  }
  console.ColourPrint("`3Path to this program:`7 ");
  const std::string typed = EditLine(console, files.CurrentDirectory(), 4, 50);
  console.LineBreak();
  const std::optional<std::string> line_directory = LineDirectory(typed, files.CurrentDirectory());
  if (!line_directory) {
    Warn(console, "Not a full path: the batch file starts in the host's directory.", "");
    return;
  }
  const std::string& program_directory = *line_directory;
  if (!FitsBatchLine(program_directory, BatchPlace::kDirectory, dialect)) {
    Warn(console, "This directory would change the batch line: ", program_directory);
    return;
  }
  // The sysop may make it later; every start fails until then.
  if (!files.IsDirectory(program_directory)) {
    console.ColourPrintLine({"`4There is no directory ", program_directory, " yet.`7"});
    Warn(console, "`7Press a key...", "");
    console.LineBreak();
  }

  const std::string lines =
      InstallLines(program_directory, program_path, "<Name of the door here>");
  console.ColourPrintLine(
      "`0This will find out what doors you have installed and place the following");
  console.ColourPrintLine({"`0", lines.rfind("@CD", 0) == 0 ? "two" : "three",
                           " lines at the top of each batch file.`9"});
  console.ColourPrint(lines);
  // The lines leave each batch file where this program is.
  console.ColourPrintLine(
      lines.rfind("@CD", 0) == 0
          ? "`0The rest of each batch file then runs in this program's directory.`7"
          : "`0The rest of each batch file then runs in this program's drive and "
            "directory.`7");

  Tally tally;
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
      ++tally.skipped;
      Say(console, tally, door_name, Join({door_name, ": "}), "no .BAT in its command; skipped.");
      continue;
    }
    const std::string batch_path = HostBatchFile(*batch, host_directory);
    console.ColourPrint({"`2Add to ", batch_path, "  `0[`2Y`0/`2N`0]`2:`7 "});
    const char answer = console.AskYesNo();
    console.LineBreak();
    if (answer == 'Y') {
      Install(console, files, dialect, batch_path, door_name, program_directory, program_path,
              tally);
    }
  }
  files.Close(list, kDoorList.close);
  ShowTally(console, tally);
}

}  // namespace duvor
