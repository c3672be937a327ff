#include "app/program.h"

#include "app/sysop_mode.h"
#include "commands/batch_text.h"
#include "files/files.h"
#include "usage/counting_run.h"
#include "usage/door_name.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

constexpr std::string_view kHelp =
    "duvor " DUVOR_VERSION
    ": counts the starts of a bulletin board's doors and keeps a\r\n"
    "ranked usage report for its callers.\r\n"
    "\r\n"
    "  duvor NAME OF DOOR   counts one start of that door; its batch file runs this\r\n"
    "  duvor                the sysop's menu: V puts the counting lines into the\r\n"
    "                       doors' batch files, D names the report file\r\n"
    "  duvor /?             this text (also --help and --version)\r\n"
    "\r\n"
    "To install: run duvor in the directory that is to hold its files, press D\r\n"
    "for the report file, then V and answer for each door.\r\n"
    "The manual: \"man duvor\" on Linux; elsewhere DUVOR.DOC beside the program.\r\n";

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, const Platform& platform) {
  const std::vector<std::string> words = SplitWords(arguments);
  Files files(platform.file_system, platform.lock_port, platform.standard_output);
  // The quick install names no door so (IsHelpRequest), and the words go
  // nowhere near the host's files.
  if (IsHelpRequest(words)) {
    files.WriteStandardOutput(kHelp, places::kHelpOutput);
    return 0;
  }
  if (!words.empty()) return CountingRun(files, platform.clock, words);

  return RunSysopMode(files, platform);
}

}  // namespace duvor
