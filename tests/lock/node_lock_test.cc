#include "lock/node_lock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "tests/support/memory_lock_port.h"

namespace duvor {
namespace {

using testing::MemoryLockPort;

bool LockLeft(const MemoryLockPort& port) {
  return port.directories.count(kLockDirectoryName) != 0 ||
         port.files.count(kLockHolderName) != 0 || port.files.count(kLockClaimedName) != 0;
}

// Another node's lock, as it left it: the directory and its line.
void PlantLock(MemoryLockPort& port, const Bytes& record) {
  port.directories.insert(kLockDirectoryName);
  port.files[kLockHolderName] = record;
}

// Tries until taken or `most` tries, the clock moving by `step` each time:
// the time the waiter took, or -1 when it never got in.
long long WaitFor(NodeLock& lock, MemoryLockPort& port, uint32_t step, int most) {
  const uint32_t start = port.now_ms;
  for (int i = 0; i < most; ++i) {
    bool taken = false;
    EXPECT_EQ(lock.Attempt(&taken), 0);
    if (taken) return port.now_ms - start;
    port.now_ms += step;
  }
  return -1;
}

TEST(NodeLockTest, AFreeLockIsTakenWithThisProcessLineAndRemovedWhole) {
  MemoryLockPort port;
  port.holder_record = "posix boot 42";
  NodeLock lock(port);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_TRUE(lock.held());
  EXPECT_EQ(port.files[kLockHolderName], "posix boot 42 1");
  EXPECT_EQ(port.pauses, 0);
  EXPECT_TRUE(lock.StillHeld());
  ASSERT_EQ(lock.Release(), 0);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(LockLeft(port));
  // The next lock of the same process has a line of its own.
  NodeLock next(port);
  ASSERT_EQ(next.Take(), 0);
  EXPECT_EQ(port.files[kLockHolderName], "posix boot 42 2");
}

// What stands at the lock's name and cannot be waited out gives a clear code
// at once, and nothing that was there is removed.
TEST(NodeLockTest, ANameThatIsNoLockOrCannotBeMadeIsRefusedAndLeftAlone) {
  const struct {
    const char* what;
    void (*setup)(MemoryLockPort&);
    int code;
  } cases[] = {
      {"a plain file", [](MemoryLockPort& port) { port.files[kLockDirectoryName] = "mine"; },
       error_code::kAccessDenied},
      {"a link or another user's directory",
       [](MemoryLockPort& port) {
         PlantLock(port, "theirs");
         port.refused.insert(kLockDirectoryName);
       },
       error_code::kAccessDenied},
      {"a directory where nothing may be made",
       [](MemoryLockPort& port) { port.make_error = error_code::kAccessDenied; },
       error_code::kAccessDenied},
      {"a full disk", [](MemoryLockPort& port) { port.make_error = error_code::kDiskWrite; },
       error_code::kDiskWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLockPort port;
    c.setup(port);
    const auto files = port.files;
    const auto directories = port.directories;
    NodeLock lock(port);
    EXPECT_EQ(lock.Take(), c.code);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(port.files, files);
    EXPECT_EQ(port.directories, directories);
    EXPECT_GE(port.tidies, 1) << "what was prepared for the lock goes";
    EXPECT_LE(port.pauses * port.pause_ms, 6000u) << "a clear result without a long wait";
  }
}

// A waiter goes in when the holder releases; a lock that changes hands keeps
// it waiting however long that goes on; one that stays the same for the
// waiting time is a dead node's, and the waiter takes it over then, not
// before.
TEST(NodeLockTest, AWaiterTakesOverOnlyALockThatStayedTheSameForTheWaitingTime) {
  MemoryLockPort port;
  port.pause_ms = 1000;
  PlantLock(port, "dos 1/1/2024 100\r\n");
  int changes = 0;
  port.on_pause = [&] {
    // Another node counts a door every 10 s for a minute, then dies with
    // its lock.
    if (port.now_ms % 10000 == 0 && changes < 6) {
      port.files[kLockHolderName] = "dos 1/1/2024 " + std::to_string(++changes) + "\r\n";
    }
  };
  const uint32_t start = port.now_ms;
  NodeLock lock(port);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_EQ(changes, 6);
  const uint32_t waited = port.now_ms - start;
  EXPECT_GE(waited, 60000u + kStaleLockMilliseconds - 10000u);
  EXPECT_LE(waited, 60000u + kStaleLockMilliseconds + 1000u);
  EXPECT_EQ(port.files[kLockHolderName].rfind(port.holder_record, 0), 0u);
  EXPECT_EQ(port.files.count(kLockClaimedName), 0u);

  // A holder that lets go is followed at once.
  MemoryLockPort second;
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
  MemoryLockPort port;
  PlantLock(port, "dos 1/1/2024 100\r\n");
  NodeLock lock(port);
  bool taken = false;
  ASSERT_EQ(lock.Attempt(&taken), 0);
  port.now_ms += 2 * kStaleLockMilliseconds;
  ASSERT_EQ(lock.Attempt(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(port.files[kLockHolderName], "dos 1/1/2024 100\r\n");
  port.pause_ms = 1000;
  const uint32_t woke = port.now_ms;
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_GE(port.now_ms - woke, kStaleLockMilliseconds);
}

// The holder's process is looked at at every look: one that ends while
// others wait lets them in at their next look, not after the waiting time.
TEST(NodeLockTest, AHolderThatEndsWhileOthersWaitLetsThemInAtTheNextLook) {
  MemoryLockPort port;
  port.pause_ms = 100;
  PlantLock(port, "posix boot 4711\n");
  port.on_pause = [&] {
    if (port.pauses == 20) port.gone_holders.insert("posix boot 4711\n");
  };
  NodeLock lock(port);
  ASSERT_EQ(lock.Take(), 0);
  EXPECT_GE(port.pauses, 20);
  EXPECT_LE(port.pauses, 21);
  EXPECT_EQ(port.files[kLockHolderName].rfind(port.holder_record, 0), 0u);
}

// The line of a holder that released the lock and ended just after the
// waiter read it: the next node's lock, there by the time the waiter finds
// the holder gone, is not claimed at all.
TEST(NodeLockTest, ALineReadJustBeforeItsHolderEndedClaimsNothing) {
  MemoryLockPort port;
  PlantLock(port, "ended 1");
  port.gone_holders.insert("ended 1");
  int reads = 0;
  int renames = 0;
  port.before_call = [&](const char* call) {
    if (std::string(call) == "rename") ++renames;
    if (std::string(call) == "read" && ++reads == 2) port.files[kLockHolderName] = "live 1";
  };
  NodeLock waiter(port);
  bool taken = false;
  ASSERT_EQ(waiter.Attempt(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(renames, 0);
  EXPECT_EQ(port.files[kLockHolderName], "live 1");
  EXPECT_EQ(port.files.count(kLockClaimedName), 0u);
}

// A lock with no line at all: its node died as it made or removed it. An
// empty one goes after a moment, not at once (a DOS node writes its line
// just after making the directory); one with something else in it waits
// for the waiting time, then ends the wait with kLockStuck within twice
// that, and what is in it stays.
TEST(NodeLockTest, ALockWithoutALineGoesAfterAMomentWhenEmptyAndEndsTheWaitWhenNot) {
  {
    SCOPED_TRACE("empty");
    MemoryLockPort port;
    port.directories.insert(kLockDirectoryName);
    NodeLock lock(port);
    const long long waited = WaitFor(lock, port, 100, 100);
    EXPECT_GE(waited, kEmptyLockMilliseconds);
    EXPECT_LE(waited, kEmptyLockMilliseconds + 200);
    EXPECT_TRUE(lock.held());
  }
  const struct {
    const char* what;
    void (*setup)(MemoryLockPort&);
    Bytes left;
  } stuck[] = {
      {"a file of someone else's in it",
       [](MemoryLockPort& port) {
         port.directories.insert(kLockDirectoryName);
         port.files["DUVOR.LCK\\other"] = "x";
       },
       "DUVOR.LCK\\other"},
      {"a dead node's line and a file of someone else's",
       [](MemoryLockPort& port) {
         PlantLock(port, "dos 1/1/2024 3\r\n");
         port.files["DUVOR.LCK\\other"] = "x";
       },
       "DUVOR.LCK\\other"},
      {"a line that is no file",
       [](MemoryLockPort& port) {
         port.directories.insert(kLockDirectoryName);
         port.not_plain.insert(kLockHolderName);
       },
       kLockHolderName},
  };
  for (const auto& c : stuck) {
    SCOPED_TRACE(c.what);
    MemoryLockPort port;
    c.setup(port);
    port.pause_ms = 500;
    NodeLock lock(port);
    const uint32_t start = port.now_ms;
    EXPECT_EQ(lock.Take(), error_code::kLockStuck);
    EXPECT_GE(port.now_ms - start, kStaleLockMilliseconds);
    EXPECT_LE(port.now_ms - start, 2 * kStaleLockMilliseconds);
    EXPECT_TRUE(port.files.count(c.left) != 0 || port.not_plain.count(c.left) != 0);
    EXPECT_TRUE(port.directories.count(kLockDirectoryName));
    EXPECT_FALSE(lock.held());
  }
}

// A takeover that died half way leaves CLAIMED and no HOLDER. What CLAIMED
// holds names the dead holder: one whose process has ended is taken over at
// once, any other by the waiting time.
TEST(NodeLockTest, ATakeoverThatDiedHalfWayIsJudgedByTheLineItClaimed) {
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "the claimed holder has ended" : "it cannot be told");
    MemoryLockPort port;
    port.pause_ms = 500;
    port.directories.insert(kLockDirectoryName);
    port.files[kLockClaimedName] = "posix boot 5\n";
    if (gone) port.gone_holders.insert("posix boot 5\n");
    NodeLock lock(port);
    ASSERT_EQ(lock.Take(), 0);
    if (gone) {
      EXPECT_LE(port.pauses, 1);
    } else {
      EXPECT_GE(port.pauses * port.pause_ms, kStaleLockMilliseconds);
    }
    EXPECT_EQ(port.files[kLockHolderName].rfind(port.holder_record, 0), 0u);
    EXPECT_EQ(port.files.count(kLockClaimedName), 0u);
    EXPECT_EQ(lock.Release(), 0);
    EXPECT_FALSE(LockLeft(port));
  }
}

// A waiter whose takeover of an ended holder's lock lost the race to
// another waiter's goes on to a live node's lock, which a third waiter has
// just claimed by mistake: with no HOLDER, and the live line under CLAIMED.
// What failed before was the dead lock's: the live one is left as it is.
TEST(NodeLockTest, ATakeoverThatFailedOnceLeavesTheNextLockAlone) {
  MemoryLockPort port;
  PlantLock(port, "ended 1");
  port.gone_holders.insert("ended 1");
  NodeLock waiter(port);
  port.before_call = [&](const char* call) {
    if (std::string(call) != "rename") return;
    port.before_call = nullptr;
    // Another waiter claims the dead line first, removes that lock, and a
    // live node takes the next one.
    port.files.erase(kLockHolderName);
    port.files[kLockHolderName] = "live 1";
  };
  port.not_plain.insert(kLockClaimedName);  // this waiter's claim fails
  bool taken = false;
  ASSERT_EQ(waiter.Attempt(&taken), 0);
  ASSERT_FALSE(taken);
  port.not_plain.erase(kLockClaimedName);
  // A third waiter's claim by mistake, under way as this one looks again.
  port.files.erase(kLockHolderName);
  port.files[kLockClaimedName] = "live 1";
  port.now_ms += 200;
  ASSERT_EQ(waiter.Attempt(&taken), 0);
  EXPECT_FALSE(taken);
  EXPECT_EQ(port.directories.count(kLockDirectoryName), 1u);
  EXPECT_EQ(port.files[kLockClaimedName], "live 1") << "the live holder's line is still there";
}

// A share refuses, for a moment, to make a name whose directory is being
// removed: nothing stands there, yet no lock can be made. That is a lock
// still held; only a refusal that lasts gives its code.
TEST(NodeLockTest, ANameThatRefusesALockForAMomentIsWaitedFor) {
  for (const uint32_t refused_for : {300u, 60000u}) {
    SCOPED_TRACE(std::to_string(refused_for));
    MemoryLockPort port;
    port.pause_ms = 100;
    port.make_error = error_code::kAccessDenied;
    port.on_pause = [&] {
      if (port.pauses * port.pause_ms >= refused_for) port.make_error = 0;
    };
    NodeLock lock(port);
    const int code = lock.Take();
    if (refused_for < 5000) {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(lock.held());
    } else {
      EXPECT_EQ(code, error_code::kAccessDenied);
      EXPECT_LE(port.pauses * port.pause_ms, 6000u);
    }
  }
}

// Three nodes and a dead node's lock. Two of them have waited for it long
// enough; the first tries to take it over, and at each of its calls in turn
// the second tries too, and at each of the second's calls, or after them,
// the third tries (a fresh node, which takes a free lock at once). However
// the calls fall, no two nodes ever hold the lock at once, and each of them
// gets it in the end.
TEST(NodeLockTest, TwoWaitersForOneDeadLockNeverLetTwoNodesIn) {
  int cases = 0;
  for (const bool two_steps : {false, true}) {
    for (int first_call = 1; first_call <= 12; ++first_call) {
      for (int second_call = 0; second_call <= 12; ++second_call) {
        SCOPED_TRACE(std::string(two_steps ? "two steps" : "one step") + ", at call " +
                     std::to_string(first_call) + " of the first, " + std::to_string(second_call) +
                     " of the second");
        MemoryLockPort port;
        port.two_steps = two_steps;
        PlantLock(port, "dos 1/1/2024 9\r\n");
        std::vector<std::unique_ptr<NodeLock>> nodes;
        for (int i = 0; i < 3; ++i) nodes.push_back(std::make_unique<NodeLock>(port));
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
          port.now_ms += 2000;
        }

        int calls[2] = {0, 0};
        int depth = 0;
        port.before_call = [&](const char*) {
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
        port.before_call = nullptr;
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
            EXPECT_TRUE(node.StillHeld());
            ASSERT_EQ(node.Release(), 0);
            continue;
          }
          bool now_taken = false;
          ASSERT_EQ(node.Attempt(&now_taken), 0);
          EXPECT_LE(holders(), 1);
          port.now_ms += 5000;
        }
        EXPECT_TRUE(had[0] && had[1] && had[2]);
        for (const auto& node : nodes) ASSERT_EQ(node->Release(), 0);
        EXPECT_FALSE(LockLeft(port));
      }
    }
  }
  EXPECT_GT(cases, 80);
}

// A holder that stood still so long that a waiter took its lock over knows
// it before it writes, and at the end it removes nothing of its successor's.
TEST(NodeLockTest, AHolderWhoseLockWasTakenOverKnowsItAndLeavesTheNextOneAlone) {
  MemoryLockPort port;
  NodeLock stalled(port);
  ASSERT_EQ(stalled.Take(), 0);
  NodeLock waiter(port);
  EXPECT_GE(WaitFor(waiter, port, 1000, 40), kStaleLockMilliseconds);
  ASSERT_TRUE(waiter.held());
  const Bytes successor = port.files[kLockHolderName];
  EXPECT_FALSE(stalled.StillHeld());
  EXPECT_FALSE(stalled.held());
  EXPECT_EQ(stalled.Release(), 0);
  EXPECT_EQ(port.files[kLockHolderName], successor) << "the waiter's lock stays";
  EXPECT_TRUE(waiter.StillHeld());
  EXPECT_EQ(waiter.Release(), 0);
  EXPECT_FALSE(LockLeft(port));
}

// A DOS node on a share whose line will not be deleted for a while (another
// client reads it) goes on trying for a few seconds and then leaves the lock
// clean; a line that never goes ends with kLockStuck, bounded in time.
TEST(NodeLockTest, AHolderTriesAgainALineThatWouldNotBeDeleted) {
  const struct {
    const char* what;
    int undeleted;
    int code;
  } cases[] = {{"once", 1, 0}, {"20 times", 20, 0}, {"never", 1000, error_code::kLockStuck}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLockPort port;
    port.two_steps = true;
    port.pause_ms = 55;
    NodeLock lock(port);
    ASSERT_EQ(lock.Take(), 0);
    port.undeleted_lines = c.undeleted;
    const uint32_t start = port.now_ms;
    EXPECT_EQ(lock.Release(), c.code);
    EXPECT_EQ(LockLeft(port), c.code != 0);
    EXPECT_LE(port.now_ms - start, 5000u + 2 * port.pause_ms);
    EXPECT_FALSE(lock.held());
  }
}

// A waiter that watched a dead node's line renames HOLDER to CLAIMED just as
// that lock has changed hands: what it claimed is a live holder's line, and
// it puts it back. The live holder, looking meanwhile, waits for that and
// keeps its lock; a claim that never ends gives it up after a moment.
TEST(NodeLockTest, ALiveHolderKeepsALockThatAWaiterClaimedByMistake) {
  MemoryLockPort port;
  PlantLock(port, "dos 1/1/2024 9\r\n");
  NodeLock waiter(port);
  bool taken = false;
  for (uint32_t watched = 0; watched <= kStaleLockMilliseconds; watched += 2000) {
    port.before_call = nullptr;
    if (watched == kStaleLockMilliseconds) {
      // Between the waiter's look and its claim, the dead node's lock goes
      // and a live node takes it.
      port.before_call = [&](const char* call) {
        const auto holder = port.files.find(kLockHolderName);
        if (std::string(call) == "rename" && holder != port.files.end() &&
            holder->second == "dos 1/1/2024 9\r\n") {
          holder->second = "live holder 1";
        }
      };
    }
    ASSERT_EQ(waiter.Attempt(&taken), 0);
    port.now_ms += 2000;
  }
  port.before_call = nullptr;
  EXPECT_FALSE(taken);
  EXPECT_EQ(port.files[kLockHolderName], "live holder 1") << "the line is back";
  EXPECT_EQ(port.files.count(kLockClaimedName), 0u);

  // The live holder removes its lock whole just after the claim, before the
  // line can go back: the waiter finds the claim gone with it and does not
  // wait to put it back.
  {
    MemoryLockPort lost;
    PlantLock(lost, "ended 1");
    lost.gone_holders.insert("ended 1");
    int renames = 0;
    lost.before_call = [&](const char* call) {
      if (std::string(call) != "rename") return;
      if (++renames == 1) {
        lost.files[kLockHolderName] = "live holder 1";  // changed hands
      } else {
        lost.files.erase(kLockClaimedName);  // released whole
        lost.directories.erase(kLockDirectoryName);
      }
    };
    NodeLock late(lost);
    ASSERT_EQ(late.Attempt(&taken), 0);
    EXPECT_FALSE(taken);
    EXPECT_EQ(renames, 2);
    EXPECT_EQ(lost.pauses, 0);
    EXPECT_FALSE(LockLeft(lost));
  }

  // The holder's side: its line under CLAIMED while a waiter decides, or
  // neither file to be seen (a share's cached view misses CLAIMED).
  enum class Shows { kClaimed, kNeither, kNoLock };
  const struct {
    const char* what;
    Shows shows;
    bool put_back;
    int most_pauses;
  } cases[] = {
      {"claimed, put back", Shows::kClaimed, true, 40},
      {"claimed, never decided", Shows::kClaimed, false, 40},
      {"a view that misses the claim, put back", Shows::kNeither, true, 40},
      {"the lock empty, its line never back", Shows::kNeither, false, 5000 / 50 + 2},
      {"the lock gone", Shows::kNoLock, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLockPort holder_port;
    NodeLock holder(holder_port);
    ASSERT_EQ(holder.Take(), 0);
    const Bytes line = holder_port.files[kLockHolderName];
    holder_port.files.erase(kLockHolderName);
    if (c.shows == Shows::kClaimed) holder_port.files[kLockClaimedName] = line;
    if (c.shows == Shows::kNoLock) holder_port.directories.erase(kLockDirectoryName);
    holder_port.on_pause = [&] {
      if (c.put_back && holder_port.pauses == 3) {
        holder_port.files.erase(kLockClaimedName);
        holder_port.files[kLockHolderName] = line;
      }
    };
    EXPECT_EQ(holder.StillHeld(), c.put_back);
    EXPECT_LE(holder_port.pauses, c.most_pauses);
  }
}

// A waiter reads a live holder's line at most ten times a second, however
// short its pauses: on a share a DOS holder cannot delete its line while
// another client reads it. Its first look reads it at once, and an ended
// holder's lock is taken over then.
TEST(NodeLockTest, AWaiterReadsTheLineAtMostTenTimesASecond) {
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "an ended holder" : "a live holder");
    MemoryLockPort port;
    port.pause_ms = 10;
    PlantLock(port, "posix boot 4711\n");
    if (gone) port.gone_holders.insert("posix boot 4711\n");
    int reads = 0;
    port.before_call = [&](const char* call) {
      if (std::string(call) == "read") ++reads;
    };
    NodeLock lock(port);
    const long long waited = WaitFor(lock, port, 10, 100);
    if (gone) {
      EXPECT_GE(waited, 0);
      EXPECT_LE(waited, 10) << "taken over at the first look, in at the next";
    } else {
      EXPECT_EQ(waited, -1);
      EXPECT_GE(reads, 9);
      EXPECT_LE(reads, 11);
    }
  }
}

}  // namespace
}  // namespace duvor
