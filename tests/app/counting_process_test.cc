// The built program as a whole process: what a host and a sysop see of a
// counting run.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/records.h"
#include "usage/door_record.h"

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
  // Nothing but the program's files and the report.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"doorfreq.txt", "duvor.cfg", "duvor.dat"}));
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

TEST(CountingProcess, NamesKeepTheirBytes) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "r.txt\r\n");
  const std::string name = "Caf\x82 \x84\xFF\x7F";
  ASSERT_EQ(RunDuvor(dir.path(), {name}).status, 0);
  EXPECT_EQ(Counts(ReadFile(dir / "duvor.dat")), (std::map<std::string, int32_t>{{name, 1}}));
  EXPECT_NE(ReadFile(dir / "r.txt").find(name), std::string::npos);
}

// Bad input: each case has its exit status, its message, and leaves the
// usage file as the case says.
TEST(CountingProcess, BadInputEndsWithAClearCodeAndLosesNothing) {
  const std::string one = Record("ARENA", 1, "1/1/2000");
  std::string too_many;
  for (int i = 0; i <= kTableSlots; ++i) too_many += Record(std::to_string(i), 1, "1/1/2000");
  const struct {
    const char* what;
    std::string usage;  // "-" for none
    std::string config;  // "-" for none
    bool read_only_usage;
    int status;
    std::string output;
    std::string usage_after;
  } cases[] = {
      {"partial record", one + "xyz", "r.txt\r\n", false, 100,
       "Runtime error 100 at 0001:0003.\r\n", one + "xyz"},
      {"read-only usage file", one, "r.txt\r\n", true, 5, "Runtime error 005 at 0001:0001.\r\n", one},
      {"no configuration", "-", "-", false, 2, "Runtime error 002 at 0002:0001.\r\n", ""},
      {"report directory missing", one, "nodir\\r.txt\r\n", false, 3,
       "Runtime error 003 at 0003:0011.\r\n", Record("ARENA", 2, "1/1/2000")},
      {"report path is a directory", one, "sub\r\n", false, 5, "Runtime error 005 at 0003:0010.\r\n",
       Record("ARENA", 2, "1/1/2000")},
      {"disk full", one, "/dev/full\r\n", false, 101, "Runtime error 101 at 0003:0012.\r\n",
       Record("ARENA", 2, "1/1/2000")},
      {"more than 500 doors", too_many, "r.txt\r\n", false, 8,
       "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n", too_many},
  };
  for (const auto& c : cases) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    if (c.usage != "-") WriteFile(dir / "duvor.dat", c.usage);
    if (c.read_only_usage) chmod((dir / "duvor.dat").c_str(), 0444);
    if (c.config != "-") WriteFile(dir / "duvor.cfg", c.config);
    const auto result = RunDuvor(dir.path(), {"ARENA"});
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_EQ(result.output, c.output) << c.what;
    EXPECT_EQ(ReadFile(dir / "duvor.dat"), c.usage_after) << c.what;
    EXPECT_FALSE(fs::exists(dir / "r.txt")) << c.what;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_NE(entry.path().extension(), ".tmp") << c.what << ": stray " << entry.path();
    }
  }
}

TEST(CountingProcess, AnEmptyReportPathSendsTheReportToStandardOutput) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "\r\n");
  const auto result = RunDuvor(dir.path(), {"ARENA"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output.size(), 356u);
  EXPECT_EQ(result.output.substr(0, 3), "\x03" "5\xDA");
}

TEST(CountingProcess, ManyNodesAtOnceLoseNoCount) {
  TempDir dir;
  WriteFile(dir / "duvor.cfg", "report.txt\r\n");
  const std::vector<std::string> doors = {"ARENA", "LORD", "Space Trader", "Tradewars"};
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
