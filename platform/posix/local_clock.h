#pragma once
// The system clock's local date.

#include "platform/clock.h"

namespace duvor {

class LocalClock : public Clock {
 public:
  CalendarDate Today() override;
};

}  // namespace duvor
