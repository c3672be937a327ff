#include "usage/node_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "tests/support/memory_file_system.h"

namespace duvor {
namespace {

using testing::MemoryFileSystem;

bool LockLeft(const MemoryFileSystem& fs) {
  return fs.directories.count(kLockDirectoryName) != 0 || fs.files.count(kLockHolderName) != 0 ||
         fs.files.count(kLockClaimedName) != 0;
}

// Another node's lock, as it left it: the directory and its line.
void PlantLock(MemoryFileSystem& fs, const Bytes& record) {
  fs.directories.insert(kLockDirectoryName);
  fs.files[kLockHolderName].content = record;
}

TEST(NodeLockTest, AFreeLockIsTakenWithThisProcessLineAndRemovedWhole) {
  MemoryFileSystem fs;
  fs.holder_record = "posix boot 42";
  NodeLock lock(fs);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(fs.files[kLockHolderName].content, "posix boot 42 1");
  EXPECT_EQ(fs.pauses, 0);
  ASSERT_EQ(lock.Release(), 0);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(LockLeft(fs));
}

// What stands at the lock's name and cannot be waited out gives a clear code
// at once, and nothing that was there is removed.
TEST(NodeLockTest, ANameThatIsNoLockOrCannotBeMadeIsRefusedAndLeftAlone) {
  const struct {
    const char* what;
    void (*setup)(MemoryFileSystem&);
    int code;
  } cases[] = {
      {"a plain file", [](MemoryFileSystem& fs) { fs.files[kLockDirectoryName].content = "mine"; },
       error_code::kAccessDenied},
      {"a link or another user's directory",
       [](MemoryFileSystem& fs) {
         PlantLock(fs, "theirs");
         fs.refused.insert(kLockDirectoryName);
       },
       error_code::kAccessDenied},
      {"a directory where nothing may be made",
       [](MemoryFileSystem& fs) { fs.make_directory_error = error_code::kAccessDenied; },
       error_code::kAccessDenied},
      {"a full disk",
       [](MemoryFileSystem& fs) { fs.make_directory_error = error_code::kDiskWrite; },
       error_code::kDiskWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    c.setup(fs);
    const auto files = fs.files;
    const auto directories = fs.directories;
    NodeLock lock(fs);
    EXPECT_EQ(lock.Take(), c.code);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(fs.files.size(), files.size());
    EXPECT_EQ(fs.directories, directories);
    EXPECT_LT(fs.pauses, 20) << "a clear result without a long wait";
  }
}

// A waiter goes in when the holder releases; a lock that changes hands keeps
// it waiting however long that goes on; one that stays the same for the
// waiting time is a dead node's, and the waiter takes it over then, not
// before.
TEST(NodeLockTest, AWaiterTakesOverOnlyALockThatStayedTheSameForTheWaitingTime) {
  MemoryFileSystem fs;
  fs.pause_ms = 1000;
  PlantLock(fs, "dos 1/1/2024 100\r\n");
  int changes = 0;
  fs.on_pause = [&] {
    // Another node counts a door every 10 s for a minute, then dies with
    // its lock.
    if (fs.now_ms % 10000 == 0 && changes < 6) {
      fs.files[kLockHolderName].content = "dos 1/1/2024 " + std::to_string(++changes) + "\r\n";
    }
  };
  const uint32_t start = fs.now_ms;
  NodeLock lock(fs);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_EQ(changes, 6);
  const uint32_t waited = fs.now_ms - start;
  EXPECT_GE(waited, 60000u + kStaleLockMilliseconds - 10000u);
  EXPECT_LE(waited, 60000u + kStaleLockMilliseconds + 1000u);
  EXPECT_EQ(fs.files[kLockHolderName].content.rfind(fs.holder_record, 0), 0u);
  EXPECT_EQ(fs.files.count(kLockClaimedName), 0u);

  // A holder that lets go is followed at once.
  MemoryFileSystem second;
  PlantLock(second, "posix boot 7\n");
  second.on_pause = [&] {
    if (second.pauses == 3) {
      second.files.erase(kLockHolderName);
      second.directories.erase(kLockDirectoryName);
    }
  };
  NodeLock next(second);
  ASSERT_EQ(next.Take(), 0);
  EXPECT_EQ(second.pauses, 3);
}

// A waiter that stood still itself (a suspended machine) has not watched the
// lock meanwhile: the time it missed does not count.
TEST(NodeLockTest, TimeAWaiterDidNotWatchDoesNotCount) {
  MemoryFileSystem fs;
  PlantLock(fs, "dos 1/1/2024 100\r\n");
  NodeLock lock(fs);
  bool taken = false;
  ASSERT_EQ(lock.Attempt(&taken), 0);
  fs.now_ms += 2 * kStaleLockMilliseconds;
  ASSERT_EQ(lock.Attempt(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(fs.files[kLockHolderName].content, "dos 1/1/2024 100\r\n");
  fs.pause_ms = 1000;
  const uint32_t woke = fs.now_ms;
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_GE(fs.now_ms - woke, kStaleLockMilliseconds);
}

TEST(NodeLockTest, ALockWhoseHolderHasEndedIsTakenOverAtOnce) {
  MemoryFileSystem fs;
  PlantLock(fs, "posix boot 4711\n");
  fs.gone_holders.insert("posix boot 4711\n");
  NodeLock lock(fs);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_LE(fs.pauses, 1);
  EXPECT_EQ(fs.files[kLockHolderName].content.rfind(fs.holder_record, 0), 0u);
}

// A node that died before writing its line, or a takeover that died half
// way (CLAIMED left, no HOLDER): taken over by the waiting time all the same.
TEST(NodeLockTest, ADeadLockWithoutItsLineIsTakenOverByTheWaitingTime) {
  for (const bool claimed_left : {false, true}) {
    SCOPED_TRACE(claimed_left ? "CLAIMED left" : "no line");
    MemoryFileSystem fs;
    fs.pause_ms = 500;
    fs.directories.insert(kLockDirectoryName);
    if (claimed_left) fs.files[kLockClaimedName].content = "dos 1/1/2024 5\r\n";
    NodeLock lock(fs);
    ASSERT_EQ(lock.Take(), 0);
    EXPECT_GE(fs.pauses * fs.pause_ms, kStaleLockMilliseconds);
    EXPECT_EQ(fs.files[kLockHolderName].content.rfind(fs.holder_record, 0), 0u);
    EXPECT_EQ(fs.files.count(kLockClaimedName), 0u);
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_FALSE(LockLeft(fs));
  }
}

// Three nodes and a dead node's lock. Two of them have waited for it long
// enough; the first tries to take it over, and at each of its file calls in
// turn the second tries too, and at each of the second's calls, or after
// them, the third tries (a fresh node, which takes a free lock at once). However the calls
// fall, no two nodes ever hold the lock at once, and each of them gets it
// in the end.
TEST(NodeLockTest, TwoWaitersForOneDeadLockNeverLetTwoNodesIn) {
  int cases = 0;
  for (int first_call = 1; first_call <= 12; ++first_call) {
    for (int second_call = 0; second_call <= 12; ++second_call) {
      SCOPED_TRACE("at call " + std::to_string(first_call) + " of the first, " +
                   std::to_string(second_call) + " of the second");
      MemoryFileSystem fs;
      PlantLock(fs, "dos 1/1/2024 9\r\n");
      std::vector<std::unique_ptr<NodeLock>> nodes;
      for (int i = 0; i < 3; ++i) nodes.push_back(std::make_unique<NodeLock>(fs));
      const auto holders = [&] {
        int held = 0;
        for (const auto& node : nodes) held += node->held();
        return held;
      };
      bool taken = false;
      // The two waiters watch the lock for the waiting time.
      for (uint32_t watched = 0; watched < kStaleLockMilliseconds; watched += 2000) {
        ASSERT_EQ(nodes[0]->Attempt(&taken), 0);
        ASSERT_EQ(nodes[1]->Attempt(&taken), 0);
        ASSERT_FALSE(taken);
        fs.now_ms += 2000;
      }

      int calls[2] = {0, 0};
      int depth = 0;
      fs.before_lock_call = [&](const char*) {
        if (depth == 0 && ++calls[0] == first_call) {
          depth = 1;
          bool second_taken = false;
          EXPECT_EQ(nodes[1]->Attempt(&second_taken), 0);
          depth = 2;
          bool third_taken = false;
          // 0: the third comes in when the second is through.
          if (second_call == 0) {
            EXPECT_EQ(nodes[2]->Attempt(&third_taken), 0);
          }
          depth = 0;
        } else if (depth == 1 && ++calls[1] == second_call) {
          depth = 2;
          bool third_taken = false;
          EXPECT_EQ(nodes[2]->Attempt(&third_taken), 0);
          depth = 1;
        }
        EXPECT_LE(holders(), 1);
      };
      EXPECT_EQ(nodes[0]->Attempt(&taken), 0);
      fs.before_lock_call = nullptr;
      EXPECT_LE(holders(), 1);
      if (calls[0] < first_call) continue;  // the first made fewer calls
      ++cases;

      // Then each node in turn, until every one has held it once: whoever
      // holds it lets go after a turn.
      bool had[3] = {false, false, false};
      for (int turn = 0; turn < 100 && !(had[0] && had[1] && had[2]); ++turn) {
        NodeLock& node = *nodes[static_cast<size_t>(turn % 3)];
        if (node.held()) {
          had[turn % 3] = true;
          ASSERT_EQ(node.Release(), 0);
          continue;
        }
        bool now_taken = false;
        ASSERT_EQ(node.Attempt(&now_taken), 0);
        EXPECT_LE(holders(), 1);
        fs.now_ms += 5000;
      }
      EXPECT_TRUE(had[0] && had[1] && had[2]);
      for (const auto& node : nodes) ASSERT_EQ(node->Release(), 0);
      EXPECT_FALSE(LockLeft(fs));
    }
  }
  EXPECT_GT(cases, 40);
}

// A holder that stood still so long that a waiter took its lock over finds
// it gone at the end: nothing is left, and its release says so quietly.
TEST(NodeLockTest, AHolderWhoseLockWasTakenOverLeavesNothingBehind) {
  MemoryFileSystem fs;
  NodeLock stalled(fs);
  ASSERT_EQ(stalled.Take(), 0);
  NodeLock waiter(fs);
  bool taken = false;
  for (int look = 0; !taken && look < 40; ++look) {
    ASSERT_EQ(waiter.Attempt(&taken), 0);
    fs.now_ms += 1000;
  }
  EXPECT_TRUE(taken);
  EXPECT_EQ(stalled.Release(), 0);
  EXPECT_TRUE(fs.directories.count(kLockDirectoryName)) << "the waiter's lock stays";
  EXPECT_EQ(waiter.Release(), 0);
  EXPECT_FALSE(LockLeft(fs));
}

}  // namespace
}  // namespace duvor
