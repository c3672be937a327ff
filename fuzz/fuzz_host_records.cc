// The host's door list through the quick install: names and batch paths from
// its records, the refusal of names that would change the batch line, and a
// whole quick install answered Y for every door, after which every batch file
// holds its old content or the two lines and its old content.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "commands/batch_text.h"
#include "commands/quick_install.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "usage/door_name.h"

using namespace duvor;  // NOLINT: a fuzz target of one function
namespace testing = duvor::testing;

namespace {

void CheckRecord(std::string_view record) {
  const std::string name = HostDoorName(record);
  if (name.size() > 32 || (!name.empty() && name.back() == ' ')) std::abort();
  if (const auto batch = HostBatchPath(record)) {
    if (batch->size() < 4 || batch->compare(batch->size() - 4, 4, ".BAT") != 0) std::abort();
  }
  if (!DoorNameFitsBatchLine(name)) return;
  const std::string lines = InstallLines("C:\\BBS", "C:\\BBS\\DUVOR.EXE", name);
  const std::string second = lines.substr(lines.find("\r\n") + 2);
  const std::string command = second.substr(0, second.size() - 2);
  if (second.size() < 2 || second.compare(second.size() - 2, 2, "\r\n") != 0) std::abort();
  if (command.find_first_of(std::string("\r\n\x1A\0|<>", 8)) != std::string::npos) std::abort();
  // The batch processor turns %% into %: the counting run then gets the
  // door's own words.
  std::string arguments = command.substr(command.find(' ') + 1);
  std::string passed;
  for (size_t i = 0; i < arguments.size(); ++i) {
    passed += arguments[i];
    if (arguments[i] == '%') ++i;
  }
  if (SplitWords({passed}) != SplitWords({name})) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), std::min<size_t>(size, 74 * 8));
  for (size_t at = 0; at + kHostRecordSize <= list.size(); at += kHostRecordSize) {
    CheckRecord(std::string_view(list).substr(at, kHostRecordSize));
  }

  testing::MemoryFileSystem fs;
  fs.directories = {"C:\\VADV"};
  fs.files["C:\\VADV\\doors.cfg"].content = list;
  std::map<std::string, std::string> before;
  for (size_t at = 0; at + kHostRecordSize <= list.size(); at += kHostRecordSize) {
    if (const auto batch = HostBatchPath(std::string_view(list).substr(at, kHostRecordSize))) {
      const size_t slash = batch->find_last_of("\\/");
      if (slash != std::string::npos) fs.directories.insert(batch->substr(0, slash));
      fs.files[*batch].content = "old line\r\n";
      before[*batch] = "old line\r\n";
    }
  }
  Files files(fs);
  testing::FakeTerminal terminal;
  terminal.TypeKeys("\r\r" + std::string(list.size() / kHostRecordSize, 'y'));
  Console console(terminal, testing::ThrowProgramEnded);
  testing::FatalStopCatcher catcher;
  try {
    QuickInstall(console, files, BatchDialect::kDos);
  } catch (const testing::FatalStopped& stop) {
    if (stop.code != 100 || list.size() % kHostRecordSize == 0) std::abort();
  } catch (const testing::ScriptEnded&) {
    std::abort();
  }
  for (const auto& [batch, old] : before) {
    const std::string& now = fs.files[batch].content;
    if (now != old && (now.size() < old.size() || now.compare(now.size() - old.size(), old.size(), old) != 0 ||
                       now.compare(0, 4, "@CD ") != 0)) {
      std::abort();
    }
  }
  return 0;
}
