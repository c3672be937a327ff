#include "usage/usage_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"
#include "tests/support/records.h"

namespace duvor {
namespace {

// A record to write: its bytes do not matter, only whether they land.
DoorRecord AnotherRecord() {
  DoorRecord record;
  record.SetName("MOTH");
  record.uses = 9;
  return record;
}

using testing::Record;

// Five different addresses, so an expected message also proves which step failed: the missing file
// is reported at the first, 0009:0001, and the partial record at the third, 0009:0003.
constexpr UsageFilePlaces kPlaces{
    {0x0009, 0x0001}, {0x0009, 0x0002}, {0x0009, 0x0003}, {0x0009, 0x0004}, {0x0009, 0x0005}};

class UsageFileTest : public ::testing::Test {
 protected:
  // Indexing creates the entry when it is absent, so merely calling this makes the file exist. The
  // test of a missing file therefore erases and counts the entry directly.
  std::string& Content() { return fs_.files[kUsageFileName].content; }

  testing::MemoryFileSystem fs_;
  testing::MemoryLockPort lock_;
  Files files_{fs_, lock_, fs_};
};

// What an open reads, for every shape of file: the whole records, and a
// partial record or an oversized file told apart without reading them.
TEST_F(UsageFileTest, OpeningReadsTheWholeRecordsAndTellsWhatFollows) {
  // Each file is `whole` records (record i named i, counted i times), then
  // `tail`; built case by case, so that at most two 500-record texts are
  // held at once.
  const auto file = [](int whole, const std::string& tail) {
    std::string content;
    content.reserve(whole * kRecordSize + tail.size());
    for (int i = 0; i < whole; ++i) content += Record(std::to_string(i), i);
    content += tail;
    return content;
  };
  const struct {
    const char* what;
    int whole;
    std::string tail;
    size_t records;
    bool partial;
    bool too_many;
  } cases[] = {
      {"empty", 0, "", 0, false, false},
      {"two records", 2, "", 2, false, false},
      {"a partial record behind one", 1, "xyz", 1, true, false},
      {"only a partial record", 0, "x", 0, true, false},
      {"500 records", 500, "", 500, false, false},
      {"500 records and a partial one", 500, "x", 500, true, false},
      {"501 records", 500, Record("LAST", 1), 0, false, true},
  };
  for (const auto& c : cases) {
    // Frees the previous case's text before file() builds the next one; a plain assignment would
    // hold both while the right side is evaluated.
    Content().clear();
    Content().shrink_to_fit();
    Content() = file(c.whole, c.tail);
    fs_.changes.clear();
    {
      UsageFile usage(files_, /*create=*/false, kPlaces);
      EXPECT_EQ(usage.records().size(), c.records) << c.what;
      EXPECT_EQ(usage.partial(), c.partial) << c.what;
      EXPECT_EQ(usage.too_many(), c.too_many) << c.what;
      if (c.records != 0) {
        // Record i is counted i times, so with 500 records the last is named "499" and has 499
        // uses. An empty list is skipped because it has no back().
        EXPECT_EQ(usage.records().back().uses, static_cast<int32_t>(c.records) - 1) << c.what;
        EXPECT_EQ(usage.records().back().Name(), std::to_string(c.records - 1)) << c.what;
      }
      usage.Close();
    }
    EXPECT_EQ(Content(), file(c.whole, c.tail)) << c.what << ": opening changes nothing";
    EXPECT_TRUE(fs_.changes.empty()) << c.what;
    EXPECT_EQ(fs_.OpenHandles(), 0) << c.what;
  }
}

TEST_F(UsageFileTest, APartialRecordStopsAtTheReadPlaceWhenTheCallerComesToIt) {
  Content() = Record("A", 1) + "xyz";
  UsageFile usage(files_, /*create=*/false, kPlaces);
  // The open above has already succeeded in spite of the tail "xyz"; the error comes only with
  // this call.
  EXPECT_EQ(testing::Outcome([&] { usage.StopAtPartialRecord(); }),
            "Runtime error 100 at 0009:0003.\r\n");
  usage.Close();
}

TEST_F(UsageFileTest, ARecordIsWrittenAtItsPlaceAndANewOneBehindTheOthers) {
  Content() = Record("A", 1) + Record("B", 2);
  UsageFile usage(files_, /*create=*/false, kPlaces);
  usage.records()[1].uses = 7;
  // Writes the changed list entry back to its own place: record 1 starts at byte 1 * 48 = 48. The
  // append then lands at 2 * 48 = 96, behind both old records.
  usage.Write(1);
  DoorRecord added;
  added.SetName("C");
  added.uses = 1;
  usage.Append(added);
  usage.Close();
  EXPECT_EQ(Content(), Record("A", 1) + Record("B", 7) + Record("C", 1, ""));
  EXPECT_EQ(fs_.changes,
            (std::vector<std::string>{"write duvor.dat 48@48", "write duvor.dat 48@96"}));
}

TEST_F(UsageFileTest, ARewriteReplacesTheFileWithTheRecordsInOrder) {
  Content() = Record("OLD", 1);
  UsageFile usage(files_, /*create=*/false, kPlaces);
  const std::vector<DoorRecord> records = {DecodeRecord(Record("B", 2).data()),
                                           DecodeRecord(Record("A", 5).data())};
  usage.Rewrite(records);
  EXPECT_EQ(Content(), Record("B", 2) + Record("A", 5));
  // A single replacement and no record writes: the new content goes in as a whole.
  EXPECT_EQ(fs_.changes, std::vector<std::string>{"replace duvor.dat"});
  usage.Rewrite({});
  EXPECT_EQ(Content(), "");
  usage.Close();
}

// Loaded on demand, the records stay in the file: Scan reads them 16 at a
// time, in order, and stops when told; a record is written where asked.
TEST_F(UsageFileTest, OnDemandTheRecordsAreReadAFewAtATime) {
  std::string twenty;
  // Twenty records take more than one group of 16, so the scan has to carry its index on into a
  // second group of four.
  for (int i = 0; i < 20; ++i) twenty += Record(std::to_string(i), i);
  Content() = twenty + "xy";
  fs_.changes.clear();
  UsageFile usage(files_, /*create=*/false, kPlaces, UsageFile::Loading::kOnDemand);
  EXPECT_TRUE(usage.records().empty());
  EXPECT_EQ(usage.record_count(), 20u);
  EXPECT_TRUE(usage.partial());
  std::vector<int32_t> seen;
  usage.Scan([&](size_t index, const DoorRecord& record) {
    EXPECT_EQ(record.Name(), std::to_string(index));
    seen.push_back(record.uses);
    return true;
  });
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(seen.back(), 19);
  size_t stopped_at = 0;
  usage.Scan([&](size_t index, const DoorRecord& record) {
    stopped_at = index;
    if (record.uses != 17) return true;
    DoorRecord changed = record;
    changed.uses = 70;
    // Writes from inside the scan's own callback. Record 17 lies in the second group, and its
    // place must come from the index in the whole file: 17 * 48 = 816. Returning false then ends
    // the scan, which leaves stopped_at at 17.
    usage.Write(index, changed);
    return false;
  });
  EXPECT_EQ(stopped_at, 17u);
  usage.Close();
  EXPECT_EQ(Content(),
            twenty.substr(0, 17 * 48) + Record("17", 70) + twenty.substr(18 * 48) + "xy");
  EXPECT_EQ(fs_.changes, std::vector<std::string>{"write duvor.dat 48@816"});
  EXPECT_EQ(fs_.OpenHandles(), 0);
}

TEST_F(UsageFileTest, AMissingFileIsCreatedOnlyWhenAsked) {
  // The failed open without create comes first, so the second open still finds no file and has to
  // make one.
  fs_.files.erase(kUsageFileName);
  EXPECT_EQ(testing::Outcome([&] { UsageFile usage(files_, /*create=*/false, kPlaces); }),
            "Runtime error 002 at 0009:0001.\r\n");
  UsageFile usage(files_, /*create=*/true, kPlaces);
  EXPECT_TRUE(usage.records().empty());
  usage.Close();
  EXPECT_EQ(fs_.files.count(kUsageFileName), 1u);
}

// Every way of writing the usage file looks at the lock first: one that
// another node took over meanwhile gets nothing written, neither a record
// nor a whole new file.
TEST_F(UsageFileTest, NoWriteGoesThroughALockThatAnotherNodeTookOver) {
  const struct {
    const char* what;
    void (*write)(UsageFile&);
  } cases[] = {
      {"a record at its place", [](UsageFile& usage) { usage.Write(0, AnotherRecord()); }},
      {"a record behind the others", [](UsageFile& usage) { usage.Append(AnotherRecord()); }},
      {"the whole file", [](UsageFile& usage) { usage.Rewrite(std::vector<DoorRecord>{}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Content() = testing::Record("ARENA", 3);
    lock_.files.clear();
    lock_.directories.clear();
    const std::string outcome = testing::Outcome([&] {
      UsageFile usage(files_, /*create=*/false, kPlaces);
      lock_.files[kLockHolderName] = "another node 1";
      c.write(usage);
    });
    EXPECT_EQ(outcome, "Runtime error 206 at 0001:0009.\r\n");
    EXPECT_EQ(Content(), testing::Record("ARENA", 3));
    EXPECT_EQ(lock_.files[kLockHolderName], "another node 1");
  }
}

// A network client may tell an old length, longer than what it reads: the
// records are read again with the length looked at afresh, once; a file
// that reads short of its length twice is damaged.
TEST_F(UsageFileTest, ALengthThatTheReadFallsShortOfIsLookedAtAgainOnce) {
  class StaleLength : public testing::MemoryFileSystem {
   public:
    int stale_looks = 0;  // how many looks at the length still see a record more
    int Size(Handle handle, int64_t* size) override {
      const int code = MemoryFileSystem::Size(handle, size);
      if (stale_looks > 0) {
        --stale_looks;
        *size += static_cast<int64_t>(kRecordSize);
      }
      return code;
    }
  };
  for (const int stale : {1, 2}) {
    SCOPED_TRACE(std::to_string(stale));
    StaleLength fs;
    fs.stale_looks = stale;
    fs.files[kUsageFileName].content = testing::Record("ARENA", 3) + testing::Record("MOTH", 4);
    Files files(fs, lock_, fs);
    size_t loaded = 0;
    const std::string outcome = testing::Outcome([&] {
      UsageFile usage(files, /*create=*/false, kPlaces);
      loaded = usage.records().size();
      usage.Close();
    });
    if (stale == 1) {
      EXPECT_EQ(outcome, "");
      EXPECT_EQ(loaded, 2u);
    } else {
      EXPECT_EQ(outcome, "Runtime error 100 at 0009:0003.\r\n");
    }
    lock_.files.clear();
    lock_.directories.clear();
  }
}

}  // namespace
}  // namespace duvor
