#pragma once
// Turns a fatal stop into an exception for the length of a test, so that the
// test can check the code and the place.

#include "platform/fatal_stop.h"

namespace duvor::testing {

struct FatalStopped {
  int code;
  Site site;
};

class FatalStopCatcher {
 public:
  FatalStopCatcher() {
    SetFatalStopHandler([](int code, Site site) { throw FatalStopped{code, site}; });
  }
  ~FatalStopCatcher() { SetFatalStopHandler(nullptr); }
  FatalStopCatcher(const FatalStopCatcher&) = delete;
  FatalStopCatcher& operator=(const FatalStopCatcher&) = delete;
};

}  // namespace duvor::testing
