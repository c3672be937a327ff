#pragma once
// The fatal stop: a failed file operation ends the program at once with a
// message naming the error code and the place that failed.

#include <cstdint>
#include <string>

namespace duvor {

/// A place in the program where a file operation can fail, shown as
/// `MMMM:PPPP` (module and place, hexadecimal). Each is defined beside the
/// code that uses it; FailurePlaces (app/program.h) lists them all.
struct Site {
  uint16_t module = 0;
  uint16_t place = 0;

  /// The place `offset` further on, for operations with several steps.
  constexpr Site Plus(int offset) const {
    return Site{module, static_cast<uint16_t>(place + offset)};
  }
  friend constexpr bool operator==(Site, Site) = default;
};

/// "Runtime error 002 at 0001:0003.\r\n"
std::string FatalStopMessage(int code, Site site);

/// Writes the message to standard output and ends the process with `code`.
/// Never returns.
[[noreturn]] void FatalStop(int code, Site site);

/// A function FatalStop runs first, once, before the message: what must not
/// outlive a stopped program on a shared disk (the lock that other nodes wait
/// for). nullptr for none.
void SetFatalStopCleanup(void (*cleanup)());
/// Runs that function now, once, for a stop of the runtime's own.
void RunFatalStopCleanup();

/// Replaces what FatalStop does; tests install a handler that throws. The
/// handler must not return. nullptr restores the process exit.
using FatalStopHandler = void (*)(int code, Site site);
void SetFatalStopHandler(FatalStopHandler handler);

}  // namespace duvor
