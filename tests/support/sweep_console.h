#pragma once
// A scripted terminal and its console for the body of a failure sweep. They
// live outside the part of the program that the sweep stops, so that each
// run's pair is destroyed when the next run starts: on DOS a stop leaves the
// part by a jump, which runs no destructor, and a console holds 8 KB of
// the heap.

#include <optional>
#include <string_view>

#include "console/console.h"
#include "tests/support/fake_terminal.h"

namespace duvor::testing {

class SweepConsole {
 public:
  /// A new console on a new terminal that will type `keys`.
  Console& Start(std::string_view keys) {
    console_.reset();
    terminal_.emplace();
    terminal_->TypeKeys(keys);
    return console_.emplace(*terminal_, LeaveAtProgramEnd);
  }

 private:
  std::optional<FakeTerminal> terminal_;
  std::optional<Console> console_;
};

}  // namespace duvor::testing
