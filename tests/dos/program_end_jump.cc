// The way out of a part of the program for DOS, which has no exceptions:
// RunToItsEnd saves a point, and each end jumps back to the innermost one,
// the way a stopped process leaves: nothing behind the point runs (no
// destructor, no close), and what the part held stays held.

#include <gtest/gtest.h>

#include "tests/dos/jump.h"
#include "tests/support/program_end.h"

namespace duvor::testing {
namespace {

struct Point {
  JumpBuffer buffer;
  std::string outcome;
  Point* outer;
};
Point* g_innermost = nullptr;

[[noreturn]] void Leave(std::string outcome) {
  if (g_innermost == nullptr) {
    // Nothing to go back to: the test fails, and the program stops here.
    ADD_FAILURE() << "ended outside RunToItsEnd: " << outcome;
    SetFatalStopHandler(nullptr);
    FatalStop(255, Place{});
  }
  g_innermost->outcome = std::move(outcome);
  LongJump(&g_innermost->buffer, 1);
}

}  // namespace

void EndScript() { Leave("out of keys"); }

void LeaveAtProgramEnd(int status) { Leave("status " + std::to_string(status)); }

void LeaveAtFatalStop(int code, Place place) {
  Leave(std::string(StopMessage(code, place).text()));
}

void RejectCall(const std::string& what) { ADD_FAILURE() << what; }

std::string RunToItsEnd(void (*run)(void* body), void* body) {
  Point point{{}, {}, g_innermost};
  g_innermost = &point;
  SetFatalStopHandler(LeaveAtFatalStop);
  if (SetJump(&point.buffer) == 0) run(body);
  g_innermost = point.outer;
  SetFatalStopHandler(g_innermost != nullptr ? LeaveAtFatalStop : nullptr);
  return std::move(point.outcome);
}

}  // namespace duvor::testing
