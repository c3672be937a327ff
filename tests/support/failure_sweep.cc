#include "tests/support/failure_sweep.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "lock/node_lock.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/memory_lock_port.h"

namespace duvor::testing {

int FailEachCallInTurn(const std::function<void(MemoryFileSystem&)>& setup,
                       const std::function<void(Files&)>& body,
                       const std::function<void(MemoryFileSystem&, const SweepRun&)>& check,
                       InjectedFailure failure) {
  char stopped[32];
  std::snprintf(stopped, sizeof stopped, "Runtime error %03d at ", failure.code);
  // No part of the program makes this many calls; a sweep that gets here
  // never meets the end of its body.
  constexpr int kMostCalls = 10000;
  for (int k = 1; k <= kMostCalls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k));
    MemoryFileSystem memory;
    setup(memory);
    MemoryLockPort lock;
    FailingFileSystem failing(memory, memory);
    failing.fail_at = k;
    failing.code = failure.code;
    failing.replace_step = failure.replace_step;
    failing.partial_write = failure.partial_write;
    Files files(failing, lock, failing);
    std::string outcome = Outcome([&] { body(files); });
    const SweepRun run{k, failing.calls >= k, std::move(outcome)};
    if (run.failed) {
      EXPECT_EQ(run.outcome.rfind(stopped, 0), 0u)
          << "a failed call stops the program: " << run.outcome;
    } else {
      EXPECT_EQ(run.outcome, "");
      EXPECT_EQ(memory.OpenHandles(), 0);
    }
    // Whatever way the run ended, the lock of the nodes is gone with it.
    EXPECT_EQ(lock.directories.count(kLockDirectoryName), 0u);
    EXPECT_EQ(lock.files.count(kLockHolderName), 0u);
    check(memory, run);
    if (!run.failed) return failing.calls;
  }
  ADD_FAILURE() << "still failing calls after " << kMostCalls;
  return kMostCalls;
}

}  // namespace duvor::testing
