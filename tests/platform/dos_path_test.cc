/*
 * Checks how the bytes of a DOS path become a host path.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <string>

namespace duvor {
namespace {

TEST(DosPath, TranslatesSeparatorsHighBytesAndEndsAtAZeroByte) {
  EXPECT_EQ(TranslateDosPath("C:\\VADV\\doors.cfg"), "C:/VADV/doors.cfg");
  EXPECT_EQ(TranslateDosPath("\x84\\x"), "ä/x");
  // Without the length 5, the input itself would end at the zero.
  EXPECT_EQ(TranslateDosPath(std::string("ab\0cd", 5)), "ab");
}

}  // namespace
}  // namespace duvor
