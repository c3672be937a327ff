/*
 * Checks that ignoring case pairs A to Z with a to z and nothing else.
 */
#include "text/letter_case.h"

#include <gtest/gtest.h>

namespace duvor {
namespace {

TEST(LetterCase, OnlyAToZHaveTwoCases) {
  EXPECT_TRUE(EqualIgnoringCase("Arena.Bat", "ARENA.BAT"));
  EXPECT_FALSE(EqualIgnoringCase("[", "{"));
  EXPECT_FALSE(EqualIgnoringCase("ä", "Ä"));
}

}  // namespace
}  // namespace duvor
