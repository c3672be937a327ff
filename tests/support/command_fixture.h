#pragma once
// What the maintenance command tests share: an in-memory file system, a
// scripted terminal and the console on it, a fixed date, and the screen as
// text. Outcome (fatal_stop_catcher.h) runs a command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "files/files.h"
#include "platform/clock.h"
#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/memory_lock_port.h"

namespace duvor::testing {

/// Rows of the screen, or files' lines, as a test expects them.
using Lines = std::vector<std::string>;

class CommandTest : public ::testing::Test {
 protected:
  /// Rows 1-25 of the screen without trailing blanks, up to the last row
  /// that shows anything.
  Lines Rows() {
    Lines rows;
    for (int row = 0; row < kScreenRows; ++row) {
      std::string text(console_.screen().RowText(row));
      rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
  }

  MemoryFileSystem fs_;
  MemoryLockPort lock_;
  Files files_{fs_, lock_, fs_};
  FakeTerminal terminal_;
  Console console_{terminal_, LeaveAtProgramEnd};
  FixedClock clock_;
};

}  // namespace duvor::testing
