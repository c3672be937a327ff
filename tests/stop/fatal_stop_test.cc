// The fatal stop: its message, made without the heap, and the cleanup that
// goes first.

#include "stop/fatal_stop.h"

#include <gtest/gtest.h>

#include <climits>
#include <string_view>

#include "tests/support/fatal_stop_catcher.h"

namespace duvor {
namespace {

// The bytes of "Runtime error %03d at %04X:%04X.\r\n" for the codes of the
// file systems, the runtime's own and the widest among them.
TEST(FatalStop, TheMessageHasTheBytesOfItsFormat) {
  struct Case {
    int code;
    Place place;
    std::string_view message;
  };
  const Case cases[] = {
      {2, {0x0001, 0x0003}, "Runtime error 002 at 0001:0003.\r\n"},
      {0, {0x0000, 0x0000}, "Runtime error 000 at 0000:0000.\r\n"},
      {100, {0x0004, 0x0019}, "Runtime error 100 at 0004:0019.\r\n"},
      {203, {0x0008, 0x0001}, "Runtime error 203 at 0008:0001.\r\n"},
      {255, {0xABCD, 0xEF09}, "Runtime error 255 at ABCD:EF09.\r\n"},
      {1000, {0xFFFF, 0xFFFF}, "Runtime error 1000 at FFFF:FFFF.\r\n"},
      {INT_MAX, {0x0007, 0x0002}, "Runtime error 2147483647 at 0007:0002.\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StopMessage(c.code, c.place).text(), c.message) << c.code;
  }
}

int g_cleanups = 0;
void CountCleanup() { ++g_cleanups; }

// The cleanup (the lock of the nodes) runs on a stop, also one that a test
// takes over, and once: a stop on the way out of it finds it gone.
TEST(FatalStop, TheCleanupRunsOnceOnAStop) {
  g_cleanups = 0;
  SetFatalStopCleanup(CountCleanup);
  EXPECT_EQ(testing::Outcome([] {
              FatalStop(5, Place{0x0001, 0x0007});
            }),
            "Runtime error 005 at 0001:0007.\r\n");
  EXPECT_EQ(g_cleanups, 1);
  EXPECT_EQ(testing::Outcome([] {
              FatalStop(5, Place{0x0001, 0x0008});
            }),
            "Runtime error 005 at 0001:0008.\r\n");
  EXPECT_EQ(g_cleanups, 1);
}

}  // namespace
}  // namespace duvor
