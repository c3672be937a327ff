#include "commands/reset_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/command_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/heap_room.h"
#include "tests/support/records.h"
#include "tests/support/sweep_console.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using testing::Lines;
using testing::Outcome;
using testing::Record;

constexpr char kTooManyLine[] = "duvor.dat holds more than 500 doors; nothing was changed.";

// The memory file system noting the calls on the usage file, each with how
// many bytes the terminal had been sent by then, so that a test sees whether
// anything reached the screen while the file was open (and locked). It can
// also make the file claim a size of its own, as a sparse file of millions
// of records would.
class WatchedFileSystem : public testing::MemoryFileSystem {
 public:
  explicit WatchedFileSystem(const testing::FakeTerminal& terminal) : terminal_(terminal) {}

  struct Call {
    std::string what;  // "open", "size", "read 144@0", "write 48@0", "replace", "close"
    size_t terminal_bytes;
  };
  std::vector<Call> calls;
  int64_t claimed_size = -1;  // what Size says, when not -1

  Lines CallNames() const {
    Lines names;
    for (const Call& call : calls) names.push_back(call.what);
    return names;
  }
  /// Whether the terminal was sent anything between an open and its close,
  /// or after an open that no close followed (a stop while the file was open).
  bool ShownWhileOpen() const {
    for (size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].what != "open") continue;
      size_t closed = terminal_.output.size();
      for (size_t j = i + 1; j < calls.size(); ++j) {
        if (calls[j].what == "close") {
          closed = calls[j].terminal_bytes;
          break;
        }
      }
      if (closed != calls[i].terminal_bytes) return true;
    }
    return false;
  }

  int OpenLocked(const Bytes& path, bool create, Handle* handle) override {
    Note("open");
    return MemoryFileSystem::OpenLocked(path, create, handle);
  }
  int Size(Handle handle, int64_t* size) override {
    Note("size");
    const int code = MemoryFileSystem::Size(handle, size);
    if (claimed_size >= 0) *size = claimed_size;
    return code;
  }
  int ReadAt(Handle handle, int64_t offset, char* buffer, size_t count, size_t* got) override {
    Note("read " + Span(count, offset));
    return MemoryFileSystem::ReadAt(handle, offset, buffer, count, got);
  }
  int WriteAt(Handle handle, int64_t offset, std::string_view data) override {
    Note("write " + Span(data.size(), offset));
    return MemoryFileSystem::WriteAt(handle, offset, data);
  }
  int Close(Handle handle) override {
    Note("close");
    return MemoryFileSystem::Close(handle);
  }
  ReplaceResult ReplaceWith(const Bytes& path, Content& content, bool durable) override {
    Note("replace");
    return MemoryFileSystem::ReplaceWith(path, content, durable);
  }

 private:
  static std::string Span(size_t count, int64_t offset) {
    return std::to_string(count) + "@" + std::to_string(offset);
  }
  void Note(std::string what) { calls.push_back({std::move(what), terminal_.output.size()}); }
  const testing::FakeTerminal& terminal_;
};

class ResetCommandsTest : public testing::CommandTest {
 protected:
  std::string& Usage() { return fs_.files[kUsageFileName].content; }
  void ThreeDoors() {
    Usage() = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
  }

  /// `count` records "DOOR 1", "DOOR 2", ... with uses 1, 2, ...
  static std::string Doors(int count) {
    std::string usage;
    usage.reserve(count * kRecordSize);
    for (int i = 1; i <= count; ++i) usage += Record("DOOR " + std::to_string(i), i);
    return usage;
  }
  /// Whether `usage` is Doors(count), record by record: a second copy of a
  /// 500-door file would not fit beside the first in a DOS test program.
  static bool IsDoors(const std::string& usage, int count) {
    if (usage.size() != count * kRecordSize) return false;
    for (int i = 1; i <= count; ++i) {
      if (usage.compare((i - 1) * kRecordSize, kRecordSize,
                        Record("DOOR " + std::to_string(i), i)) != 0) {
        return false;
      }
    }
    return true;
  }

  /// The usage file of the watched file system.
  std::string& Watched() { return watched_.files[kUsageFileName].content; }

  /// Runs command R, S or K on the watched file system.
  std::string Run(char command) {
    return Outcome([&] {
      if (command == 'R') ResetAllDoors(console_, watched_files_, clock_);
      if (command == 'S') ResetDoorByDoor(console_, watched_files_, clock_);
      if (command == 'K') KillDoors(console_, watched_files_);
    });
  }

  WatchedFileSystem watched_{terminal_};
  Files watched_files_{watched_, lock_, watched_};
};

TEST_F(ResetCommandsTest, WithoutAUsageFileROnlyWaitsAndSAndKShowNothing) {
  terminal_.Type("x");
  EXPECT_EQ(Outcome([&] { ResetAllDoors(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(), Lines{"Done..."});
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
  EXPECT_EQ(Rows(), Lines{"Done..."});
  EXPECT_TRUE(fs_.files.empty());
}

TEST_F(ResetCommandsTest, RResetsEveryDoorInPlaceAndWaitsForAKey) {
  ThreeDoors();
  std::string before = Usage();
  before[47] = 'Z';  // a byte behind the name stays
  Usage() = before;
  terminal_.Type("\x1b[D");  // any key ends the wait, an arrow too
  EXPECT_EQ(Outcome([&] { ResetAllDoors(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(),
            (Lines{"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader", "Done..."}));
  std::string expected = Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 0, "3/1/2024") +
                         Record("Space Trader", 0, "3/1/2024");
  expected[47] = 'Z';
  EXPECT_EQ(Usage(), expected);
  EXPECT_EQ(fs_.changes.size(), 3u);  // three records written in place
}

TEST_F(ResetCommandsTest, SResetsOnlyTheDoorsAnsweredY) {
  ThreeDoors();
  terminal_.TypeKeys("nYn");
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Rows(), (Lines{"Reset ARENA [Y/N]: N", "Reset MOTH [Y/N]: Y", "Resetting MOTH",
                           "Reset Space Trader [Y/N]: N"}));
  EXPECT_EQ(Usage(),
            Record("ARENA", 5) + Record("MOTH  ", 0, "3/1/2024") + Record("Space Trader", 9));
}

TEST_F(ResetCommandsTest, KRemovesTheDoorsAnsweredYInOneReplacement) {
  const struct {
    std::string answers;
    std::string after;
  } cases[] = {
      {"yny", Record("MOTH  ", 3)},
      {"yyy", ""},
      {"nnn", Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9)},
  };
  for (const auto& c : cases) {
    ThreeDoors();
    fs_.changes.clear();
    terminal_.TypeKeys(c.answers);
    EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
    EXPECT_EQ(Usage(), c.after) << c.answers;
    EXPECT_EQ(fs_.changes, Lines{"replace duvor.dat"});
  }
  EXPECT_EQ(Rows().back(), "Remove Space Trader [Y/N]: N");
}

TEST_F(ResetCommandsTest, KAndSApplyTheAnswersToTheFileAsItIsThen) {
  ThreeDoors();
  // While the sysop answers, other nodes count ARENA and MOTH and add a door.
  terminal_.Then([&] {
    Usage() =
        Record("ARENA", 6) + Record("MOTH  ", 4) + Record("Space Trader", 9) + Record("NEW", 1);
  });
  terminal_.TypeKeys("nyn");
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "");
  EXPECT_EQ(Usage(), Record("ARENA", 6) + Record("Space Trader", 9) + Record("NEW", 1));

  // S: the sysop resets ARENA; meanwhile Space Trader is removed elsewhere
  // and NEW is counted again; then the sysop answers Y for both.
  terminal_.Type("y");
  terminal_.Then([&] { Usage() = Record("ARENA", 0, "3/1/2024") + Record("NEW", 2); });
  terminal_.TypeKeys("yy");
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "");
  EXPECT_EQ(Usage(), Record("ARENA", 0, "3/1/2024") + Record("NEW", 0, "3/1/2024"));
  const Lines rows = Rows();
  EXPECT_EQ(rows[rows.size() - 4], "Reset Space Trader [Y/N]: Y");
  EXPECT_EQ(rows[rows.size() - 3], "Gone from the usage file meanwhile; nothing reset.");
}

TEST_F(ResetCommandsTest, KAndSTellCopiesOfOneNameApart) {
  // A file can hold copies of one name (a damaged file, or one put together
  // by hand): each copy is a door of its own, told by its order.
  const std::string a = "LONG NAME";
  const struct {
    char command;
    std::string usage;
    std::string keys;
    std::string after;
  } cases[] = {
      {'K', Record(a, 1) + Record(a, 2) + Record(a, 3), "nyn", Record(a, 1) + Record(a, 3)},
      {'K', Record(a, 1) + Record("B", 2) + Record(a, 3) + Record(a, 4), "nnyn",
       Record(a, 1) + Record("B", 2) + Record(a, 4)},
      {'K', Record(a, 1) + Record("B", 2) + Record(a, 3), "yyy", ""},
      {'S', Record(a, 1) + Record("B", 2) + Record(a, 3), "nny",
       Record(a, 1) + Record("B", 2) + Record(a, 0, "3/1/2024")},
  };
  for (const auto& c : cases) {
    Usage() = c.usage;
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Outcome([&] {
                if (c.command == 'K') KillDoors(console_, files_);
                if (c.command == 'S') ResetDoorByDoor(console_, files_, clock_);
              }),
              "")
        << c.command << " " << c.keys;
    EXPECT_EQ(Usage(), c.after) << c.command << " " << c.keys;
  }
}

TEST_F(ResetCommandsTest, ABreakDuringKChangesNothingAndDuringSKeepsWhatWasReset) {
  ThreeDoors();
  const std::string before = Usage();
  terminal_.TypeKeys("yy");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { KillDoors(console_, files_); }), "status 255");
  EXPECT_EQ(Usage(), before);
  EXPECT_EQ(Rows().back(), "Remove Space Trader [Y/N]: ^C");

  terminal_.TypeKeys("y");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { ResetDoorByDoor(console_, files_, clock_); }), "status 255");
  EXPECT_EQ(Usage(),
            Record("ARENA", 0, "3/1/2024") + Record("MOTH  ", 3) + Record("Space Trader", 9));
}

TEST_F(ResetCommandsTest, BadUsageFilesStopAtTheirPlace) {
  const std::string partial = Record("ARENA", 5) + "xyz";
  const struct {
    char command;
    std::string keys;
    std::string content;
    bool read_only;
    std::string outcome;
    std::string after;
  } cases[] = {
      {'R', "", partial, false, "Runtime error 100 at 0004:0003.\r\n",
       Record("ARENA", 0, "3/1/2024") + "xyz"},
      {'S', "y", partial, false, "Runtime error 100 at 0004:0013.\r\n",
       Record("ARENA", 0, "3/1/2024") + "xyz"},
      {'K', "y", partial, false, "Runtime error 100 at 0004:0023.\r\n", partial},
      {'R', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0001.\r\n",
       Record("ARENA", 5)},
      {'S', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0011.\r\n",
       Record("ARENA", 5)},
      {'K', "", Record("ARENA", 5), true, "Runtime error 005 at 0004:0021.\r\n",
       Record("ARENA", 5)},
  };
  for (const auto& c : cases) {
    Usage() = c.content;
    fs_.files[kUsageFileName].read_only = c.read_only;
    terminal_.TypeKeys(c.keys);
    const std::string outcome = Outcome([&] {
      if (c.command == 'R') ResetAllDoors(console_, files_, clock_);
      if (c.command == 'S') ResetDoorByDoor(console_, files_, clock_);
      if (c.command == 'K') KillDoors(console_, files_);
    });
    EXPECT_EQ(outcome, c.outcome) << c.command;
    EXPECT_EQ(Usage(), c.after) << c.command;
  }
}

// A sysop's terminal that stops reading (a frozen remote link) blocks the
// console's writes; while the usage file is open that would hold up every
// counting run on the other nodes.
TEST_F(ResetCommandsTest, NothingReachesTheTerminalWhileTheUsageFileIsOpen) {
  const std::string three = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
  const struct {
    char command;
    std::string keys;
    std::string content;
    std::string outcome;
    Lines rows;
    Lines calls;
  } cases[] = {
      {'R',
       "x",
       three,
       "",
       {"Resetting ARENA", "Resetting MOTH", "Resetting Space Trader", "Done..."},
       {"open", "size", "read 144@0", "write 48@0", "write 48@48", "write 48@96", "close"}},
      // A partial record after the whole ones: those are reset and shown,
      // and the read of the partial one stops the program.
      {'R',
       "",
       Record("ARENA", 5) + Record("MOTH  ", 3) + "xyz",
       "Runtime error 100 at 0004:0003.\r\n",
       {"Resetting ARENA", "Resetting MOTH"},
       {"open", "size", "read 96@0", "write 48@0", "write 48@48", "close"}},
      {'S',
       "yny",
       three,
       "",
       {"Reset ARENA [Y/N]: Y", "Resetting ARENA", "Reset MOTH [Y/N]: N",
        "Reset Space Trader [Y/N]: Y", "Resetting Space Trader"},
       {"open", "size", "read 144@0", "close", "open", "size", "read 144@0", "write 48@0", "close",
        "open", "size", "read 144@0", "write 48@96", "close"}},
      {'K',
       "yny",
       three,
       "",
       {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y"},
       // The answers are applied in two reads: a count of the records
       // kept, then the records; the file is closed before it is replaced.
       {"open", "size", "read 144@0", "close", "open", "size", "read 144@0", "read 144@0", "close",
        "replace"}},
  };
  for (const auto& c : cases) {
    Watched() = c.content;
    console_.ClearWindow();
    watched_.calls.clear();
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Run(c.command), c.outcome) << c.command;
    EXPECT_EQ(Rows(), c.rows) << c.command;
    EXPECT_EQ(watched_.CallNames(), c.calls) << c.command;
    EXPECT_FALSE(watched_.ShownWhileOpen()) << c.command;
  }
}

// The same limit as a counting run's: more than 500 records are refused
// before any question, nothing is read past the size and nothing changes.
// A huge sparse file is the same case; reading it whole would take gigabytes.
TEST_F(ResetCommandsTest, AUsageFileOfMoreThan500DoorsIsRefusedBeforeAnyQuestion) {
  const struct {
    int doors;  // the content is Doors(doors), or a record of ARENA when 0
    int64_t claimed_size;
    const char* what;
  } files[] = {
      {501, -1, "501 records"},
      {0, int64_t{1} << 40, "a terabyte"},
  };
  for (const auto& file : files) {
    for (const char command : {'R', 'S', 'K'}) {
      SCOPED_TRACE(std::string(1, command) + " on " + file.what);
      std::string().swap(Watched());  // freed first: two such files would not fit on DOS
      Watched() = file.doors != 0 ? Doors(file.doors) : Record("ARENA", 5);
      watched_.claimed_size = file.claimed_size;
      watched_.calls.clear();
      watched_.changes.clear();
      console_.ClearWindow();
      // It waits for a key, so that the sysop reads the line before the menu
      // clears the window.
      EXPECT_EQ(Run(command), "out of keys");
      EXPECT_EQ(Rows(), Lines{kTooManyLine});
      EXPECT_EQ(console_.screen().At(0, 0).attribute & 0x0F, 4);  // red
      EXPECT_EQ(watched_.CallNames(), (Lines{"open", "size", "close"}));
      EXPECT_EQ(watched_.OpenHandles(), 0);
      // Any key goes back to the menu.
      terminal_.Type("x");
      EXPECT_EQ(Run(command), "");
      EXPECT_TRUE(file.doors != 0 ? IsDoors(Watched(), file.doors)
                                  : Watched() == Record("ARENA", 5));
      EXPECT_TRUE(watched_.changes.empty());
    }
  }
}

TEST_F(ResetCommandsTest, FiveHundredDoorsAreStillTaken) {
  // The file, the records read from it and the file as it should become.
  if (!testing::HeapHolds(3 * 500 * kRecordSize)) {
    GTEST_SKIP() << "no room for three copies of 500 records";
  }
  std::string all_reset;
  for (int i = 1; i <= 500; ++i) all_reset += Record("DOOR " + std::to_string(i), 0, "3/1/2024");
  const std::string last_answered_y = std::string(499, 'n') + "y";
  const struct {
    char command;
    std::string keys;
    std::string content;
    std::string outcome;
    std::string after;
  } cases[] = {
      {'R', "x", Doors(500), "", all_reset},
      {'S', last_answered_y, Doors(500), "", Doors(499) + Record("DOOR 500", 0, "3/1/2024")},
      {'K', last_answered_y, Doors(500), "", Doors(499)},
      // 500 whole records and a partial one: a damaged file, not too many.
      {'R', "", Doors(500) + "xyz", "Runtime error 100 at 0004:0003.\r\n", all_reset + "xyz"},
  };
  for (const auto& c : cases) {
    Watched() = c.content;
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Run(c.command), c.outcome) << c.command;
    EXPECT_EQ(Watched(), c.after) << c.command;
  }
}

// Counting runs add no 501st door, but the file may be copied over meanwhile:
// the answers are then refused as a whole file of too many doors is.
TEST_F(ResetCommandsTest, AFileGrownPast500DuringTheQuestionsIsLeftAlone) {
  const struct {
    char command;
    std::string keys;
    Lines rows;
  } cases[] = {
      {'S', "y", {"Reset ARENA [Y/N]: Y", kTooManyLine}},
      {'K',
       "yny",
       {"Remove ARENA [Y/N]: Y", "Remove MOTH [Y/N]: N", "Remove Space Trader [Y/N]: Y",
        kTooManyLine}},
  };
  for (const auto& c : cases) {
    Watched() = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
    console_.ClearWindow();
    watched_.changes.clear();
    terminal_.Then([&] { Watched() = Doors(501); });
    terminal_.TypeKeys(c.keys);
    EXPECT_EQ(Run(c.command), "out of keys") << c.command;  // waiting after the red line
    EXPECT_EQ(Rows(), c.rows) << c.command;
    EXPECT_TRUE(IsDoors(Watched(), 501)) << c.command;
    EXPECT_TRUE(watched_.changes.empty()) << c.command;
    EXPECT_EQ(watched_.OpenHandles(), 0) << c.command;
  }
}

// Every file operation of K made to fail in turn: the usage file holds the
// old records or the new ones, never a mix or a shortened file.
TEST_F(ResetCommandsTest, AFailureAtAnyStepOfKLeavesTheOldOrTheNewFile) {
  const std::string before = Record("ARENA", 5) + Record("MOTH  ", 3) + Record("Space Trader", 9);
  const std::string after = Record("MOTH  ", 3);
  testing::SweepConsole sweep;
  const int calls = testing::FailEachCallInTurn(
      [&](testing::MemoryFileSystem& memory) { memory.files[kUsageFileName].content = before; },
      [&](Files& files) { KillDoors(sweep.Start("yny"), files); },
      [&](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
        const std::string& usage = memory.files[kUsageFileName].content;
        EXPECT_TRUE(usage == before || usage == after);
        if (!run.failed) {
          EXPECT_EQ(usage, after);
        }
      },
      {.code = 162, .replace_step = ReplaceStep::kRename});
  EXPECT_GE(calls, 8);
}

}  // namespace
}  // namespace duvor
