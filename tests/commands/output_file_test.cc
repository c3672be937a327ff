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
  // The default path lies in C:\VA\TXT, so accepting it brings no notice about a directory that is
  // not there.
  void SetUp() override { fs_.directories = {"C:\\VA\\TXT", "D:\\"}; }

  // Gives back how the call ended as text: empty for a normal return, otherwise a status or a
  // runtime error.
  std::string Run(const std::string& keys) {
    terminal_.TypeKeys(keys);
    return Outcome([&] { DefineOutputFile(console_, files_); });
  }
};

TEST_F(OutputFileTest, StartsFromTheStoredPathOrTheDefault) {
  // The default is 22 bytes long, so of the 60 typed bytes 46 fit into the maximum of 68 and the
  // other 14 are dropped. In the row with an empty file the first Enter comes after two bytes and
  // does not end the input; the text goes on to "abcd".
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
      {"the maximum is 68", false, "", std::string(60, 'x') + "\r",
       "C:\\VA\\TXT\\DOORFREQ.TXT" + std::string(46, 'x') + "\r\n",
       "Filename: C:\\VA\\TXT\\DOORFREQ.TXT" + std::string(46, 'x')},
  };
  for (const auto& c : cases) {
    fs_.files.clear();
    // Indexing creates the entry, so it must not happen for a first use: a file that exists but is
    // empty starts the input empty instead of with the default.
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
  for (const std::string refused :
       {"DUVOR.DAT", "duvor.dat", "Duvor.Cfg", "c:\\bbs\\counter\\duvor.exe"}) {
    fs_.files.clear();
    fs_.changes.clear();
    console_.ClearWindow();
    // 22 backspaces remove the default. The refused path is offered again for editing, so it has
    // to be deleted by its own length before R.TXT.
    EXPECT_EQ(
        Run(std::string(22, '\b') + refused + "\r" + std::string(refused.size(), '\b') + "R.TXT\r"),
        "")
        << refused;
    EXPECT_EQ(fs_.files[kConfigFileName].content, "R.TXT\r\n") << refused;
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{
                  "Filename: " + refused,
                  "That is duvor.dat, duvor.cfg or the program; the report needs its own file.",
                  "Filename: R.TXT"}))
        << refused;
    // The low four bits of the attribute are the text colour, and 4 is red.
    EXPECT_EQ(console_.screen().At(1, 0).attribute & 0x0F, 4) << "the refusal is red";
  }
}

// A path that names a directory, or ends in a separator, can never be the
// report file: stored, every door start would stop at the report. It is
// refused in red and asked for again, the typed path offered, so that the
// file's name can be added to it; nothing is stored until then.
TEST_F(OutputFileTest, APathThatNamesADirectoryIsAskedForAgain) {
  const struct {
    std::string typed;
    std::string then;  // keys at the second input, which offers `typed`
    std::string stored;
  } cases[] = {
      {"C:\\VA\\TXT", "\\R.TXT", "C:\\VA\\TXT\\R.TXT"},
      {"c:/va/txt", "/R.TXT", "c:/va/txt/R.TXT"},
      {"C:\\VA\\TXT\\", "R.TXT", "C:\\VA\\TXT\\R.TXT"},
      // The current directory, and one not there yet: neither is a file.
      {"C:\\BBS\\COUNTER", "\\R.TXT", "C:\\BBS\\COUNTER\\R.TXT"},
      {"C:\\NEW\\", std::string(7, '\b') + "R.TXT", "R.TXT"},
  };
  // Outside the loop: a script step that a faulty run leaves behind runs in
  // the next case.
  std::string before_second_input;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs_.files.clear();
    fs_.files[kConfigFileName].content = "OLD.TXT\r\n";
    fs_.changes.clear();
    console_.ClearWindow();
    before_second_input.clear();
    terminal_.TypeKeys("\b\b\b\b\b\b\b" + c.typed + "\r");
    terminal_.Then([&] { before_second_input = fs_.files[kConfigFileName].content; });
    EXPECT_EQ(Run(c.then + "\r"), "");
    EXPECT_EQ(before_second_input, "OLD.TXT\r\n") << "nothing stored while refused";
    EXPECT_EQ(fs_.files[kConfigFileName].content, c.stored + "\r\n");
    EXPECT_EQ(fs_.changes, std::vector<std::string>{"replace duvor.cfg"});
    EXPECT_EQ(Rows(), (std::vector<std::string>{
                          "Filename: " + c.typed,
                          "That is a directory; the report needs a file's name in it.",
                          "Filename: " + c.stored}));
    EXPECT_EQ(console_.screen().At(1, 0).attribute & 0x0F, 4) << "the refusal is red";
  }
  // Left by the break key while asked again: the stored path stays.
  fs_.files[kConfigFileName].content = "OLD.TXT\r\n";
  terminal_.TypeKeys("\b\b\b\b\b\b\bC:\\VA\\TXT\r");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { DefineOutputFile(console_, files_); }), "status 255");
  EXPECT_EQ(fs_.files[kConfigFileName].content, "OLD.TXT\r\n");
}

// A directory that does not exist is said in red, and a key awaited; the
// path is kept all the same, for the sysop may make the directory later.
TEST_F(OutputFileTest, AMissingDirectoryIsSaidAndThePathKept) {
  const struct {
    const char* path;
    // A root is named with its backslash, as E:\, other directories without one. R.TXT names no
    // directory and brings no notice.
    const char* directory;  // said missing; nullptr when it is there
  } cases[] = {
      {"C:\\VA\\NEW\\DOORFREQ.TXT", "C:\\VA\\NEW"},
      {"E:\\R.TXT", "E:\\"},
      {"D:\\R.TXT", nullptr},
      {"C:\\VA\\TXT\\R.TXT", nullptr},
      {"R.TXT", nullptr},
  };
  for (const auto& c : cases) {
    fs_.files.clear();
    console_.ClearWindow();
    terminal_.TypeKeys(std::string(22, '\b') + c.path + "\r");
    std::vector<std::string> shown_while_waiting;
    if (c.directory != nullptr) {
      // Queued between the path's Enter and the space, so it captures the screen while the notice
      // waits for its key.
      terminal_.Then([&] { shown_while_waiting = Rows(); });
      terminal_.TypeKeys(" ");
    }
    EXPECT_EQ(Outcome([&] { DefineOutputFile(console_, files_); }), "") << c.path;
    EXPECT_EQ(fs_.files[kConfigFileName].content, std::string(c.path) + "\r\n") << c.path;
    if (c.directory == nullptr) {
      EXPECT_EQ(Rows().size(), 1u) << c.path;
      continue;
    }
    EXPECT_EQ(shown_while_waiting,
              (std::vector<std::string>{"Filename: " + std::string(c.path),
                                        "There is no directory " + std::string(c.directory) +
                                            ": no report until there is.",
                                        "Press a key..."}))
        << c.path;
    EXPECT_EQ(console_.screen().At(1, 0).attribute & 0x0F, 4) << c.path;
  }
}

TEST_F(OutputFileTest, ABreakDuringTheInputKeepsTheStoredPath) {
  fs_.files[kConfigFileName].content = "OLD.TXT\r\n";
  terminal_.TypeKeys("\b\b\bNEW");
  terminal_.PressBreak();
  EXPECT_EQ(Outcome([&] { DefineOutputFile(console_, files_); }), "status 255");
  EXPECT_EQ(fs_.files[kConfigFileName].content, "OLD.TXT\r\n");
  // No change was recorded at all, which rules out a rewrite with the same content.
  EXPECT_TRUE(fs_.changes.empty());
}

TEST_F(OutputFileTest, AFailureAtAnyStepLeavesTheOldOrTheNewFile) {
  testing::SweepConsole sweep;
  // The three functions prepare the files, run the command and check the result, once for each
  // file call made to fail. The check also sees a run in which none fails, and that one has to
  // store the new path.
  const int calls = testing::FailEachCallInTurn(
      [](testing::MemoryFileSystem& memory) {
        memory.files[kConfigFileName].content = "OLD.TXT\r\n";
      },
      [&](Files& files) { DefineOutputFile(sweep.Start("\b\b\bNEW\r"), files); },
      [](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
        const std::string& config = memory.files[kConfigFileName].content;
        EXPECT_TRUE(config == "OLD.TXT\r\n" || config == "OLD.NEW\r\n");
        if (run.failed) {
          // The first 25 characters reach to the end of "0005"; what follows is not compared.
          EXPECT_EQ(run.outcome.substr(0, 25), "Runtime error 101 at 0005");
        } else {
          EXPECT_EQ(config, "OLD.NEW\r\n");
        }
      },
      {.code = 101});
  // The replace counts as one call, so a change in how the file is read or written shows up in
  // this number.
  EXPECT_EQ(calls, 4) << "open, read, close, replace";
}

}  // namespace
}  // namespace duvor
