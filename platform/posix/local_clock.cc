/*
 * Converts the current system time to a calendar date in local time.
 */
#include "platform/posix/local_clock.h"

#include <ctime>

namespace duvor {

CalendarDate LocalClock::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local = {};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: 124 and 0 become 2024 and 1.
  return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace duvor
