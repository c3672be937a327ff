// The host's door list through the quick install: names and batch paths from
// its records, the refusal of names that an interpreter would read otherwise
// (for DOS and for cmd), and a whole quick install under each answered Y for
// every door, after which every batch file holds its old content or one pair
// of lines, for the first door naming it whose name fits, and its old content.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "commands/batch_text.h"
#include "commands/quick_install.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"
#include "usage/door_name.h"

using namespace duvor;  // NOLINT: a fuzz target of one function
namespace testing = duvor::testing;

namespace {

constexpr char kDirectory[] = "C:\\BBS\\COUNTER";
constexpr char kProgram[] = "C:\\BBS\\COUNTER\\DUVOR.EXE";
constexpr BatchDialect kDialects[] = {BatchDialect::kDos, BatchDialect::kWindowsCmd};

void CheckRecord(std::string_view record) {
  const std::string name = HostDoorName(record);
  if (name.size() > 32 || (!name.empty() && name.back() == ' ')) std::abort();
  if (const auto batch = HostBatchPath(record)) {
    if (batch->size() < 4 || batch->compare(batch->size() - 4, 4, ".BAT") != 0) std::abort();
  }
  const std::vector<std::string> words = SplitWords({name});
  // cmd refuses all that DOS refuses.
  if (DoorNameFitsBatchLine(name, BatchDialect::kWindowsCmd) == DoorNameFit::kFits &&
      DoorNameFitsBatchLine(name, BatchDialect::kDos) != DoorNameFit::kFits) {
    std::abort();
  }
  for (const BatchDialect dialect : kDialects) {
    const DoorNameFit fit = DoorNameFitsBatchLine(name, dialect);
    if ((fit == DoorNameFit::kNoWord) != words.empty()) std::abort();
    if (fit != DoorNameFit::kFits) continue;
    const std::string lines = InstallLines(kDirectory, kProgram, name);
    const std::string second = lines.substr(lines.rfind("\r\n", lines.size() - 3) + 2);
    if (second.size() < 2 || second.compare(second.size() - 2, 2, "\r\n") != 0) std::abort();
    const std::string command = second.substr(0, second.size() - 2);
    const std::string arguments = command.substr(command.find(' ') + 1);
    for (const char c : arguments) {
      if (BatchLineRefuses(static_cast<unsigned char>(c), BatchPlace::kArguments, dialect))
        std::abort();
    }
    // The interpreter turns %% into %: the counting run then gets the
    // door's own words.
    std::string passed;
    for (size_t i = 0; i < arguments.size(); ++i) {
      passed += arguments[i];
      if (arguments[i] == '%') ++i;
    }
    if (SplitWords({passed}) != words) std::abort();
    // ... and counts them: the entry takes no such words for the help.
    if (IsHelpRequest(SplitWords({passed}))) std::abort();
    // A file that begins with the lines is known to count the door.
    const auto counted = CountedDoor(lines + "old line\r\n", kProgram);
    if (!counted || *counted != BuildDoorName(words)) std::abort();
  }
}

// A whole quick install under `dialect`, every door answered Y.
void CheckInstall(const std::string& list, BatchDialect dialect) {
  testing::MemoryFileSystem fs;
  testing::MemoryLockPort lock;
  fs.directories = {"C:\\VADV"};
  fs.files["C:\\VADV\\doors.cfg"].content = list;
  const std::string old = "old line\r\n";
  std::map<std::string, std::string> expected;
  for (size_t at = 0; at + kHostRecordSize <= list.size(); at += kHostRecordSize) {
    const std::string_view record = std::string_view(list).substr(at, kHostRecordSize);
    const auto command = HostBatchPath(record);
    if (!command) continue;
    // Where the host finds it: a relative one in its directory.
    const std::string batch = HostBatchFile(*command, "C:\\VADV\\");
    if (expected.count(batch) == 0) {
      const size_t slash = batch.find_last_of("\\/");
      if (slash != std::string::npos) fs.directories.insert(batch.substr(0, slash));
      fs.files[batch].content = old;
      expected[batch] = old;
    }
    const std::string name = HostDoorName(record);
    if (expected[batch] == old && DoorNameFitsBatchLine(name, dialect) == DoorNameFit::kFits) {
      expected[batch] = InstallLines(kDirectory, kProgram, name) + old;
    }
  }
  Files files(fs, lock, fs);
  testing::FakeTerminal terminal;
  // A last key for the summary that a door not installed as asked brings.
  terminal.TypeKeys("\r\r" + std::string(list.size() / kHostRecordSize, 'y') + " ");
  Console console(terminal, testing::LeaveAtProgramEnd);
  testing::FatalStopCatcher catcher;
  try {
    QuickInstall(console, files, dialect);
  } catch (const testing::FatalStopped& stop) {
    if (stop.code != 100 || list.size() % kHostRecordSize == 0) std::abort();
  } catch (const testing::ScriptEnded&) {
    std::abort();
  }
  for (const auto& [batch, content] : expected) {
    if (fs.files[batch].content != content) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), std::min<size_t>(size, 74 * 8));
  for (size_t at = 0; at + kHostRecordSize <= list.size(); at += kHostRecordSize) {
    CheckRecord(std::string_view(list).substr(at, kHostRecordSize));
  }
  for (const BatchDialect dialect : kDialects) CheckInstall(list, dialect);
  return 0;
}
