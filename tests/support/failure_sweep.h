#pragma once
// The failure sweep of the unit tests: a part of the program run again and
// again on a fresh in-memory file system, its first file system call made to
// fail, then its second, and so on, until a run meets no failure. Every run
// that meets one must end in a fatal stop with the code injected; the test's
// check then looks at what the files hold.

#include <functional>
#include <string>

#include "files/files.h"
#include "platform/file_system.h"
#include "tests/support/memory_file_system.h"

namespace duvor::testing {

/// What the failed call returns.
struct InjectedFailure {
  int code = 162;
  ReplaceStep replace_step = ReplaceStep::kWrite;  // where a failed Replace fails
  bool partial_write = false;                      // a failed write stores half its data first
};

/// One run of a sweep.
struct SweepRun {
  int failing_call;     // the call made to fail, counted from 1
  bool failed;          // false: the run made fewer calls and met no failure
  std::string outcome;  // as Outcome tells it: "" when the body returned
};

/// Runs the sweep: `setup` fills each fresh file system, `body` runs the
/// program's part on it, `check` looks at it after each run. A run that meets
/// no failure must return and leave no file open. Returns the number of file
/// system calls of that run.
int FailEachCallInTurn(const std::function<void(MemoryFileSystem&)>& setup,
                       const std::function<void(Files&)>& body,
                       const std::function<void(MemoryFileSystem&, const SweepRun&)>& check,
                       InjectedFailure failure = {});

}  // namespace duvor::testing
