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
