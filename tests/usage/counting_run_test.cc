#include "usage/counting_run.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/support/command_fixture.h"
#include "tests/support/failure_sweep.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/heap_room.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"
#include "tests/support/records.h"
#include "usage/report.h"
#include "usage/usage_file.h"

namespace duvor {
namespace {

using testing::FixedClock;
using testing::Record;

class CountingRunTest : public ::testing::Test {
 protected:
  void SetUp() override { fs_.files[kConfigFileName].content = "REPORT.TXT\r\n"; }

  int Count(const std::vector<std::string>& words) {
    Files files(fs_, lock_, fs_);
    return CountingRun(files, clock_, words);
  }

  // Runs and tells how the run ended: "" or the fatal stop's message.
  std::string CountOutcome(const std::vector<std::string>& words) {
    // The status is dropped here: a run refused with kTableFullStatus also gives "", so tests of
    // that status call Count.
    return testing::Outcome([&] { Count(words); });
  }

  // Looking the file up with [] creates an empty one when it is missing, so a test that asks
  // whether the file exists must use count first.
  std::string& Usage() { return fs_.files[kUsageFileName].content; }

  testing::MemoryFileSystem fs_;
  testing::MemoryLockPort lock_;
  FixedClock clock_;
};

TEST_F(CountingRunTest, FirstStartCreatesTheRecordAndTheReport) {
  ASSERT_EQ(Count({"ARENA"}), 0);
  EXPECT_EQ(Usage(), Record("ARENA", 1, "3/1/2024"));
  // 264 bytes that do not depend on the doors and 92 for the one door: 356.
  EXPECT_EQ(fs_.files["REPORT.TXT"].content.size(), 356u);
  EXPECT_TRUE(fs_.standard_output.empty());
  EXPECT_EQ(fs_.OpenHandles(), 0);
}

TEST_F(CountingRunTest, AKnownDoorIsCountedCaseBlindAndOnlyItsRecordIsWritten) {
  Usage() = Record("MOTH", 4) + Record("ARENA", 1);
  ASSERT_EQ(Count({"arena"}), 0);
  EXPECT_EQ(Usage(), Record("MOTH", 4) + Record("ARENA", 2));  // name and date stay
  // 48@48 is 48 bytes at offset 48, the second record; MOTH's record at offset 0 is not written
  // again.
  EXPECT_EQ(fs_.changes, (std::vector<std::string>{"write duvor.dat 48@48", "replace REPORT.TXT"}));
}

TEST_F(CountingRunTest, OnlyTheFirstOfTwoCaseVariantsIsEverCounted) {
  // The second record is spelled exactly as the argument, yet the first match in file order takes
  // the count.
  Usage() = Record("Arena", 1) + Record("ARENA", 1);
  ASSERT_EQ(Count({"ARENA"}), 0);
  EXPECT_EQ(Usage(), Record("Arena", 2) + Record("ARENA", 1));
}

TEST_F(CountingRunTest, ANameLongerThan32BytesFindsItsStoredRecord) {
  const std::string forty = "Tale of the Glass Harbor Deluxe Edition!";
  ASSERT_EQ(forty.size(), 40u);
  ASSERT_EQ(Count({forty}), 0);
  ASSERT_EQ(Count({forty}), 0);
  EXPECT_EQ(Usage(), Record(forty.substr(0, 32), 2, "3/1/2024"));
}

TEST_F(CountingRunTest, TheHighestCountStaysInsteadOfWrapping) {
  Usage() = Record("ARENA", std::numeric_limits<int32_t>::max());
  // At the highest count the run still succeeds; one more would overflow the signed 32-bit field
  // to a negative count.
  ASSERT_EQ(Count({"ARENA"}), 0);
  EXPECT_EQ(Usage(), Record("ARENA", std::numeric_limits<int32_t>::max()));
}

TEST_F(CountingRunTest, ConfigurationDecidesWhereTheReportGoes) {
  const struct {
    std::string config;
    std::string report_file;  // empty: standard output
  } cases[] = {
      {"", ""},
      {"\r\n", ""},
      {"\x1A"
       "REPORT.TXT",
       ""},
      {"FIRST.TXT\r\nSECOND.TXT\r\n", "FIRST.TXT"},
      {"LF\nONLY.TXT", "LF\nONLY.TXT"},  // an LF alone does not end the line
      {"NOEND.TXT", "NOEND.TXT"},
  };
  for (const auto& c : cases) {
    testing::MemoryFileSystem fs;
    testing::MemoryLockPort lock;
    fs.files[kConfigFileName].content = c.config;
    Files files(fs, lock, fs);
    ASSERT_EQ(CountingRun(files, clock_, {"ARENA"}), 0);
    if (c.report_file.empty()) {
      EXPECT_EQ(fs.standard_output.size(), 356u) << c.config;
    } else {
      EXPECT_EQ(fs.files[c.report_file].content.size(), 356u) << c.config;
      EXPECT_TRUE(fs.standard_output.empty());
    }
  }
}

TEST_F(CountingRunTest, MissingConfigurationStopsAfterCreatingAnEmptyUsageFile) {
  fs_.files.erase(kConfigFileName);
  EXPECT_EQ(CountOutcome({"ARENA"}), "Runtime error 002 at 0002:0001.\r\n");
  // Asked before Usage(), which would create the entry itself and hide a missing file.
  ASSERT_EQ(fs_.files.count(kUsageFileName), 1u);
  EXPECT_EQ(Usage(), "");
}

TEST_F(CountingRunTest, BadUsageFilesStopWithNothingChanged) {
  const struct {
    std::string content;
    bool read_only;
    std::string message;
  } cases[] = {
      {Record("ARENA", 1) + "12345", false, "Runtime error 100 at 0001:0003.\r\n"},
      {"x", false, "Runtime error 100 at 0001:0003.\r\n"},
      {Record("ARENA", 1), true, "Runtime error 005 at 0001:0001.\r\n"},
  };
  // The first file is 48 + 5 bytes, a whole record and a piece, and the second is shorter than one
  // record. Both stop the run at the same place, before anything is written; the read-only file
  // stops it earlier, with another code and place.
  for (const auto& c : cases) {
    Usage() = c.content;
    fs_.files[kUsageFileName].read_only = c.read_only;
    fs_.changes.clear();
    EXPECT_EQ(CountOutcome({"ARENA"}), c.message);
    EXPECT_EQ(Usage(), c.content);
    EXPECT_TRUE(fs_.changes.empty());
  }
}

TEST_F(CountingRunTest, AMissingReportDirectoryStopsAfterTheUseIsStored) {
  fs_.files[kConfigFileName].content = "NOWHERE\\REPORT.TXT\r\n";
  // The report's directory matters only once the report is written, and by then the new record is
  // in the usage file.
  EXPECT_EQ(CountOutcome({"ARENA"}), "Runtime error 003 at 0003:0011.\r\n");
  EXPECT_EQ(Usage(), Record("ARENA", 1, "3/1/2024"));
}

// A run that stood still while it held the lock (a paused emulator) finds,
// right before its write, that another node took the lock over meanwhile:
// it writes nothing over the other node's counts, leaves its lock alone,
// and says that this start was not counted.
TEST_F(CountingRunTest, ARunWhoseLockWasTakenOverWritesNothing) {
  for (const char* door : {"ARENA", "NEW DOOR"}) {
    SCOPED_TRACE(door);
    fs_.changes.clear();
    Usage() = Record("ARENA", 7);
    lock_.before_call = [&](const char* call) {
      // The look right before the write: the lock is another node's now.
      if (std::string(call) == "read" && lock_.files.count(kLockHolderName) != 0) {
        lock_.files[kLockHolderName] = "another node 1";
      }
    };
    EXPECT_EQ(CountOutcome({door}), "Runtime error 206 at 0001:0009.\r\n");
    lock_.before_call = nullptr;
    EXPECT_EQ(Usage(), Record("ARENA", 7));
    EXPECT_EQ(fs_.changes, std::vector<std::string>{}) << "no record, no report";
    EXPECT_EQ(lock_.files[kLockHolderName], "another node 1");
    EXPECT_TRUE(lock_.directories.count(kLockDirectoryName));
    lock_.files.clear();
    lock_.directories.clear();
  }
}

// A run that stood still after its count's write, until another node took
// the lock over: the start is counted, and the report is left to the node
// that holds the lock now, whose records are newer.
TEST_F(CountingRunTest, ARunWhoseLockWasTakenOverAfterItsWriteLeavesTheReport) {
  Usage() = Record("ARENA", 7);
  int reads = 0;
  lock_.before_call = [&](const char* call) {
    // The second look at the line: the one after the write.
    if (std::string(call) == "read" && ++reads == 2) {
      lock_.files[kLockHolderName] = "another node 1";
    }
  };
  EXPECT_EQ(CountOutcome({"ARENA"}), "");
  lock_.before_call = nullptr;
  EXPECT_EQ(Usage(), Record("ARENA", 8));
  EXPECT_EQ(fs_.changes, std::vector<std::string>{"write duvor.dat 48@0"});
  EXPECT_EQ(lock_.files[kLockHolderName], "another node 1");
}

TEST_F(CountingRunTest, AFullTableRefusesANewDoorButCountsAKnownOne) {
  // The test's copy of the file, the file, and the 46 KB report at once.
  if (!testing::HeapHolds(2 * 500 * 48 + 264 + 92 * 500)) {
    GTEST_SKIP() << "no room for a full table and its report";
  }
  std::string full;
  for (int i = 0; i < static_cast<int>(kMostDoors); ++i)
    full += Record("DOOR" + std::to_string(i), 1);
  Usage() = full;
  fs_.changes.clear();
  // The table is full at 500 records and NEWDOOR matches none of them, so the run writes its
  // message and neither the usage file nor a report.
  EXPECT_EQ(Count({"NEWDOOR"}), kTableFullStatus);
  EXPECT_EQ(Usage(), full);
  const std::string message =
      "duvor: duvor.dat holds 500 doors already; the new door was not counted.\r\n";
  EXPECT_EQ(fs_.standard_output, message);
  EXPECT_EQ(fs_.changes, std::vector<std::string>{"stdout " + std::to_string(message.size())});

  EXPECT_EQ(Count({"DOOR499"}), 0);
  // The last record starts at 499 * 48 = 23952. The substring runs to the end of the file, so this
  // also shows that nothing was appended.
  EXPECT_EQ(Usage().substr(499 * 48), Record("DOOR499", 2));
  EXPECT_EQ(fs_.files["REPORT.TXT"].content.size(), 264u + 92u * 500u);
}

TEST_F(CountingRunTest, MoreThan500RecordsAreRefusedUnread) {
  std::string oversized;
  // Reserving 501 * 48 = 24048 bytes at once avoids growing the string step by step, which holds
  // the old and the new buffer together and can leave spare room behind.
  oversized.reserve((kMostDoors + 1) * kRecordSize);  // two copies must fit on DOS
  for (int i = 0; i < static_cast<int>(kMostDoors) + 1; ++i)
    oversized += Record("DOOR" + std::to_string(i), 1);
  Usage() = oversized;
  // DOOR1 is in the file and would be found, so it is the size of the file that refuses the run,
  // not the search.
  EXPECT_EQ(Count({"DOOR1"}), kTableFullStatus);
  EXPECT_EQ(Usage(), oversized);
  EXPECT_EQ(fs_.standard_output,
            "duvor: duvor.dat holds more than 500 doors; nothing was counted.\r\n");
  // count, unlike [], does not create the file it asks about.
  EXPECT_EQ(fs_.files.count("REPORT.TXT"), 0u);
  EXPECT_EQ(fs_.OpenHandles(), 0);
}

TEST_F(CountingRunTest, ADamagedRecordMatchesOnItsWholeFieldAndKeepsItsBytes) {
  // Length bytes beyond their fields (since 200, name 255): read as the
  // whole fields, written back as they were but for the count.
  std::string damaged = Record("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 9);
  // Byte 4 is the length of the since text and byte 15 the length of the name; their fields hold
  // 10 and 32 bytes. The name here fills its 32 bytes, so reading the whole field gives exactly
  // the name asked for.
  damaged[4] = static_cast<char>(200);
  damaged[15] = static_cast<char>(255);
  Usage() = damaged;
  ASSERT_EQ(Count({"abcdefghijklmnopqrstuvwxyz012345"}), 0);
  std::string expected = damaged;
  // The count is little-endian, so going from 9 to 10 changes the first byte alone.
  expected[0] = 10;
  EXPECT_EQ(Usage(), expected);
  // The space behind the name shows that the report stops at the end of the field.
  EXPECT_NE(fs_.files["REPORT.TXT"].content.find("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 "),
            std::string::npos);
}

// Every file operation of a run made to fail in turn: the run stops with the
// code given, and the usage file is wholly old or wholly new. So too when a
// failed write stored half of what it was given first, as a full disk does.
TEST_F(CountingRunTest, AFailureAtAnyStepLeavesTheOldOrTheNewRecord) {
  for (const testing::InjectedFailure failure :
       {testing::InjectedFailure{.code = 162},
        testing::InjectedFailure{.code = 101, .partial_write = true}})
    for (const bool known_door : {false, true}) {
      SCOPED_TRACE(std::string(known_door ? "a known door" : "a new door") +
                   (failure.partial_write ? ", writes cut short" : ""));
      const std::string before =
          known_door ? Record("MOTH", 3) + Record("ARENA", 7) : Record("MOTH", 3);
      // A known door keeps the date it was stored with, the default of Record; a new one is
      // appended with the date of the clock.
      const std::string after = known_door ? Record("MOTH", 3) + Record("ARENA", 8)
                                           : Record("MOTH", 3) + Record("ARENA", 1, "3/1/2024");
      const int calls = testing::FailEachCallInTurn(
          [&](testing::MemoryFileSystem& memory) {
            memory.files[kConfigFileName].content = "REPORT.TXT\r\n";
            memory.files[kUsageFileName].content = before;
          },
          [&](Files& files) { EXPECT_EQ(CountingRun(files, clock_, {"ARENA"}), 0); },
          [&](testing::MemoryFileSystem& memory, const testing::SweepRun& run) {
            const std::string& usage = memory.files[kUsageFileName].content;
            // A failure before the store leaves the old bytes, one after it the new bytes. A
            // half-written record equals neither and fails here.
            EXPECT_TRUE(usage == before || usage == after);
            // A run in which nothing failed must have counted, else a program that stores nothing
            // would pass.
            if (!run.failed) {
              EXPECT_EQ(usage, after);
            }
          },
          failure);
      // Guards the sweep itself: if it ended after a few calls, the checks above would have
      // covered little.
      EXPECT_GE(calls, 6) << "a run needs at least six file operations";
    }
}

}  // namespace
}  // namespace duvor
