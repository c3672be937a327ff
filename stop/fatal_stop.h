#pragma once
// The fatal stop: a failed file operation ends the program at once with a
// message naming the error code and the place that failed.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace duvor {

/// A place in the program where a file operation can fail, shown as
/// `MMMM:PPPP` (module and place, hexadecimal). The places of the program are
/// named in stop/places.h.
struct Place {
  uint16_t module = 0;
  uint16_t place = 0;

  /// The place `offset` further on, for operations with several steps.
  constexpr Place Plus(int offset) const {
    return Place{module, static_cast<uint16_t>(place + offset)};
  }
  friend constexpr bool operator==(Place, Place) = default;
};

/// The message of a stop, made without the heap (which may be what failed):
/// "Runtime error 002 at 0001:0003.\r\n".
class StopMessage {
 public:
  StopMessage(int code, Place place);
  std::string_view text() const { return std::string_view(text_, size_); }

 private:
  // "Runtime error " and the widest int, " at MMMM:PPPP.\r\n".
  char text_[48];
  size_t size_ = 0;
};

/// Writes the message to standard output and ends the process with `code`.
/// Never returns.
[[noreturn]] void FatalStop(int code, Place place);

/// A function FatalStop runs first, once, before the message: what must not
/// outlive a stopped program on a shared disk (the lock that other nodes wait
/// for). nullptr for none.
void SetFatalStopCleanup(void (*cleanup)());

/// Replaces what FatalStop does; tests install a handler that throws. The
/// handler must not return. nullptr restores the process exit. A stop of the
/// runtime's own (StopProgram, platform/process.h) never goes to it.
using FatalStopHandler = void (*)(int code, Place place);
void SetFatalStopHandler(FatalStopHandler handler);

}  // namespace duvor
