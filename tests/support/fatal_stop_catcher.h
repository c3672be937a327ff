#pragma once
// How the tests catch a fatal stop: Outcome runs a part of the program and
// tells how it ended, the fatal stop's message among the ways. How the part
// is left is the build's (tests/support/program_end.h).

#include <string>
#include <type_traits>

#include "stop/fatal_stop.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/program_end.h"

namespace duvor::testing {

/// Turns a fatal stop into leaving the part under test, for its lifetime.
class FatalStopCatcher {
 public:
  FatalStopCatcher() { SetFatalStopHandler(LeaveAtFatalStop); }
  ~FatalStopCatcher() { SetFatalStopHandler(nullptr); }
  FatalStopCatcher(const FatalStopCatcher&) = delete;
  FatalStopCatcher& operator=(const FatalStopCatcher&) = delete;
};

/// Runs `body` and returns how it ended: "" when it returned, the fatal-stop
/// message ("Runtime error 002 at 0001:0001.\r\n"), "status N" when the
/// program ended through LeaveAtProgramEnd, or "out of keys" when a scripted
/// terminal ran out.
template <typename Body>
std::string Outcome(Body&& body) {
  using Run = std::remove_reference_t<Body>;
  return RunToItsEnd([](void* run) { (*static_cast<Run*>(run))(); },
                     const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace duvor::testing
