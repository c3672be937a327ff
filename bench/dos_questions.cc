// QUEST.EXE, for bench/dos_console.sh: S (the specific reset) on the usage
// file in the current directory, drawn in text memory as DUVOR.EXE draws
// it, with every question answered N at once instead of through the BIOS
// keyboard, whose feed from KEYS.EXE (15 keys a timer tick) would set the
// pace. Writes "S: N us a question" to QUEST.TXT, timed by the BIOS clock
// over all of it, the reading of the doors' list included.

#include <cstdio>
#include <memory>
#include <string>

#include "commands/reset_commands.h"
#include "console/console.h"
#include "platform/dos/dos_call.h"
#include "platform/host.h"
#include "platform/process.h"
#include "usage/usage_file.h"

namespace {

using namespace duvor;  // NOLINT: a benchmark's own program

// The real screen; keys that are there at once, an N for every question.
class AnsweringTerminal : public Terminal {
 public:
  explicit AnsweringTerminal(Terminal& real) : real_(real) {}
  ScreenOutput Output() override { return real_.Output(); }
  ReadStatus Read(int, std::string* bytes) override {
    *bytes = "n";
    return ReadStatus::kData;
  }
  TerminalSize Size() override { return real_.Size(); }
  bool TakeBreak() override { return false; }
  bool TakeResize() override { return false; }
  void DiscardInput() override {}

 private:
  Terminal& real_;
};

class FixedClock : public Clock {
 public:
  CalendarDate Today() override { return {2026, 12, 25}; }
};

}  // namespace

int main(int, char**) {
  int code = 0;
  const std::unique_ptr<Terminal> real = OpenHostTerminal(&code);
  if (real == nullptr) return 1;
  AnsweringTerminal terminal(*real);
  FileSystem& fs = HostFileSystem();
  Files files(fs, HostLockPort(), HostStandardOutput());
  int64_t size = 0;
  Files::Handle handle = -1;
  if (fs.Open(kUsageFileName, OpenMode::kRead, &handle) != 0 || fs.Size(handle, &size) != 0)
    return 2;
  fs.Close(handle);
  const auto questions = static_cast<uint32_t>(size / kRecordSize);
  if (questions == 0) return 3;
  FixedClock clock;
  uint32_t ticks = 0;
  {
    Console console(terminal, [](int) {});
    const uint32_t start = dos::BiosTicks();
    ResetDoorByDoor(console, files, clock);
    ticks = dos::BiosTicks() - start;
  }
  char line[64];
  // The DOS runtime's snprintf takes %d, not %lu.
  std::snprintf(line, sizeof line, "S: %d us a question\r\n",
                static_cast<int>(ticks * 54925ul / questions));
  files.Replace("QUEST.TXT", std::string(line), /*durable=*/false,
                ReplacePlacesFrom({0x0009, 0x0001}));
  return 0;
}
