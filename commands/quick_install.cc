#include "commands/quick_install.h"

#include <array>
#include <optional>
#include <string>

#include "commands/batch_text.h"
#include "console/line_editor.h"
#include "platform/error_codes.h"
#include "platform/fail_sites.h"

namespace duvor {
namespace {

std::string ReadWholeFile(Files& files, const std::string& path) {
  const Files::Handle handle = files.Open(path, OpenMode::kRead, sites::kInstallBatchOpen);
  std::string content(static_cast<size_t>(files.Size(handle, sites::kInstallBatchSize)), '\0');
  content.resize(files.ReadSome(handle, 0, content.data(), content.size(), sites::kInstallBatchRead));
  files.Close(handle, sites::kInstallBatchClose);
  return content;
}

// One confirmed door: its batch file gets the two lines unless it has them.
void Install(Console& console, Files& files, const std::string& batch_path,
             const std::string& door_name, const std::string& program_directory,
             const std::string& program_path) {
  if (!DoorNameFitsBatchLine(door_name)) {
    console.ColourPrintLine(
        "`4Not installed: the door's name holds a byte that would change the batch line.`7");
    return;
  }
  if (!files.Exists(batch_path)) return;
  const std::string lines = InstallLines(program_directory, program_path, door_name);
  const std::string old_content = ReadWholeFile(files, batch_path);
  if (old_content.rfind(lines, 0) == 0) return;  // installed before: counting twice would be wrong
  files.Replace(batch_path, lines + CopyTextLines(old_content), /*durable=*/true,
                sites::kInstallBatchReplace);
}

}  // namespace

void QuickInstall(Console& console, Files& files, BatchDialect dialect) {
  (void)dialect;  // TODO(batch dialect): the set of refused bytes per interpreter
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

  console.ColourPrint("`3Path to this program:`7 ");
  std::string program_directory = EditLine(console, files.CurrentDirectory(), 4, 50);
  console.LineBreak();
  if (program_directory.back() == '\\') program_directory.pop_back();
  const std::string program_path = files.ProgramPath();

  console.ColourPrintLine(
      "`0This will find out what doors you have installed and place the following");
  console.ColourPrintLine("`0two lines at the top of each batch file.");
  console.ColourPrintLine("`9@CD " + program_directory);
  console.ColourPrintLine("`9@" + program_path + " <Name of the door here>`7");

  const Files::Handle list = files.Open(host_list, OpenMode::kReadWrite, sites::kInstallListOpen);
  const int64_t size = files.Size(list, sites::kInstallListSize);
  const auto record_size = static_cast<int64_t>(kHostRecordSize);
  for (int64_t at = 0; at < size; at += record_size) {
    std::array<char, kHostRecordSize> record;
    files.ReadRecord(list, at, record.data(), record.size(), sites::kInstallListRead);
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
    if (answer == 'Y') Install(console, files, *batch_path, door_name, program_directory, program_path);
  }
  files.Close(list, sites::kInstallListClose);
}

}  // namespace duvor
