#include "commands/output_file.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/command_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/sweep_console.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using testing::Outcome;

class OutputFileTest : public testing::CommandTest {
 protected:
  std::string Run(const std::string& keys) {
    terminal_.TypeKeys(keys);
    return Outcome([&] { DefineOutputFile(console_, files_); });
  }
};

TEST_F(OutputFileTest, StartsFromTheStoredPathOrTheDefault) {
  const struct {
    const char* what;
    bool exists;
    std::string config;
    std::string keys;
    std::string stored;
    std::string row;
  } cases[] = {
      {"first use: the default", false, "", "\r", "C:\\VA\\TXT\\DOORFREQ.TXT\r\n",
       "Filename: C:\\VA\\TXT\\DOORFREQ.TXT"},
      {"later: the stored path", true, "D:\\REPORT.TXT\r\nsecond line\r\n", "\b\b\bANS\r",
       "D:\\REPORT.ANS\r\n", "Filename: D:\\REPORT.ANS"},
      {"an empty file: an empty start", true, "", "ab\rcd\r", "abcd\r\n", "Filename: abcd"},
      {"the maximum is 68", false, "", std::string(60, 'x') + "\r", "C:\\VA\\TXT\\DOORFREQ.TXT" +
       std::string(46, 'x') + "\r\n", "Filename: C:\\VA\\TXT\\DOORFREQ.TXT" + std::string(46, 'x')},
  };
  for (const auto& c : cases) {
    fs_.files.clear();
    if (c.exists) fs_.files[kConfigFileName].content = c.config;
    console_.ClearWindow();
    EXPECT_EQ(Run(c.keys), "") << c.what;
    EXPECT_EQ(fs_.files[kConfigFileName].content, c.stored) << c.what;
    EXPECT_EQ(Rows(), std::vector<std::string>{c.row}) << c.what;
  }
}

TEST_F(OutputFileTest, APathToTheProgramsOwnFilesIsAskedForAgain) {
  // Case and separators aside, or before the usage file exists: the next
  // counting run would otherwise write the report over it, or the next door
  // start would run the report as the program.
  for (const std::string refused : {"DUVOR.DAT", "duvor.dat", "Duvor.Cfg", "c:\\bbs\\counter\\duvor.exe"}) {
    fs_.files.clear();
    fs_.changes.clear();
    console_.ClearWindow();
    EXPECT_EQ(Run(std::string(22, '\b') + refused + "\r" + std::string(refused.size(), '\b') + "R.TXT\r"), "")
        << refused;
    EXPECT_EQ(fs_.files[kConfigFileName].content, "R.TXT\r\n") << refused;
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Filename: " + refused,
                          "That is duvor.dat, duvor.cfg or the program; the report needs its own file.",
                          "Filename: R.TXT"}))
        << refused;
    EXPECT_EQ(console_.screen().At(1, 0).attribute & 0x0F, 4) << "the refusal is red";
  }
}

TEST_F(OutputFileTest, ABreakDuringTheInputKeepsTheStoredPath) {
  fs_.files[kConfigFileName].content = "OLD.TXT\r\n";
  terminal_.TypeKeys("\b\b\bNEW");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { DefineOutputFile(console_, files_); }), "status 255");
  EXPECT_EQ(fs_.files[kConfigFileName].content, "OLD.TXT\r\n");
  EXPECT_TRUE(fs_.changes.empty());
}

TEST_F(OutputFileTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  testing::SweepConsole sweep;
  const int calls = testing::FailEachCallInTurn(
      [](testing::MemoryFileSystem& memory) { memory.files[kConfigFileName].content = "OLD.TXT\r\n"; },
      [&](Files& files) { DefineOutputFile(sweep.Start("\b\b\bNEW\r"), files); },
      [](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
        const std::string& config = memory.files[kConfigFileName].content;
        EXPECT_TRUE(config == "OLD.TXT\r\n" || config == "OLD.NEW\r\n");
        if (run.failed) {
          EXPECT_EQ(run.outcome.substr(0, 25), "Runtime error 101 at 0005");
        } else {
          EXPECT_EQ(config, "OLD.NEW\r\n");
        }
      },
      {.code = 101});
  EXPECT_EQ(calls, 4) << "open, read, close, replace";
}

}  // namespace
}  // namespace duvor
