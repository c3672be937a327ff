#pragma once
// A clock that always says 1 March 2024.

#include "platform/clock.h"

namespace duvor::testing {

class FixedClock : public Clock {
 public:
  CalendarDate Today() override { return {2024, 3, 1}; }
};

}  // namespace duvor::testing
