#include "platform/win32/win32_terminal.h"

#include <gtest/gtest.h>
#include "platform/win32/win32_api.h"

#include "console/key_decoder.h"

namespace duvor {
namespace {

// Keys without a character become the bytes the key decoder knows.
TEST(Win32Terminal, VirtualKeysBecomeTheirTerminalSequences) {
  const struct {
    unsigned short key;
    uint8_t scan;
  } cases[] = {
      {VK_UP, 0x48}, {VK_DOWN, 0x50}, {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D}, {VK_HOME, 0x47},
      {VK_END, 0x4F}, {VK_PRIOR, 0x49}, {VK_NEXT, 0x51}, {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
      {VK_F1, 0x3B}, {VK_F5, 0x3F}, {VK_F10, 0x44}, {VK_F11, 0x85}, {VK_F12, 0x86},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    decoder.Feed(SequenceOfVirtualKey(c.key));
    ASSERT_TRUE(decoder.HasKey()) << c.key;
    EXPECT_EQ(decoder.TakeKey(), (Key{0, false}));
    EXPECT_EQ(decoder.TakeKey(), (Key{c.scan, true})) << c.key;
  }
  EXPECT_EQ(SequenceOfVirtualKey(VK_SHIFT), "");
}

// The renderer's colours become console attributes in PC order.
TEST(Win32Terminal, SgrColoursBecomeConsoleAttributes) {
  EXPECT_EQ(AttributeAfterSgr(0x1F, "0;37;40"), 0x07);
  EXPECT_EQ(AttributeAfterSgr(0x07, "92"), 0x0A);   // light green
  EXPECT_EQ(AttributeAfterSgr(0x0A, "32"), 0x02);   // green
  EXPECT_EQ(AttributeAfterSgr(0x07, "31"), 0x04);   // red
  EXPECT_EQ(AttributeAfterSgr(0x07, "94"), 0x09);   // light blue
  EXPECT_EQ(AttributeAfterSgr(0x07, "93;41"), 0x4E);
  EXPECT_EQ(AttributeAfterSgr(0x4E, "44"), 0x1E);
}

}  // namespace
}  // namespace duvor
