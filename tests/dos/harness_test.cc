// The DOS test harness itself: a comparison evaluates each operand once, as
// GoogleTest does, so that a check may take a value away (a key, a record).

#include <gtest/gtest.h>

namespace {

TEST(DosTestHarness, EachOperandOfACheckIsEvaluatedOnce) {
  int taken = 0;
  auto take = [&taken] { return ++taken; };
  EXPECT_EQ(take(), 1);
  EXPECT_EQ(taken, 1);
  EXPECT_NE(take(), 0);
  EXPECT_TRUE(take() == 3);
  EXPECT_LT(0, take());
  EXPECT_EQ(taken, 4);
}

}  // namespace

#include <string>

#include "tests/support/fake_terminal.h"
#include "tests/support/fatal_stop_catcher.h"

namespace duvor::testing {
namespace {

// Each way out of a part under test comes back to its Outcome, the
// innermost first, and nothing after the way out runs.
TEST(DosTestHarness, OutcomeTellsEachWayAPartEnded) {
  int after = 0;
  EXPECT_EQ(Outcome([&] { ++after; }), "");
  EXPECT_EQ(Outcome([&] {
              LeaveAtProgramEnd(3);
              ++after;
            }),
            "status 3");
  FakeTerminal terminal;
  terminal.Type("a");
  std::string bytes;
  EXPECT_EQ(Outcome([&] {
              terminal.Read(-1, &bytes);
              terminal.Read(-1, &bytes);
              ++after;
            }),
            "out of keys");
  EXPECT_EQ(bytes, "a");
  EXPECT_EQ(Outcome([&] {
              FatalStop(2, Place{1, 1});
              ++after;
            }),
            "Runtime error 002 at 0001:0001.\r\n");
  std::string inner;
  EXPECT_EQ(Outcome([&] {
              inner = Outcome([&] { FatalStop(100, Place{2, 3}); });
              LeaveAtProgramEnd(1);
            }),
            "status 1");
  EXPECT_EQ(inner, "Runtime error 100 at 0002:0003.\r\n");
  EXPECT_EQ(after, 1);
}

}  // namespace
}  // namespace duvor::testing
