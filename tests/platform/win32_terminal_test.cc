#include "platform/win32/win32_terminal.h"

#include <gtest/gtest.h>

#include "console/key_decoder.h"
#include "platform/win32/win32_api.h"

namespace duvor {
namespace {

// Keys without a character become the bytes the key decoder knows.
TEST(Win32Terminal, VirtualKeysBecomeTheirTerminalSequences) {
  const struct {
    unsigned short key;
    uint8_t scan;
  } cases[] = {
      {VK_UP, 0x48},  {VK_DOWN, 0x50},  {VK_LEFT, 0x4B}, {VK_RIGHT, 0x4D},  {VK_HOME, 0x47},
      {VK_END, 0x4F}, {VK_PRIOR, 0x49}, {VK_NEXT, 0x51}, {VK_INSERT, 0x52}, {VK_DELETE, 0x53},
      {VK_F1, 0x3B},  {VK_F5, 0x3F},    {VK_F10, 0x44},  {VK_F11, 0x85},    {VK_F12, 0x86},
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

// The screen's PC attributes are the console's own, in PC colour order; the
// glyph is the code page 437 byte's.
TEST(Win32Terminal, ScreenCellsBecomeConsoleCells) {
  const struct {
    Cell cell;
    wchar_t glyph;
    unsigned short attribute;
  } cases[] = {
      {{'A', 0x07}, L'A', 0x07},        // light grey on black
      {{'a', 0x0A}, L'a', 0x0A},        // light green
      {{'<', 0x02}, L'<', 0x02},        // green
      {{'x', 0x04}, L'x', 0x04},        // red
      {{'x', 0x09}, L'x', 0x09},        // light blue
      {{0xC4, 0x4E}, L'\u2500', 0x4E},  // yellow on red, a line-drawing glyph
      {{0x01, 0x1E}, L'\u263A', 0x1E},  // a control byte's glyph
      {{0x00, 0x07}, L' ', 0x07},       // byte 0 shows as a blank
      {{'b', 0x9C}, L'b', 0x1C},        // the blink bit is not a bright background
  };
  for (const auto& c : cases) {
    const ConsoleCell cell = ConsoleCellOf(c.cell);
    EXPECT_EQ(cell.glyph, c.glyph) << int{c.cell.glyph};
    EXPECT_EQ(cell.attribute, c.attribute) << int{c.cell.attribute};
  }
}

}  // namespace
}  // namespace duvor
