#pragma once
// The system date.

namespace duvor {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1-12
  int day = 0;    // 1-31
};

/// Where the date comes from; tests fix it.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Today's local date.
  virtual CalendarDate Today() = 0;
};

}  // namespace duvor
