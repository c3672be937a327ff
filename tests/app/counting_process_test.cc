// The built program as a whole process: what a host and a sysop see of a
// counting run.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/batch_text.h"
#include "tests/support/process.h"
#include "tests/support/records.h"
#include "usage/door_record.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

namespace fs = std::filesystem;
using testing::Counts;
using testing::ReadFile;
using testing::Record;
using testing::RunDuvor;
using testing::TempDir;
using testing::WriteFile;

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  return SinceStamp({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday});
}

TEST(CountingProcess, CountsADoorSilentlyAndWritesTheReport) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "doorfreq.txt\r\n");
  const auto first = RunDuvor(dir.path(), {"ARENA"});
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, "");
  EXPECT_EQ(ReadFile(dir / "duvor.dat"), Record("ARENA", 1, Today()));
  EXPECT_EQ(ReadFile(dir / "doorfreq.txt").size(), 356u);

  // One argument with three spaces and two arguments are the same door.
  EXPECT_EQ(RunDuvor(dir.path(), {"Space   Trader"}).status, 0);
  EXPECT_EQ(RunDuvor(dir.path(), {"space", "TRADER"}).status, 0);
  EXPECT_EQ(RunDuvor(dir.path(), {"arena"}).status, 0);
  EXPECT_EQ(ReadFile(dir / "duvor.dat"),
            Record("ARENA", 2, Today()) + Record("Space Trader", 2, Today()));
  const std::string report = ReadFile(dir / "doorfreq.txt");
  ASSERT_EQ(report.size(), 264u + 92u * 2u);
  EXPECT_NE(report.find("ARENA"), std::string::npos);
  EXPECT_NE(report.find("50%"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  // Nothing but the program's files, the report, and the empty spare of the
  // lock's directory.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.insert(entry.path().filename());
  EXPECT_EQ(names,
            (std::set<std::string>{".DUVOR.LCK.spare", "doorfreq.txt", "duvor.cfg", "duvor.dat"}));
  EXPECT_TRUE(fs::is_empty(dir / ".DUVOR.LCK.spare"));
}

TEST(CountingProcess, SysopModeWithoutATerminalEndsAtOnce) {
  TempDir dir;
  for (const auto& arguments : {std::vector<std::string>{}, std::vector<std::string>{"", " \t"}}) {
    const auto result = RunDuvor(dir.path(), arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "");  // the message goes to standard error
    EXPECT_FALSE(fs::exists(dir / "duvor.dat"));
  }
}

// "/?", "--help" and "--version" alone tell how to use the program and touch
// no file; beside another word they are part of a door's name. The quick
// install refuses a door exactly when its line would show the help.
TEST(CountingProcess, HelpWordsAloneShowTheUsageAndTouchNothing) {
  const struct {
    std::vector<std::string> arguments;
    const char* door;  // counted; nullptr for the help text
  } cases[] = {
      {{"/?"}, nullptr},          {{"--help"}, nullptr},
      {{" --version "}, nullptr}, {{"--help", "me"}, "--help me"},
      {{"/? x"}, "/? x"},         {{"--HELP"}, "--HELP"},
      {{"", "\t/?"}, nullptr},    {{"--Version"}, "--Version"},
  };
  for (const bool configured : {false, true}) {
    for (const auto& c : cases) {
      TempDir dir;
      if (configured) WriteFile(dir / "duvor.cfg", "r.txt\r\n");
      const auto result = RunDuvor(dir.path(), c.arguments);
      std::string name;  // as the quick install would write it into the line
      for (const std::string& argument : c.arguments) name += argument + " ";
      const std::string what = name + (configured ? ", configured" : "");
      EXPECT_EQ(DoorNameFitsBatchLine(name, BatchDialect::kDos) == DoorNameFit::kHelpRequest,
                c.door == nullptr)
          << what;
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename());
      if (c.door == nullptr) {
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(result.output.rfind("duvor 1.", 0), 0u) << what << ": " << result.output;
        EXPECT_NE(result.output.find("man duvor"), std::string::npos) << what;
        EXPECT_EQ(names, configured ? std::set<std::string>{"duvor.cfg"} : std::set<std::string>{})
            << what;
      } else if (!configured) {
        EXPECT_EQ(result.status, 2) << what;  // a counting run without duvor.cfg
        EXPECT_EQ(result.output, "Runtime error 002 at 0002:0001.\r\n") << what;
      } else {
        EXPECT_EQ(result.status, 0) << what;
        EXPECT_EQ(ReadFile(dir / "duvor.dat").substr(16, std::string(c.door).size()), c.door)
            << what;
      }
    }
  }
}

TEST(CountingProcess, NamesKeepTheirBytes) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "r.txt\r\n");
  const std::string name = "Caf\x82 \x84\xFF\x7F";
  ASSERT_EQ(RunDuvor(dir.path(), {name}).status, 0);
  EXPECT_EQ(Counts(ReadFile(dir / "duvor.dat")), (std::map<std::string, int32_t>{{name, 1}}));
  EXPECT_NE(ReadFile(dir / "r.txt").find(name), std::string::npos);
}

// Bad input: every malformed file and argument we could think of, each with
// its exit status and message, and what is on disk afterwards.
TEST(CountingProcess, BadInputEndsWithAClearCodeAndLosesNothing) {
  const std::string one = Record("ARENA", 1, "1/1/2000");
  const std::string counted = Record("ARENA", 2, "1/1/2000");
  std::string too_many;
  for (int i = 0; i <= static_cast<int>(kMostDoors); ++i)
    too_many += Record(std::to_string(i), 1, "1/1/2000");
  std::string junk;
  for (int i = 0; i < 480; ++i) junk += static_cast<char>((i * 37 + 11) % 256);
  std::string damaged = one;
  damaged[4] = static_cast<char>(99);    // since length beyond its field
  damaged[15] = static_cast<char>(200);  // name length beyond its field
  const std::string new_arena = Record("ARENA", 1, Today());
  const bool root = geteuid() == 0;

  using Setup = std::function<void(const fs::path&)>;
  auto usage = [](std::string content) {
    return [content](const fs::path& dir) { WriteFile(dir / "duvor.dat", content); };
  };
  // duvor.dat, and as root (nobody else can make a link another user's) the
  // shared directory pub/ with `link` in it, another user's link to theirs/,
  // where `name` is a link to ../victim.
  auto their_link_on_the_way = [&](const fs::path& dir, const char* link, const char* name) {
    WriteFile(dir / "duvor.dat", one);
    if (!root) return;
    fs::create_directories(dir / "pub");
    chmod((dir / "pub").c_str(), 01777);
    fs::create_directory(dir / "theirs");
    fs::create_symlink("../victim", dir / "theirs" / name);
    fs::create_symlink("../theirs", dir / "pub" / link);
    lchown((dir / "pub" / link).c_str(), 65534, 65534);
  };
  // The rows stay one a case, as laid out by hand.
  // clang-format off
  const struct {
    const char* what;
    Setup setup;
    std::string config;  // "-" for none
    std::vector<std::string> arguments;
    int status;
    std::string output;       // "report" for the report itself on standard output
    std::string usage_after;  // "-" for no usage file
  } cases[] = {
      {"zero-length usage file", usage(""), "r.txt\r\n", {"ARENA"}, 0, "", new_arena},
      {"truncated record", usage(one + "xyz"), "r.txt\r\n", {"ARENA"}, 100,
       "Runtime error 100 at 0001:0003.\r\n", one + "xyz"},
      {"one byte", usage("x"), "r.txt\r\n", {"ARENA"}, 100, "Runtime error 100 at 0001:0003.\r\n", "x"},
      {"more than 500 records", usage(too_many), "r.txt\r\n", {"ARENA"}, 8,
       "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n", too_many},
      {"binary junk, whole records", usage(junk), "r.txt\r\n", {"ARENA"}, 0, "", junk + new_arena},
      {"length bytes out of range", usage(damaged), "r.txt\r\n", {"ARENA"}, 0, "", damaged + new_arena},
      {"read-only usage file",
       [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         chmod((dir / "duvor.dat").c_str(), 0444);
       },
       "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0001:0001.\r\n", one},
      {"usage file is a directory", [](const fs::path& dir) { fs::create_directory(dir / "duvor.dat"); },
       "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0001:0001.\r\n", "-"},
      {"usage file is a link", [&](const fs::path& dir) {
         fs::create_directory(dir / "data");
         WriteFile(dir / "data" / "real.dat", one);
         fs::create_symlink("data/real.dat", dir / "duvor.dat");
       }, "r.txt\r\n", {"ARENA"}, 0, "", counted},
      {"usage file is a dangling link", [](const fs::path& dir) {
         fs::create_directory(dir / "data");
         fs::create_symlink("data/new.dat", dir / "duvor.dat");
       }, "r.txt\r\n", {"ARENA"}, 0, "", new_arena},
      {"no configuration file", usage(one), "-", {"ARENA"}, 2, "Runtime error 002 at 0002:0001.\r\n", one},
      {"configuration is a directory",
       [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_directory(dir / "duvor.cfg");
       },
       "-", {"ARENA"}, 5, "Runtime error 005 at 0002:0002.\r\n", one},
      {"zero-length configuration", usage(one), "", {"ARENA"}, 0, "report", counted},
      {"binary junk configuration", usage(one), std::string("\0\xff\x1b[2J\r\n", 8), {"ARENA"}, 0,
       "report", counted},
      {"report through missing directories", usage(one), "a\\b\\c\\r.txt\r\n", {"ARENA"}, 3,
       "Runtime error 003 at 0003:0011.\r\n", counted},
      {"report path is a directory", usage(one), "sub\r\n", {"ARENA"}, 5,
       "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report file read-only",
       [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         WriteFile(dir / "r.txt", "old report");
         chmod((dir / "r.txt").c_str(), 0444);
       },
       "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report on a full disk", usage(one), "/dev/full\r\n", {"ARENA"}, 101,
       "Runtime error 101 at 0003:0012.\r\n", counted},
      {"a name of 300 bytes", usage(""), "r.txt\r\n", {std::string(300, 'N')}, 0, "",
       Record(std::string(32, 'N'), 1, Today())},
      {"fifty arguments", usage(""), "r.txt\r\n", std::vector<std::string>(50, "w"), 0, "",
       Record("w w w w w w w w w w w w w w w w ", 1, Today())},
      {"report path names the usage file, case-blind", usage(one), "DUVOR.DAT\r\n", {"ARENA"}, 5,
       "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report through a link to the usage file",
       [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_symlink("duvor.dat", dir / "r.txt");
       },
       "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report path names the running program", usage(one), std::string(DUVOR_EXECUTABLE) + "\r\n", {"ARENA"},
       5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report a hard link to the usage file", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_hard_link(dir / "duvor.dat", dir / "r.txt");
       }, "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"usage file a link, the report its file", [&](const fs::path& dir) {
         fs::create_directory(dir / "data");
         WriteFile(dir / "data" / "real.dat", one);
         fs::create_symlink("data/real.dat", dir / "duvor.dat");
       }, "DATA\\Real.Dat\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report through a link to the running program", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_symlink(DUVOR_EXECUTABLE, dir / "r.txt");
       }, "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report a hard link to the configuration file", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_hard_link(dir / "duvor.cfg", dir / "r.txt");
       }, "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0003:0010.\r\n", counted},
      {"report path names the configuration file", usage(one), "sub\\..\\Duvor.Cfg\r\n", {"ARENA"}, 5,
       "Runtime error 005 at 0003:0010.\r\n", counted},
      {"usage file a dangling link into a missing directory",
       [](const fs::path& dir) { fs::create_symlink("gone/new.dat", dir / "duvor.dat"); }, "r.txt\r\n",
       {"ARENA"}, 3, "Runtime error 003 at 0001:0001.\r\n", "-"},
      {"usage file is a FIFO", [](const fs::path& dir) { mkfifo((dir / "duvor.dat").c_str(), 0666); },
       "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0001:0001.\r\n", "-"},
      {"report is a FIFO nobody reads", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         mkfifo((dir / "r.txt").c_str(), 0666);
       }, "r.txt\r\n", {"ARENA"}, 152, "Runtime error 152 at 0003:0011.\r\n", counted},
      {"configuration is a FIFO nobody writes", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         mkfifo((dir / "duvor.cfg").c_str(), 0666);
       }, "-", {"ARENA"}, 162, "Runtime error 162 at 0002:0002.\r\n", one},
      {"a link planted in the report's temporary name", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_symlink("victim", dir / ".r.txt.tmp");
       }, "r.txt\r\n", {"ARENA"}, 0, "", counted},
      {"temporary files that stopped runs left", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         WriteFile(dir / ".r.txt.tmp", "half a report");
         WriteFile(dir / ".r.txt.999999999.0123456789abcdef.tmp", "half a report");
         WriteFile(dir / ".r.txt.999999999-0.tmp", "half a report");
       }, "r.txt\r\n", {"ARENA"}, 0, "", counted},
      // A link that another user made in a shared (sticky, world-writable)
      // directory is not followed; one of the caller's own is.
      {"report a link of another user's in a shared directory", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_directory(dir / "pub");
         chmod((dir / "pub").c_str(), 01777);
         fs::create_symlink("../victim", dir / "pub" / "r.txt");
         if (root) lchown((dir / "pub" / "r.txt").c_str(), 65534, 65534);
       }, "pub/r.txt\r\n", {"ARENA"}, root ? 5 : 0, root ? "Runtime error 005 at 0003:0010.\r\n" : "",
       counted},
      // Links of another user's along the way, in a shared directory: never
      // followed; a spelling of the sysop's own that differs in letter case
      // is taken instead where there is one. (As root only: nobody else
      // can make a link another user's.)
      {"another user's upper-case twin of a directory on the way", [&](const fs::path& dir) {
         their_link_on_the_way(dir, "DOORS", "DOORFREQ.TXT");
         if (root) fs::create_directory(dir / "pub" / "doors");  // the sysop's own spelling
       }, "pub\\DOORS\\DOORFREQ.TXT\r\n", {"ARENA"}, root ? 0 : 3,
       root ? "" : "Runtime error 003 at 0003:0011.\r\n", counted},
      {"another user's link to a directory on the way", [&](const fs::path& dir) {
         their_link_on_the_way(dir, "sub", "r.txt");
       }, "pub\\sub\\r.txt\r\n", {"ARENA"}, root ? 5 : 3,
       root ? "Runtime error 005 at 0003:0010.\r\n" : "Runtime error 003 at 0003:0011.\r\n", counted},
      {"a link of the caller's own on the way", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_directory(dir / "real");
         fs::create_symlink("real", dir / "via");
       }, "via\\r.txt\r\n", {"ARENA"}, 0, "", counted},
      {"read-only data directory (not root)",
       [](const fs::path& dir) { chmod(dir.c_str(), 0555); }, "r.txt\r\n", {"ARENA"}, root ? 0 : 5,
       root ? "" : "Runtime error 005 at 0001:0007.\r\n", root ? new_arena : "-"},
      // The lock of the nodes: what may stand at its name.
      {"the lock's name taken by a plain file", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         WriteFile(dir / "DUVOR.LCK", "a file of the sysop's");
       }, "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0001:0007.\r\n", one},
      {"the lock's name a link to a directory", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_symlink("sub", dir / "DUVOR.LCK");
       }, "r.txt\r\n", {"ARENA"}, 5, "Runtime error 005 at 0001:0007.\r\n", one},
      {"a lock of another user's in a shared directory", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         if (!root) return;
         chmod(dir.c_str(), 01777);
         fs::create_directory(dir / "DUVOR.LCK");
         WriteFile(dir / "DUVOR.LCK" / "HOLDER", "posix - 1 1\n");
         chown((dir / "DUVOR.LCK").c_str(), 65534, 65534);
       }, "r.txt\r\n", {"ARENA"}, root ? 5 : 0, root ? "Runtime error 005 at 0001:0007.\r\n" : "",
       root ? one : counted},
      {"a lock of a process of this machine that has ended", [&](const fs::path& dir) {
         WriteFile(dir / "duvor.dat", one);
         fs::create_directory(dir / "DUVOR.LCK");
         WriteFile(dir / "DUVOR.LCK" / "HOLDER", "posix " + testing::HolderMachine() + " " +
                                                     std::to_string(testing::EndedProcessId()) + " 1\n");
       }, "r.txt\r\n", {"ARENA"}, 0, "", counted},
  };
  // clang-format on
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    WriteFile(dir / "victim", "another user's file");
    if (c.config != "-") WriteFile(dir / "duvor.cfg", c.config);
    c.setup(dir.path());
    const bool linked_victim = c.status == 0 && fs::is_symlink(dir / "pub" / "r.txt");
    const bool lock_planted =
        fs::symlink_status(dir / "DUVOR.LCK").type() != fs::file_type::not_found;
    const auto result = RunDuvor(dir.path(), c.arguments);
    chmod(dir.path().c_str(), 0755);
    // A lock the run took is gone; one it refused stays as it was.
    EXPECT_EQ(fs::symlink_status(dir / "DUVOR.LCK").type() != fs::file_type::not_found,
              lock_planted && c.status != 0)
        << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.output == "report") {
      EXPECT_EQ(result.output.size(), 264u + 92u * (c.usage_after.size() / kRecordSize)) << c.what;
    } else {
      EXPECT_EQ(result.output, c.output) << c.what;
    }
    if (c.usage_after == "-") {
      EXPECT_FALSE(fs::is_regular_file(dir / "duvor.dat")) << c.what;
    } else {
      EXPECT_EQ(ReadFile(dir / "duvor.dat"), c.usage_after) << c.what;
    }
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << c.what << ": stray " << entry.path();
    }
    // A counting run writes only its own records and the report.
    if (c.config != "-") {
      EXPECT_EQ(ReadFile(dir / "duvor.cfg"), c.config) << c.what;
    }
    if (!linked_victim) {
      EXPECT_EQ(ReadFile(dir / "victim"), "another user's file") << c.what;
    }
    if (root && std::string(c.what) == "another user's upper-case twin of a directory on the way") {
      EXPECT_EQ(ReadFile(dir / "pub" / "doors" / "DOORFREQ.TXT").size(), 356u) << c.what;
    }
    if (std::string(c.what) == "a link of the caller's own on the way") {
      EXPECT_EQ(ReadFile(dir / "real" / "r.txt").size(), 356u) << c.what;
    }
  }
}

// A new door's record that a full disk or a size limit cuts short: the file
// keeps its whole records only, the stop says 101, and the next runs count
// as if the failed one never happened.
TEST(CountingProcess, ANewRecordCutShortLeavesTheFileAsItWas) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "r.txt\r\n");
  std::string board;
  for (int i = 1; i <= 85; ++i) board += Record("DOOR" + std::to_string(i), i, "1/1/2000");
  WriteFile(dir / "duvor.dat", board);  // 4080 bytes: the next record crosses 4096
  const auto stopped = RunDuvor(dir.path(), {"NEWDOOR"}, {.file_size_limit = 4096});
  EXPECT_EQ(stopped.status, 101);
  EXPECT_EQ(stopped.output, "Runtime error 101 at 0001:0004.\r\n");
  EXPECT_EQ(ReadFile(dir / "duvor.dat"), board);
  EXPECT_FALSE(fs::exists(dir / "DUVOR.LCK"));
  ASSERT_EQ(RunDuvor(dir.path(), {"DOOR1"}).status, 0);
  ASSERT_EQ(RunDuvor(dir.path(), {"NEWDOOR"}).status, 0);
  std::string after =
      Record("DOOR1", 2, "1/1/2000") + board.substr(kRecordSize) + Record("NEWDOOR", 1, Today());
  EXPECT_EQ(ReadFile(dir / "duvor.dat"), after);
}

// A report that is a FIFO whose reader stopped reading (as an offline
// printer): the write gives up after its wait with 152, the count stays
// made, and the lock is free again for the next node.
TEST(CountingProcess, AReaderThatStoppedReadingHoldsUpNoNode) {
  TempDir dir;
  std::string board;
  for (int i = 0; i < 500; ++i) board += Record("DOOR" + std::to_string(i), i + 1, "1/1/2000");
  WriteFile(dir / "duvor.dat", board);
  WriteFile(dir / "duvor.cfg", "r.fifo\r\n");
  ASSERT_EQ(mkfifo((dir / "r.fifo").c_str(), 0666), 0);
  // The reader opens the FIFO and never reads: the pipe takes one 46 KB
  // report, not two.
  const pid_t reader = fork();
  if (reader == 0) {
    const int fd = open((dir / "r.fifo").c_str(), O_RDONLY);
    sleep(60);
    _exit(fd < 0);
  }
  ASSERT_EQ(RunDuvor(dir.path(), {"DOOR0"}).status, 0);
  const auto started = std::chrono::steady_clock::now();
  const auto stalled = RunDuvor(dir.path(), {"DOOR0"});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  kill(reader, SIGKILL);
  waitpid(reader, nullptr, 0);
  EXPECT_EQ(stalled.status, 152);
  EXPECT_EQ(stalled.output, "Runtime error 152 at 0003:0012.\r\n");
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(Counts(ReadFile(dir / "duvor.dat"))["DOOR0"], 3);
  EXPECT_FALSE(fs::exists(dir / "DUVOR.LCK"));
}

// The host may start the program with standard descriptors closed or broken,
// or under a file-size limit: the count lands in duvor.dat and nowhere else,
// the status tells what happened, and the next ordinary run goes on from there.
TEST(CountingProcess, OddStandardDescriptorsAndLimitsLoseNoCount) {
  const struct {
    const char* what;
    testing::RunOptions options;
    std::string config;  // "-" for none
    int status;
    int uses_after;  // of ARENA, 0 for no record
  } cases[] = {
      {"standard output closed, report to standard output",
       {.close_standard_output = true},
       "\r\n",
       0,
       1},
      {"standard output closed, no configuration", {.close_standard_output = true}, "-", 2, 0},
      {"all three closed, report to standard output", {.close_all_standard = true}, "\r\n", 0, 1},
      {"all three closed, report to a file", {.close_all_standard = true}, "r.txt\r\n", 0, 1},
      {"a pipe nobody reads, no configuration", {.broken_pipe = true}, "-", 2, 0},
      {"a pipe nobody reads, report to standard output", {.broken_pipe = true}, "\r\n", 162, 1},
      {"a file-size limit below the report's size", {.file_size_limit = 200}, "r.txt\r\n", 101, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    if (c.config != "-") WriteFile(dir / "duvor.cfg", c.config);
    EXPECT_EQ(RunDuvor(dir.path(), {"ARENA"}, c.options).status, c.status) << c.what;
    const std::string usage = ReadFile(dir / "duvor.dat");
    EXPECT_EQ(usage, c.uses_after == 0 ? "" : Record("ARENA", c.uses_after, Today())) << c.what;
    if (c.config != "-") {
      EXPECT_EQ(ReadFile(dir / "duvor.cfg"), c.config) << c.what;
    }

    WriteFile(dir / "duvor.cfg", "r.txt\r\n");
    EXPECT_EQ(RunDuvor(dir.path(), {"ARENA"}).status, 0) << c.what << ": the next run";
    EXPECT_EQ(ReadFile(dir / "duvor.dat"), Record("ARENA", c.uses_after + 1, Today())) << c.what;
    EXPECT_EQ(ReadFile(dir / "r.txt").size(), 356u) << c.what;
  }
}

TEST(CountingProcess, AnEmptyReportPathSendsTheReportToStandardOutput) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "\r\n");
  const auto result = RunDuvor(dir.path(), {"ARENA"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.size(), 356u);
  EXPECT_EQ(result.output.substr(0, 3),
            "\x03"
            "5\xDA");
}

TEST(CountingProcess, ManyNodesAtOnceLoseNoCount) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "report.txt\r\n");
  const std::vector<std::string> doors = {"ARENA", "MOTH", "Space Trader", "Starwharf"};
  constexpr int kStarts = 96;
  std::vector<int> pids;
  for (int i = 0; i < kStarts; ++i) {
    pids.push_back(testing::StartDuvor(dir.path(), {doors[static_cast<size_t>(i) % doors.size()]}));
  }
  for (const int pid : pids) EXPECT_EQ(testing::WaitFor(pid), 0);
  const auto counts = Counts(ReadFile(dir / "duvor.dat"));
  EXPECT_EQ(ReadFile(dir / "duvor.dat").size(), doors.size() * kRecordSize);
  for (const std::string& door : doors) EXPECT_EQ(counts.at(door), kStarts / 4) << door;
  const std::string report = ReadFile(dir / "report.txt");
  EXPECT_EQ(report.size(), 264u + 92u * doors.size());
  EXPECT_NE(report.find("24        "), std::string::npos);
}

}  // namespace
}  // namespace duvor
