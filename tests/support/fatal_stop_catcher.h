#pragma once
// How the tests catch a fatal stop: Outcome runs a part of the program and
// tells how it ended, the fatal stop's message among the ways.

#include <string>

#include "platform/fatal_stop.h"
#include "tests/support/fake_terminal.h"

namespace duvor::testing {

struct FatalStopped {
  int code;
  Site site;
};

/// Turns a fatal stop into a thrown FatalStopped for its lifetime.
class FatalStopCatcher {
 public:
  FatalStopCatcher() {
    SetFatalStopHandler([](int code, Site site) { throw FatalStopped{code, site}; });
  }
  ~FatalStopCatcher() { SetFatalStopHandler(nullptr); }
  FatalStopCatcher(const FatalStopCatcher&) = delete;
  FatalStopCatcher& operator=(const FatalStopCatcher&) = delete;
};

/// Runs `body` and returns how it ended: "" when it returned, the fatal-stop
/// message ("Runtime error 002 at 0001:0001.\r\n"), "status N" when the
/// program ended through ThrowProgramEnded, or "out of keys" when a scripted
/// terminal ran out.
template <typename Body>
std::string Outcome(Body&& body) {
  FatalStopCatcher catcher;
  try {
    body();
  } catch (const FatalStopped& stop) {
    return FatalStopMessage(stop.code, stop.site);
  } catch (const ProgramEnded& ended) {
    return "status " + std::to_string(ended.status);
  } catch (const ScriptEnded&) {
    return "out of keys";
  }
  return "";
}

}  // namespace duvor::testing
