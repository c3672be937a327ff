// Nodes that take, wait for, take over and release one lock at the same
// time, each in a thread of its own, with their file calls interleaved in
// every order that a seeded schedule makes: one node acts at a time, and
// the schedule picks which one moves on to its next call. The clock moves
// a little at each step, never as far as the waiting time: only the dead
// lock is ever old enough to be taken for one.

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "lock/node_lock.h"
#include "tests/support/memory_lock_port.h"

namespace duvor {
namespace {

using testing::MemoryLockPort;

thread_local int t_node = -1;

// Lets one node at a time go on, in the order a schedule gives.
class Turns {
 public:
  explicit Turns(int nodes) : waiting_(static_cast<size_t>(nodes), false) {}

  // Called by a node before each of its calls: waits for its turn.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    waiting_[static_cast<size_t>(t_node)] = true;
    running_ = -1;
    changed_.notify_all();
    changed_.wait(lock, [&] { return running_ == t_node; });
    waiting_[static_cast<size_t>(t_node)] = false;
  }
  void Done() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++done_;
    running_ = -1;
    changed_.notify_all();
  }
  // The schedule: until every node is done, lets one that waits go on.
  void Run(std::mt19937& random, int nodes, const std::function<void()>& check) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] {
        if (running_ != -1) return false;
        int waiting = 0;
        for (bool w : waiting_) waiting += w;
        return waiting + done_ == nodes;
      });
      if (done_ == nodes) return;
      check();
      std::vector<int> ready;
      for (size_t i = 0; i < waiting_.size(); ++i) {
        if (waiting_[i]) ready.push_back(static_cast<int>(i));
      }
      running_ = ready[std::uniform_int_distribution<size_t>(0, ready.size() - 1)(random)];
      changed_.notify_all();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> waiting_;
  int running_ = -1;
  int done_ = 0;
};

// A dead node's lock to begin with: its process known to have ended, seen
// for the waiting time, without its line, or empty. Each with locks
// made in one step (POSIX, Win32) and in two (DOS).
enum class DeadLock { kHolderGone, kSeenTooLong, kNoLine, kEmpty };

class NodeLockRaceTest : public ::testing::TestWithParam<std::tuple<DeadLock, bool>> {};

TEST_P(NodeLockRaceTest, NoScheduleLetsTwoNodesHoldTheLockAtOnce) {
  constexpr int kNodes = 3;
  constexpr int kSchedules = 500;
  int holds_in_all = 0;
  for (int seed = 1; seed <= kSchedules; ++seed) {
    SCOPED_TRACE("schedule " + std::to_string(seed));
    const DeadLock dead = std::get<0>(GetParam());
    MemoryLockPort fs;
    fs.two_steps = std::get<1>(GetParam());
    fs.directories.insert(kLockDirectoryName);
    if (dead == DeadLock::kHolderGone || dead == DeadLock::kSeenTooLong) {
      fs.files[kLockHolderName] = "dos 1/1/2024 9\r\n";
    }
    if (dead == DeadLock::kNoLine) fs.files[kLockClaimedName] = "dos 1/1/2024 8\r\n";
    if (dead == DeadLock::kHolderGone) fs.gone_holders.insert("dos 1/1/2024 9\r\n");
    std::vector<std::unique_ptr<NodeLock>> locks;
    for (int i = 0; i < kNodes; ++i) locks.push_back(std::make_unique<NodeLock>(fs));
    if (dead != DeadLock::kHolderGone) {
      // All of them watch it for the waiting time first; an empty one, for
      // one look before the moment it may stand.
      const uint32_t watch = dead == DeadLock::kEmpty ? 1 : kStaleLockMilliseconds;
      for (uint32_t watched = 0; watched < watch; watched += 2000) {
        for (const auto& lock : locks) {
          bool taken = false;
          ASSERT_EQ(lock->Attempt(&taken), 0);
          ASSERT_FALSE(taken);
        }
        fs.now_ms += 2000;
      }
    }
    Turns turns(kNodes);
    fs.before_call = [&](const char*) { turns.Wait(); };
    int holds[kNodes] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kNodes; ++i) {
      threads.emplace_back([&, i] {
        t_node = i;
        NodeLock& lock = *locks[static_cast<size_t>(i)];
        // Until it has held the lock twice; a node still out after many
        // tries is one that the others keep out.
        for (int step = 0; step < 400 && holds[i] < 2; ++step) {
          turns.Wait();
          // A moment passes at each step: 12 s at most in all, far below
          // the waiting time, above the moment a lock may stand empty.
          fs.now_ms += 10;
          if (lock.held()) {
            ++holds[i];
            EXPECT_TRUE(lock.StillHeld());
            EXPECT_EQ(lock.Release(), 0);
          } else {
            bool taken = false;
            EXPECT_EQ(lock.Attempt(&taken), 0);
          }
        }
        if (lock.held()) {
          EXPECT_EQ(lock.Release(), 0);
        }
        turns.Done();
      });
    }
    std::mt19937 random(static_cast<unsigned>(seed));
    bool overlap = false;
    turns.Run(random, kNodes, [&] {
      int held = 0;
      for (const auto& lock : locks) held += lock->held();
      if (held > 1) overlap = true;
    });
    for (std::thread& thread : threads) thread.join();
    fs.before_call = nullptr;
    EXPECT_FALSE(overlap);
    for (int i = 0; i < kNodes; ++i) EXPECT_EQ(holds[i], 2) << "node " << i << " was kept out";
    EXPECT_EQ(fs.directories.count(kLockDirectoryName), 0u);
    EXPECT_EQ(fs.files.count(kLockHolderName) + fs.files.count(kLockClaimedName), 0u);
    holds_in_all += holds[0] + holds[1] + holds[2];
    if (HasFailure()) break;
  }
  EXPECT_EQ(holds_in_all, 2 * kNodes * kSchedules);
}

INSTANTIATE_TEST_SUITE_P(EachKindOfDeadLock, NodeLockRaceTest,
                         ::testing::Combine(::testing::Values(DeadLock::kHolderGone,
                                                              DeadLock::kSeenTooLong,
                                                              DeadLock::kNoLine, DeadLock::kEmpty),
                                            ::testing::Bool()));

}  // namespace
}  // namespace duvor
