#include "commands/quick_install.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/records.h"
#include <vector>

#include "tests/support/command_fixture.h"

namespace duvor {
namespace {

using testing::HostRecord;

using Lines = std::vector<std::string>;

constexpr char kHostList[] = "C:\\VADV\\doors.cfg";
constexpr char kInstalled[] =
    "@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE ";  // then the name and CR LF

class QuickInstallTest : public testing::CommandTest {
 protected:
  void SetUp() override {
    fs_.directories = {"C:\\VADV", "C:\\VADV\\DOORS"};
    fs_.files[kHostList].content = HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +
                                   HostRecord("LORD   ", "C:\\VADV\\DOORS\\LORD.BAT /N") +
                                   HostRecord("Space Trader", "c:\\vadv\\doors\\st.bat");
    for (const char* batch : {"ARENA.BAT", "LORD.BAT", "ST.BAT"}) {
      Batch(batch) = "cd \\doors\r\ngo.exe\r\nexit\r\n";
    }
  }

  std::string& Batch(const std::string& name) {
    return fs_.files["C:\\VADV\\DOORS\\" + name].content;
  }

  // Runs V: host path typed as `host_keys`, the program path taken as
  // offered, then `answers`.
  std::string Run(const std::string& host_keys, const std::string& answers) {
    terminal_.TypeKeys(host_keys);
    terminal_.Type("\r");
    terminal_.TypeKeys(answers);
    return Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); });
  }
};

TEST_F(QuickInstallTest, PutsTheTwoLinesAtTheTopOfEachConfirmedBatchFile) {
  EXPECT_EQ(Run("\r", "yNy"), "");
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Batch("LORD.BAT"), "cd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Batch("ST.BAT"), std::string(kInstalled) + "Space Trader\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Rows(), (Lines{
                        "Main VADV path: C:\\VADV\\",
                        "Path to this program: C:\\BBS\\COUNTER",
                        "This will find out what doors you have installed and place the following",
                        "two lines at the top of each batch file.",
                        "@CD C:\\BBS\\COUNTER",
                        "@C:\\BBS\\COUNTER\\DUVOR.EXE <Name of the door here>",
                        "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y",
                        "Add to C:\\VADV\\DOORS\\LORD.BAT  [Y/N]: N",
                        "Add to C:\\VADV\\DOORS\\ST.BAT  [Y/N]: Y",
                    }));
  // No work file, nothing but the three batch files changed.
  EXPECT_EQ(fs_.changes, (Lines{"replace C:\\VADV\\DOORS\\ARENA.BAT", "replace C:\\VADV\\DOORS\\ST.BAT"}));
}

TEST_F(QuickInstallTest, TheHostPathMayEndWithABackslashOrNot) {
  EXPECT_EQ(Run("\b\r", "yyy"), "");  // "C:\VADV" without its backslash
  // The name's trailing spaces are gone.
  EXPECT_EQ(Batch("LORD.BAT"), std::string(kInstalled) + "LORD\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
}

TEST_F(QuickInstallTest, AMissingDoorListIsSaidAndAKeyAwaited) {
  fs_.files.erase(kHostList);
  terminal_.Type("\r");
  terminal_.Type("\x1b[D");
  EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "");
  EXPECT_EQ(Rows(), (Lines{"Main VADV path: C:\\VADV\\", "Can't find doors.cfg!"}));
  EXPECT_TRUE(fs_.changes.empty());
}

TEST_F(QuickInstallTest, ARootDirectoryDefaultNeedsMoreThanEnter) {
  fs_.current_directory = "C:\\";
  terminal_.Type("\r");
  terminal_.Type("\r");  // 3 bytes: fewer than 4, ignored
  terminal_.TypeKeys("BBS\\\r");
  terminal_.TypeKeys("nnn");
  EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, BatchDialect::kDos); }), "");
  EXPECT_EQ(Rows()[1], "Path to this program: C:\\BBS\\");
  EXPECT_EQ(Rows()[4], "@CD C:\\BBS");  // the final backslash removed
}

TEST_F(QuickInstallTest, DoorsThatCannotBeInstalledAreLeftAsTheyAre) {
  fs_.files[kHostList].content =
      HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +   // installed already
      HostRecord("a|b", "C:\\VADV\\DOORS\\LORD.BAT") +      // would redirect the line
      HostRecord("Gone", "C:\\VADV\\DOORS\\GONE.BAT") +     // no such batch file
      HostRecord("Exe", "C:\\GAME.EXE") +                   // names no batch file
      HostRecord("100% Fun", "C:\\VADV\\DOORS\\ST.BAT");
  Batch("ARENA.BAT") = std::string(kInstalled) + "Arena\r\nrest\r\n";
  Batch("ST.BAT") = "";
  EXPECT_EQ(Run("\r", "yyyy"), "");
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\nrest\r\n");
  EXPECT_EQ(Batch("LORD.BAT"), "cd \\doors\r\ngo.exe\r\nexit\r\n");
  EXPECT_EQ(Batch("ST.BAT"), std::string(kInstalled) + "100%% Fun\r\n");  // only the two lines
  EXPECT_EQ(fs_.files.count("C:\\VADV\\DOORS\\GONE.BAT"), 0u);
  const Lines rows = Rows();
  EXPECT_EQ(rows[7], "Add to C:\\VADV\\DOORS\\LORD.BAT  [Y/N]: Y");
  EXPECT_EQ(rows[8], "Not installed: the door's name holds a byte that would change the batch line.");
  EXPECT_EQ(console_.screen().At(8, 0).attribute & 0x0F, 4);  // in red
  EXPECT_EQ(rows[10], "No .BAT in the command of Exe; skipped.");
  EXPECT_EQ(fs_.changes, Lines{"replace C:\\VADV\\DOORS\\ST.BAT"});
}

TEST_F(QuickInstallTest, BadHostFilesStopAtTheirPlace) {
  const struct {
    const char* what;
    std::string list;
    bool list_read_only, batch_read_only;
    std::string answers;
    std::string outcome;
    size_t questions;
    bool arena_installed;
  } cases[] = {
      {"read-only door list", "", true, false, "", "Runtime error 005 at 0006:0001.\r\n", 0, false},
      {"partial record", HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") + "part", false, false,
       "y", "Runtime error 100 at 0006:0003.\r\n", 1, true},
      {"read-only batch file", "", false, true, "y", "Runtime error 005 at 0006:0010.\r\n", 1, false},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    if (!c.list.empty()) fs_.files[kHostList].content = c.list;
    fs_.files[kHostList].read_only = c.list_read_only;
    fs_.files["C:\\VADV\\DOORS\\ARENA.BAT"].read_only = c.batch_read_only;
    EXPECT_EQ(Run("\r", c.answers), c.outcome) << c.what;
    size_t questions = 0;
    for (const std::string& row : Rows()) questions += row.rfind("Add to", 0) == 0;
    EXPECT_EQ(questions, c.questions) << c.what;
    EXPECT_EQ(Batch("ARENA.BAT").rfind("@CD", 0) == 0, c.arena_installed) << c.what;
  }
}

// Every file operation of V made to fail in turn: each batch file holds its
// old content or its new one.
TEST_F(QuickInstallTest, AFailureAtAnyStepLeavesEachBatchFileOldOrNew) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  for (int k = 1;; ++k) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    testing::FailingFileSystem failing(fs_);
    failing.fail_at = k;
    failing.replace_step = ReplaceStep::kSync;
    Files files(failing);
    testing::FakeTerminal terminal;
    terminal.TypeKeys("\r\ryny");
    Console console(terminal, testing::ThrowProgramEnded);
    const std::string outcome = Outcome([&] { QuickInstall(console, files, BatchDialect::kDos); });
    for (const auto& [batch, name] : {std::pair{"ARENA.BAT", "Arena"}, std::pair{"ST.BAT", "Space Trader"}}) {
      const std::string& content = Batch(batch);
      EXPECT_TRUE(content == old_batch || content == kInstalled + std::string(name) + "\r\n" + old_batch)
          << batch << " at failing call " << k;
    }
    if (outcome.empty()) {
      EXPECT_EQ(fs_.OpenHandles(), 0);
      break;
    }
    EXPECT_EQ(outcome.substr(0, 25), "Runtime error 162 at 0006") << k;
  }
}

}  // namespace
}  // namespace duvor
