#include "commands/quick_install.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/batch_text.h"
#include "tests/support/command_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/records.h"
#include "tests/support/sweep_console.h"

namespace duvor {
namespace {

using testing::HostRecord;
using testing::Outcome;

using Lines = std::vector<std::string>;

constexpr char kHostList[] = "C:\\VADV\\doors.cfg";
constexpr char kInstalled[] =
    "@CD C:\\BBS\\COUNTER\r\n@C:\\BBS\\COUNTER\\DUVOR.EXE ";  // then the name and CR LF

class QuickInstallTest : public testing::CommandTest {
 protected:
  void SetUp() override { Board(fs_); }

  // The host's directories, its door list and three batch files.
  static void Board(testing::MemoryFileSystem& fs) {
    fs.directories = {"C:\\VADV", "C:\\VADV\\DOORS"};
    fs.files[kHostList].content = HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +
                                  HostRecord("LORD   ", "C:\\VADV\\DOORS\\LORD.BAT /N") +
                                  HostRecord("Space Trader", "c:\\vadv\\doors\\st.bat");
    for (const char* batch : {"ARENA.BAT", "LORD.BAT", "ST.BAT"}) {
      fs.files[std::string("C:\\VADV\\DOORS\\") + batch].content = "cd \\doors\r\ngo.exe\r\nexit\r\n";
    }
  }

  std::string& Batch(const std::string& name) {
    return fs_.files["C:\\VADV\\DOORS\\" + name].content;
  }

  // Runs V: host path typed as `host_keys`, the program path taken as
  // offered, then `answers`.
  std::string Run(const std::string& host_keys, const std::string& answers,
                  BatchDialect dialect = BatchDialect::kDos) {
    terminal_.TypeKeys(host_keys);
    terminal_.Type("\r");
    terminal_.TypeKeys(answers);
    return Outcome([&] { QuickInstall(console_, files_, dialect); });
  }

  bool Red(size_t row) { return (console_.screen().At(static_cast<int>(row), 0).attribute & 0x0F) == 4; }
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
  EXPECT_TRUE(Red(8));
  EXPECT_EQ(rows[10], "No .BAT in the command of Exe; skipped.");
  EXPECT_EQ(fs_.changes, Lines{"replace C:\\VADV\\DOORS\\ST.BAT"});
}

// The same door list under each interpreter: a name goes in only where its
// interpreter reads it as written.
TEST_F(QuickInstallTest, EachInterpreterGetsOnlyTheNamesItReadsAsWritten) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  const struct {
    BatchDialect dialect;
    bool tom_and_jerry, hi;
  } cases[] = {{BatchDialect::kDos, true, true}, {BatchDialect::kWindowsCmd, false, false}};
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.files[kHostList].content = HostRecord("Tom & Jerry", "c:\\vadv\\doors\\arena.bat") +
                                   HostRecord("Trade (2002)", "C:\\VADV\\DOORS\\LORD.BAT") +
                                   HostRecord("Hi!", "c:\\vadv\\doors\\st.bat");
    EXPECT_EQ(Run("\r", "yyy", c.dialect), "");
    const auto installed = [&](const char* batch, const std::string& name, bool yes) {
      EXPECT_EQ(Batch(batch), yes ? kInstalled + name + "\r\n" + old_batch : old_batch)
          << batch << " dialect " << static_cast<int>(c.dialect);
    };
    installed("ARENA.BAT", "Tom & Jerry", c.tom_and_jerry);
    installed("LORD.BAT", "Trade (2002)", true);
    installed("ST.BAT", "Hi!", c.hi);
    size_t refusals = 0;
    for (const std::string& row : Rows()) refusals += row.rfind("Not installed: the door's name holds a byte", 0) == 0;
    EXPECT_EQ(refusals, c.tom_and_jerry ? 0u : 2u);
  }
}

// A program path or directory that would change the line is said once in
// red, before any door is asked; a key is awaited and nothing changes.
TEST_F(QuickInstallTest, APathTheLineCannotHoldIsSaidBeforeAnyDoor) {
  const struct {
    const char* program_path;
    const char* current_directory;
    BatchDialect dialect;
    std::vector<std::string> rows;  // the last one red
  } cases[] = {
      {"C:\\My BBS\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kDos,
       {"Main VADV path: C:\\VADV\\", "This program's path would change the batch line: C:\\My BBS\\DUVOR.EXE"}},
      {"/srv/bbs/caf?/duvor", "C:\\BBS\\COUNTER", BatchDialect::kDos,
       {"Main VADV path: C:\\VADV\\", "This program's path would change the batch line: /srv/bbs/caf?/duvor"}},
      {"C:\\TOM&JERRY\\DUVOR.EXE", "C:\\BBS\\COUNTER", BatchDialect::kWindowsCmd,
       {"Main VADV path: C:\\VADV\\", "This program's path would change the batch line: C:\\TOM&JERRY\\DUVOR.EXE"}},
      {"C:\\BBS\\DUVOR.EXE", "C:\\TOM&JERRY", BatchDialect::kWindowsCmd,
       {"Main VADV path: C:\\VADV\\", "Path to this program: C:\\TOM&JERRY",
        "This directory would change the batch line: C:\\TOM&JERRY"}},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.program_path = c.program_path;
    fs_.current_directory = c.current_directory;
    terminal_.Type("\r");
    if (c.rows.size() == 3) terminal_.Type("\r");
    std::vector<std::string> shown_while_waiting;
    terminal_.Then([&] { shown_while_waiting = Rows(); });
    terminal_.Type("y");  // a key, not an answer
    EXPECT_EQ(Outcome([&] { QuickInstall(console_, files_, c.dialect); }), "") << c.program_path;
    EXPECT_EQ(shown_while_waiting, c.rows) << c.program_path;
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_TRUE(Red(c.rows.size() - 1)) << c.program_path;
    EXPECT_TRUE(fs_.changes.empty()) << c.program_path;
  }
  // The same paths where the interpreter reads them as written.
  for (const auto& [program_path, directory] :
       {std::pair{"C:\\TOM&JERRY\\DUVOR.EXE", "C:\\BBS\\COUNTER"}, std::pair{"C:\\BBS\\DUVOR.EXE", "C:\\TOM&JERRY"}}) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    fs_.program_path = program_path;
    fs_.current_directory = directory;
    EXPECT_EQ(Run("\r", "ynn"), "");
    EXPECT_EQ(Batch("ARENA.BAT").rfind(InstallLines(directory, program_path, "Arena"), 0), 0u) << program_path;
  }
}

// Each door that is not installed says why in red, and its batch file stays.
TEST_F(QuickInstallTest, EachDoorNotInstalledSaysWhy) {
  const std::string old_batch = "cd \\doors\r\ngo.exe\r\nexit\r\n";
  const struct {
    const char* what;
    std::string name;
    std::string batch;  // ARENA.BAT before
    std::string row;    // "" for none
  } cases[] = {
      {"all spaces", "    ", old_batch,
       "Not installed: the name holds no word, so the line would start the sysop menu."},
      {"no word", " \t\x01", old_batch,
       "Not installed: the name holds no word, so the line would start the sysop menu."},
      {"a pipe", "a|b", old_batch, "Not installed: the door's name holds a byte that would change the batch line."},
      {"counts another door", "Second", kInstalled + std::string("Space   Trader\r\n") + old_batch,
       "Not installed: this batch file counts Space Trader already."},
      {"counts this door already", "arena", kInstalled + std::string("ARENA\r\n") + old_batch, ""},
  };
  for (const auto& c : cases) {
    fs_ = testing::MemoryFileSystem();
    SetUp();
    console_.ClearWindow();
    fs_.files[kHostList].content = HostRecord(c.name, "c:\\vadv\\doors\\arena.bat");
    Batch("ARENA.BAT") = c.batch;
    EXPECT_EQ(Run("\r", "y"), "") << c.what;
    EXPECT_EQ(Batch("ARENA.BAT"), c.batch) << c.what;
    EXPECT_TRUE(fs_.changes.empty()) << c.what;
    const std::vector<std::string> rows = Rows();
    ASSERT_GE(rows.size(), 7u) << c.what;
    EXPECT_EQ(rows[6], "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y") << c.what;
    if (c.row.empty()) {
      EXPECT_EQ(rows.size(), 7u) << c.what;
    } else {
      ASSERT_EQ(rows.size(), 8u) << c.what;
      EXPECT_EQ(rows[7], c.row) << c.what;
      EXPECT_TRUE(Red(7)) << c.what;
    }
  }
}

// Two doors whose commands name one batch file: only the first gets the
// lines, and the second names the door the file counts.
TEST_F(QuickInstallTest, ABatchFileNamedByTwoDoorsCountsTheFirst) {
  fs_.files[kHostList].content = HostRecord("Arena", "c:\\vadv\\doors\\arena.bat") +
                                 HostRecord("Arena Again", "C:\\VADV\\DOORS\\ARENA.BAT /X") +
                                 HostRecord("ARENA", "c:\\vadv\\doors\\Arena.Bat");
  EXPECT_EQ(Run("\r", "yyy"), "");
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\ncd \\doors\r\ngo.exe\r\nexit\r\n");
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 10u);
  EXPECT_EQ(rows[7], "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y");
  EXPECT_EQ(rows[8], "Not installed: this batch file counts Arena already.");
  EXPECT_TRUE(Red(8));
  EXPECT_EQ(rows[9], "Add to C:\\VADV\\DOORS\\ARENA.BAT  [Y/N]: Y");  // the same door: nothing to say
  EXPECT_EQ(fs_.changes, Lines{"replace C:\\VADV\\DOORS\\ARENA.BAT"});
}

// The old text ends at its Ctrl-Z, as the interpreter reads it.
TEST_F(QuickInstallTest, WhatFollowsCtrlZIsNotWrittenBack) {
  Batch("ARENA.BAT") = std::string("go.exe\r\nexit\x1a" "junk\0\r\n", 20);
  EXPECT_EQ(Run("\r", "ynn"), "");
  EXPECT_EQ(Batch("ARENA.BAT"), std::string(kInstalled) + "Arena\r\ngo.exe\r\nexit\r\n");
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
  testing::SweepConsole sweep;
  testing::FailEachCallInTurn(
      Board,
      [&](Files& files) { QuickInstall(sweep.Start("\r\ryny"), files, BatchDialect::kDos); },
      [&](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
        for (const auto& [batch, name] : {std::pair{"ARENA.BAT", "Arena"}, std::pair{"ST.BAT", "Space Trader"}}) {
          const std::string& content = memory.files[std::string("C:\\VADV\\DOORS\\") + batch].content;
          EXPECT_TRUE(content == old_batch || content == kInstalled + std::string(name) + "\r\n" + old_batch)
              << batch;
        }
        if (run.failed) {
          EXPECT_EQ(run.outcome.substr(0, 25), "Runtime error 162 at 0006");
        }
      },
      {.code = 162, .replace_step = ReplaceStep::kSync});
}

}  // namespace
}  // namespace duvor
