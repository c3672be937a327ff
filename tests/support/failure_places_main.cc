// Prints the table of failure places for the fault tests, one row a line:
// "MMMM:PPPP MMMM:PPPP what" (the first and the last place of an operation).

#include <cstdio>

#include "stop/places.h"

int main() {
  for (const duvor::FailurePlace& place : duvor::FailurePlaces()) {
    std::printf("%04X:%04X %04X:%04X %.*s\n", static_cast<unsigned>(place.first.module),
                static_cast<unsigned>(place.first.place), static_cast<unsigned>(place.last.module),
                static_cast<unsigned>(place.last.place), static_cast<int>(place.what.size()),
                place.what.data());
  }
  return 0;
}
